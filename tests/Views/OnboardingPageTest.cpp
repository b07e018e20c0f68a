#include "Views/Onboarding/OnboardingPage.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceChip.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceStepper.h"
#include "StateSupport/AwaitTask.h"
#include "Views/Onboarding/OnboardingOperations.h"

#include <set>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

// Records the guide's calls and, like the state, feeds the edits back.
class RecordingOnboardingOperations final : public OnboardingOperations {
public:
    std::vector<std::string> calls;
    std::set<ScheduleWeekday> weekdays;
    int interval = 0;
    void finish() override { calls.emplace_back("finish"); }
    void skip() override { calls.emplace_back("skip"); }
    void setResearchTopicDraft(const std::string& draft) override { calls.push_back("draft:" + draft); }
    void addResearchTopic() override { calls.emplace_back("add"); }
    void removeResearchTopic(const std::string& topic) override { calls.push_back("remove:" + topic); }
    void setFetchIntervalDays(int days) override { interval = days; }
    void setFetchTime(QTime) override { calls.emplace_back("fetchTime"); }
    void randomizeFetchTime() override { calls.emplace_back("randomFetch"); }
    void setDigestTime(QTime) override { calls.emplace_back("digestTime"); }
    void randomizeDigestTime() override { calls.emplace_back("randomDigest"); }
    void setDigestWeekdays(const std::set<ScheduleWeekday>& days) override { weekdays = days; }
    void setLaunchAtLogin(bool enabled) override { calls.emplace_back(enabled ? "login:on" : "login:off"); }
};

class OnboardingPageTest : public ::testing::Test {
protected:
    template <class Widget = QAbstractButton>
    Widget* child(const QString& name) const {
        auto* widget = m_page.findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    QString counter() const { return child<WorkspaceLabel>(QStringLiteral("stepCounter"))->text(); }
    bool visible(const char* name) const { return !child(QString::fromLatin1(name))->isHidden(); }

    RecordingOnboardingOperations m_operations;
    OnboardingPage m_page{m_operations};
};

TEST_F(OnboardingPageTest, TabsAndNavigationMoveWithoutSaving) {
    EXPECT_EQ(counter(), QStringLiteral("步骤 1 / 5"));
    EXPECT_FALSE(visible("backButton"));
    EXPECT_TRUE(visible("nextButton"));
    EXPECT_FALSE(visible("finishButton"));
    EXPECT_NE(m_page.findChild<WorkspaceLabel*>(QStringLiteral("standInNote")), nullptr);

    child(QStringLiteral("tab:4"))->click();
    EXPECT_EQ(m_page.step(), OnboardingStep::schedule);
    EXPECT_EQ(counter(), QStringLiteral("步骤 5 / 5"));
    EXPECT_TRUE(visible("finishButton"));
    EXPECT_FALSE(visible("nextButton"));
    EXPECT_EQ(child(QStringLiteral("finishButton"))->text(), QStringLiteral("完成并开始使用"));

    child(QStringLiteral("backButton"))->click();
    EXPECT_EQ(m_page.step(), OnboardingStep::outputs);
    child(QStringLiteral("nextButton"))->click();
    EXPECT_EQ(m_page.step(), OnboardingStep::schedule);
    EXPECT_TRUE(m_operations.calls.empty());

    OnboardingPageSnapshot saving;
    saving.isSaving = true;
    saving.errorMessage = "保存失败";
    m_page.apply(saving);
    EXPECT_FALSE(child(QStringLiteral("finishButton"))->isEnabled());
    EXPECT_EQ(child(QStringLiteral("finishButton"))->text(), QStringLiteral("保存中..."));
    EXPECT_FALSE(child(QStringLiteral("headerSkipButton"))->isEnabled());
    EXPECT_FALSE(child(QStringLiteral("footerSkipButton"))->isEnabled());
    EXPECT_TRUE(child(QStringLiteral("backButton"))->isEnabled());
    EXPECT_TRUE(child(QStringLiteral("tab:0"))->isEnabled());
    EXPECT_NE(m_page.findChild<QWidget*>(QStringLiteral("onboardingBanner")), nullptr);

    m_page.apply({});
    child(QStringLiteral("finishButton"))->click();
    child(QStringLiteral("headerSkipButton"))->click();
    child(QStringLiteral("footerSkipButton"))->click();
    EXPECT_EQ(m_operations.calls, (std::vector<std::string>{"finish", "skip", "skip"}));
    EXPECT_EQ(m_page.findChild<QWidget*>(QStringLiteral("onboardingBanner")), nullptr);
}

TEST_F(OnboardingPageTest, ScheduleControlsEditTheFields) {
    OnboardingPageSnapshot snapshot;
    snapshot.fetchIntervalDays = 7;
    snapshot.digestWeekdays = {ScheduleWeekday::friday};
    m_page.apply(snapshot);
    m_page.showStep(OnboardingStep::schedule);

    auto* friday =
        child<WorkspaceChip>(QStringLiteral("weekday:%1").arg(static_cast<int>(ScheduleWeekday::friday)));
    EXPECT_TRUE(friday->isChecked());
    friday->click();
    EXPECT_TRUE(friday->isChecked()) << "the only day stays selected";
    EXPECT_EQ(m_operations.weekdays, std::set<ScheduleWeekday>{ScheduleWeekday::friday});
    auto* monday =
        child<WorkspaceChip>(QStringLiteral("weekday:%1").arg(static_cast<int>(ScheduleWeekday::monday)));
    monday->click();
    EXPECT_EQ(m_operations.weekdays,
              (std::set<ScheduleWeekday>{ScheduleWeekday::monday, ScheduleWeekday::friday}));

    auto* stepper = child<WorkspaceStepper>(QStringLiteral("fetchIntervalStepper"));
    EXPECT_EQ(stepper->value(), 7);
    EXPECT_EQ(stepper->minimum(), 1);
    EXPECT_EQ(stepper->maximum(), 30);
    child(QStringLiteral("randomFetchTimeButton"))->click();
    child(QStringLiteral("randomDigestTimeButton"))->click();
    child<QCheckBox>(QStringLiteral("launchAtLoginToggle"))->click();
    EXPECT_EQ(m_operations.calls, (std::vector<std::string>{"randomFetch", "randomDigest", "login:on"}));

    // Values from the state do not echo back as edits.
    m_operations.calls.clear();
    snapshot.fetchTime = QTime(8, 15);
    snapshot.launchAtLoginEnabled = true;
    m_page.apply(snapshot);
    EXPECT_EQ(child<QTimeEdit>(QStringLiteral("fetchTimeEdit"))->time(), QTime(8, 15));
    EXPECT_TRUE(m_operations.calls.empty());
}

TEST_F(OnboardingPageTest, ResearchStepEditsTopics) {
    OnboardingPageSnapshot snapshot;
    snapshot.researchTopics = {"催化"};
    snapshot.researchTopicError = "这个研究方向已经添加过了。";
    m_page.apply(snapshot);
    m_page.showStep(OnboardingStep::research);
    EXPECT_EQ(child<WorkspaceLabel>(QStringLiteral("topicError"))->text(),
              QStringLiteral("这个研究方向已经添加过了。"));
    child<QLineEdit>(QStringLiteral("topicDraftField"))->textEdited(QStringLiteral("电池"));
    child(QStringLiteral("addTopicButton"))->click();
    child<WorkspaceChip>(QStringLiteral("topic:催化"))->removeRequested();
    EXPECT_EQ(m_operations.calls, (std::vector<std::string>{"draft:电池", "add", "remove:催化"}));
}

} // namespace
} // namespace vellicor::test

namespace vellicor::test {
namespace {

TEST_F(OnboardingPageTest, StepContentFromAnEditorIsBuiltAfreshEachTimeItsStepShows) {
    int built = 0;
    m_page.setStepContent(OnboardingStep::subscriptions, [&built] {
        ++built;
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("embeddedSubscriptions"));
        return content;
    });
    EXPECT_EQ(built, 1) << "the step shown is rebuilt at once";
    EXPECT_EQ(m_page.findChild<WorkspaceLabel*>(QStringLiteral("standInNote")), nullptr);
    EXPECT_EQ(child<WorkspaceLabel>(QStringLiteral("introTitle"))->text(), QStringLiteral("文献订阅"));
    EXPECT_NE(m_page.findChild<QWidget*>(QStringLiteral("embeddedSubscriptions")), nullptr);

    m_page.setStepContent(OnboardingStep::research, [] {
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("embeddedResearch"));
        return content;
    });
    EXPECT_EQ(m_page.findChild<QWidget*>(QStringLiteral("embeddedResearch")), nullptr);
    child(QStringLiteral("tab:2"))->click();
    EXPECT_NE(m_page.findChild<QWidget*>(QStringLiteral("embeddedResearch")), nullptr);
    EXPECT_EQ(m_page.findChild<QLineEdit*>(QStringLiteral("topicDraftField")), nullptr);
    child(QStringLiteral("tab:0"))->click();
    EXPECT_EQ(built, 2);
    EXPECT_TRUE(m_operations.calls.empty());
}

} // namespace
} // namespace vellicor::test
