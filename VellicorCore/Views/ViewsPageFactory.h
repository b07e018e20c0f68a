#pragma once

#include "Platform/Clock.h"
#include "Shell/RootPageFactory.h"
#include "Shell/RootScreenSeams.h"

#include <functional>
#include <memory>

#include <QString>

namespace vellicor {

class AppModel;
class DashboardScheduleSheet;
class DesktopServices;
class OnboardingPage;
class ShellOperations;
class StateTimers;
struct WorkflowRecord;

// The question tracking tab over the state: the page and the topic editor
// sheet over the state's tracking actions, and their refresh from every
// change of the state (the tracking store's included).
QWidget* makeTopicTrackingPage(AppModel& model, QWidget* parent = nullptr);

// The run plan sheet of `workflow` over the state: its save is the state's
// DashboardProgress::saveDashboardSchedules for that workflow, and it
// follows that save's flag and failure. `timeZoneID` as for the sheet.
DashboardScheduleSheet* makeRunPlanSheet(AppModel& model, const WorkflowRecord& workflow,
                                         std::function<QString()> timeZoneID, QWidget* parent = nullptr);

// The pages of the main window over the live state: every sidebar page
// (the dashboard inside a scroll area), the first-run guide with its steps,
// and the contents of the run plan sheet (over the selected workflow, or
// empty under its title while none is selected), the feedback sheet and
// the Notion target picker. Keeps what the window remembers across page
// switches (the failure queue's expansion). GUI thread only.
class ViewsPageFactory final : public RootPageFactory {
public:
    // `model` outlives the factory; `timers` drive the pages' clocks.
    ViewsPageFactory(AppModel& model, std::shared_ptr<ShellOperations> shell,
                     std::shared_ptr<DesktopServices> desktop, std::shared_ptr<StateTimers> timers,
                     NowFunction now = systemNow());

    QWidget* makePage(SidebarSection section, RootFrame& frame, QWidget* parent) override;
    QWidget* makeOnboarding(RootFrame& frame, QWidget* parent) override;
    QWidget* makeSheetContent(RootSheetKind kind, RootFrame& frame, QWidget* parent) override;

    bool failureQueueExpanded() const { return *m_failureQueueExpanded; }

    // The root screen's live parts (RootScreenSeams::live) with these pages
    // over Qt's timers.
    static RootScreenSeams liveSeams(AppModel& model, std::shared_ptr<DesktopServices> desktop);

private:
    QWidget* makeDashboard(RootFrame& frame, QWidget* parent);
    QWidget* makeHistory(QWidget* parent);
    QWidget* makePapers(RootFrame& frame, QWidget* parent);
    QWidget* makeApplicationSettings(QWidget* parent);
    QWidget* makeReportCustomization(RootFrame& frame, QWidget* parent);
    QWidget* makeSources(QWidget* parent);
    QWidget* makeModelSettings(QWidget* parent);
    QWidget* makeAccount(QWidget* parent);
    QWidget* makeFeedbackSheet(QWidget* parent);
    QWidget* makeNotionTargetPicker(QWidget* parent);
    // The guide's steps drawn by the pages' own editors.
    void addOnboardingSteps(OnboardingPage& page);

    AppModel& m_model;
    std::shared_ptr<ShellOperations> m_shell;
    std::shared_ptr<DesktopServices> m_desktop;
    std::shared_ptr<StateTimers> m_timers;
    NowFunction m_now;
    std::shared_ptr<bool> m_failureQueueExpanded = std::make_shared<bool>(false);
};

} // namespace vellicor
