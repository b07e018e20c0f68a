#pragma once

#include "Shell/RetiredWidget.h"
#include "Views/Onboarding/OnboardingPresenter.h"
#include "Views/Onboarding/OnboardingStep.h"

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QFont>
#include <QSize>
#include <QString>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QScrollArea;
class QTimeEdit;
class QVBoxLayout;

namespace vellicor {

class ApplicationSettingsConcern;
class ResearchConcern;
class ResearchProfileEditing;
class ScheduleEditorValues;
class WorkflowLifecycle;
class WorkspaceButton;
class WorkspaceChip;
class WorkspaceGroupBox;
class WorkspaceLabel;
class WorkspaceStepper;

// One tab of the guide: the step's title over its number on a rounded
// rectangle, tinted while it is the current step.
class OnboardingStepTab final : public QAbstractButton {
    Q_OBJECT
public:
    explicit OnboardingStepTab(const OnboardingTab& tab, QWidget* parent = nullptr);
    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QFont onboardingTabTitleFont();

    QString m_number;
    bool m_current = false;
};

// The first-run guide: header with the step counter and "跳过引导", the
// step tabs, the message banner, the scrolling step area and the
// navigation bar. The page keeps only the step asked for (starting at the
// first) and says when it changes with `stepChanged`; what it draws, that
// step included, comes from `apply` (nothing shows before the first), and
// every edit goes to the state's operations through `Actions`. GUI thread only.
class OnboardingPage final : public QWidget {
    Q_OBJECT
public:
    // What the guide's own controls change; each outlives the page.
    struct Actions {
        // Finishing and skipping save the whole workflow and close the guide.
        WorkflowLifecycle& lifecycle;
        // The research step's topic editor: the draft as typed, adding and removing.
        ResearchConcern& research;
        ResearchProfileEditing& researchEditing;
        // The schedule step's editor fields; none of them saves.
        ScheduleEditorValues& schedule;
        ApplicationSettingsConcern& applicationSettings;
    };

    explicit OnboardingPage(Actions actions, QWidget* parent = nullptr);

    void apply(const OnboardingView& view);
    // Asks for `step`; the view applied next shows it.
    void showStep(OnboardingStep step);
    // Builds a step's content each time the step is shown (owned by the page
    // once returned), in place of the page's own controls (the research and
    // schedule steps have them; another step given no content shows its
    // introduction alone): below the step's introduction, except for the
    // model step, whose content carries its own. A step shown now is built
    // again at once.
    using StepContentFactory = std::function<QWidget*()>;
    void setStepContent(OnboardingStep step, StepContentFactory factory);
    OnboardingStep step() const { return m_step; }
    const OnboardingView& view() const { return m_view; }

signals:
    void stepChanged(vellicor::OnboardingStep step);

private:
    void buildHeader(QVBoxLayout* layout);
    void buildTabs(QVBoxLayout* layout);
    void buildNavigation(QVBoxLayout* layout);
    // Draws `m_view`; `previous` is what was drawn before.
    void render(const OnboardingView& previous);
    QWidget* buildStep();
    QWidget* buildResearchStep();
    // The schedule step: its fetch plan, its report plan with the weekday
    // chips, and the login switch.
    QWidget* buildScheduleStep();
    WorkspaceGroupBox* buildFetchPlan(QWidget* card);
    WorkspaceGroupBox* buildDigestPlan(QWidget* card);
    QVBoxLayout* buildWeekdays(QWidget* digest);
    // A weekday chip's click: the day is added or dropped, never the last one.
    void toggleWeekday(ScheduleWeekday weekday);
    void renderResearch();
    void renderSchedule();

    Actions m_actions;
    std::map<OnboardingStep, StepContentFactory> m_stepContent;
    bool m_stepStale = false;
    OnboardingStep m_step = OnboardingStep::subscriptions;
    bool m_applied = false;
    OnboardingView m_view;

    WorkspaceLabel* m_counter;
    WorkspaceButton* m_headerSkip;
    std::vector<OnboardingStepTab*> m_tabs;
    QWidget* m_bannerHolder;
    QVBoxLayout* m_bannerLayout;
    QWidget* m_bannerView = nullptr;
    QScrollArea* m_scroll;
    WorkspaceButton* m_footerSkip;
    WorkspaceButton* m_back;
    WorkspaceButton* m_next;
    WorkspaceButton* m_finish;

    // The step content shown and its controls (those of other steps null).
    std::optional<OnboardingStep> m_builtStep;
    QWidget* m_stepWidget = nullptr;
    RetiredWidget m_retiredStep{this};
    QLineEdit* m_topicDraft = nullptr;
    WorkspaceButton* m_addTopic = nullptr;
    WorkspaceLabel* m_topicError = nullptr;
    QWidget* m_topicList = nullptr;
    QStringList m_shownTopics;
    WorkspaceStepper* m_interval = nullptr;
    QTimeEdit* m_fetchTime = nullptr;
    QTimeEdit* m_digestTime = nullptr;
    std::vector<WorkspaceChip*> m_weekdayChips;
    QCheckBox* m_launchAtLogin = nullptr;
};

} // namespace vellicor
