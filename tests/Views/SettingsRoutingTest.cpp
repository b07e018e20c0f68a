/*
 * Drives the settings page and the run plan sheet inside a whole window, from a click on a widget
 * through to the state, the database, the timers and the opened folders. A test first changes the
 * navigation or frame state and drains the events, and only then looks up the page or sheet and
 * its named widgets. Delayed saves need the timers moved on by hand, and settle() has to run
 * before the outcome of a save is read. Two workflows are stored so that the selection can change
 * while a sheet is open.
 */
#include "Platform/LaunchAtLoginService.h"
#include "Platform/UpdateService.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceLabel.h"
#include "StateSupport/AwaitTask.h"
#include "Storage/AppDatabase.h"
#include "Storage/WorkflowRepository.h"
#include "Views/Settings/ApplicationSettingsPage.h"
#include "Views/Settings/DashboardScheduleSheet.h"
#include "ViewsSupport/RoutedWindowFixture.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QUrl>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

using namespace std::chrono_literals;

// Two stored workflows, the first selected.
class SettingsRoutingTest : public RoutedWindowTest {
protected:
    // The order matters: the model comes first, then the workflows are stored, and the window
    // opens last so that it starts with both of them.
    SettingsRoutingTest() {
        m_model = makeModel();
        const auto stored = storeWorkflows({"肿瘤免疫", "单细胞测序"});
        m_first = stored[0];
        m_second = stored[1];
        openWindow();
    }

    WorkflowRecord m_first;
    WorkflowRecord m_second;
};

TEST_F(SettingsRoutingTest, TheAdvancedSectionShowsTheApplicationSettings) {
    m_model->navigation().update(
        [](NavigationState& state) { state.selectedSection = SidebarSection::advanced; });
    drainEvents();
    auto* page = m_view->findChild<ApplicationSettingsPage*>();
    ASSERT_NE(page, nullptr);
    // A lower bound is enough here; the page's own test checks the exact list of calls.
    EXPECT_GE(m_shell->count("sync"), 1) << "showing the page reads the updater";
    // This system's updater: updates come with the package, nothing to check.
    EXPECT_EQ(namedChild<WorkspaceLabel>(page, "updateCaption")->text().toStdString(),
              UpdateService::notConfiguredMessage);
    EXPECT_FALSE(namedChild<QWidget>(page, "checkNowButton")->isEnabled());
    EXPECT_FALSE(namedChild<QWidget>(page, "automaticChecksToggle")->isEnabled());
    EXPECT_EQ(page->view().versionText, QStringLiteral("0.1.0 (7)"));

    // Three clicks in a burst: the state follows each, one save waits.
    auto* login = namedChild<QCheckBox>(page, "launchAtLoginToggle");
    // Other timers may already be waiting in the window, so the check below compares with this
    // count and not with zero.
    const auto timersBefore = m_timers->pendingCount();
    // The clicks take the switch from off to on, off and on again, so an odd number is needed for
    // the final state to differ from the first. Only 300 ms pass in all, which leaves the save
    // still waiting at the checks below.
    for (int click = 0; click < 3; ++click) {
        login->click();
        m_timers->advance(100ms);
        drainEvents();
    }
    EXPECT_TRUE(m_model->applicationSettings().state().launchAtLoginEnabled);
    EXPECT_TRUE(login->isChecked());
    EXPECT_NE(m_model->workflowStore().workflowAutosaveTask(), nullptr);
    // Had each click queued a save of its own, the count would have risen by 3.
    EXPECT_EQ(m_timers->pendingCount(), timersBefore + 1) << "one save waiting, not three";

    namedChild<QAbstractButton>(page, "dataFolderButton")->click();
    ASSERT_EQ(m_desktop->openedURLs.size(), 1U);
    EXPECT_EQ(m_desktop->openedURLs.front(), QUrl::fromLocalFile(QString::fromStdString(
                                                 m_model->services().paths.appSupportDirectory.string())));

    // No PDF folder entered: the default report folder opens.
    m_model->outputs().update([](OutputsState& state) { state.pdfDirectoryPath.clear(); });
    namedChild<QAbstractButton>(page, "reportsFolderButton")->click();
    ASSERT_EQ(m_desktop->openedURLs.size(), 2U);
    EXPECT_EQ(m_desktop->openedURLs.back(), QUrl::fromLocalFile(QString::fromStdString(
                                                m_model->services().paths.reportsDirectory.string())));

    // A message is set beforehand, so finding none after the press shows that opening the sheet
    // cleared it.
    m_model->feedback().update(
        [](FeedbackState& state) { state.feedbackValidationMessage = "请填写问题描述。"; });
    namedChild<QAbstractButton>(page, "sendFeedbackButton")->click();
    EXPECT_TRUE(m_model->feedback().state().feedbackSheetPresented);
    EXPECT_EQ(m_model->feedback().state().feedbackValidationMessage, std::nullopt);
}

// The sheet remembers its workflow and refuses to save while another is selected. One sheet goes
// through both halves of the test, which shows that a refusal leaves it usable.
TEST_F(SettingsRoutingTest, TheRunPlanSheetSavesTheWorkflowItWasOpenedFor) {
    m_view->frame().setScheduleEditorPresented(true);
    drainEvents();
    auto* dialog = m_view->frame().pageSheet(RootSheetKind::scheduleEditor);
    ASSERT_NE(dialog, nullptr);
    auto* editor = dialog->findChild<DashboardScheduleSheet*>();
    ASSERT_NE(editor, nullptr);

    // Another workflow chosen meanwhile: refused, shown in the sheet, which stays.
    m_model->workflowStore().update(
        [this](WorkflowStoreState& state) { state.selectedWorkflowID = m_second.id; });
    drainEvents();
    namedChild<QAbstractButton>(editor, "saveButton")->click();
    settle();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(namedChild<WorkspaceLabel>(editor, "scheduleError")->text(),
              QStringLiteral("工作流已切换，请重新打开计划设置。"));
    // The second workflow is the one a wrong save would hit, so its plan is read back from the
    // database and must be as it was stored.
    EXPECT_EQ(m_model->services().database->workflows().loadConfiguration(m_second.id).workflow.fetchSchedule,
              m_second.fetchSchedule);

    // Back on its workflow the same sheet saves and closes.
    m_model->workflowStore().update(
        [this](WorkflowStoreState& state) { state.selectedWorkflowID = m_first.id; });
    drainEvents();
    // A single click flips the stored value, so the last check can compare with its opposite
    // without knowing whether the plan began on or off.
    namedChild<QCheckBox>(editor, "fetchToggle")->click();
    namedChild<QAbstractButton>(editor, "saveButton")->click();
    settle();
    // Closing has to reach the frame's own flag as well as the dialog, so the two are checked
    // separately.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(m_view->frame().scheduleEditorPresented());
    EXPECT_EQ(m_model->services()
                  .database->workflows()
                  .loadConfiguration(m_first.id)
                  .workflow.fetchSchedule.isEnabled,
              !m_first.fetchSchedule.isEnabled);
}

TEST_F(SettingsRoutingTest, ALoginItemThatCannotBeWrittenIsShownInTheWindow) {
    // The reload has to finish before the click. If no configuration was loaded, the assertion
    // stops the test here instead of letting the banner check fail for an unrelated reason.
    test::awaitTask(m_model->reload().reloadState());
    settle();
    ASSERT_TRUE(m_model->loadedData().state().loadedConfiguration.has_value());
    // A file where the autostart folder belongs: the entry cannot be written.
    std::filesystem::create_directories(sandbox() / "config");
    { std::ofstream(sandbox() / "config" / "autostart") << "not a folder"; }
    // The first-run guide a fresh database opens with is not what is tested here.
    m_model->navigation().update([](NavigationState& state) {
        state.onboardingPresented = false;
        state.selectedSection = SidebarSection::advanced;
    });
    drainEvents();
    auto* page = m_view->findChild<ApplicationSettingsPage*>();
    ASSERT_NE(page, nullptr);
    namedChild<QCheckBox>(page, "launchAtLoginToggle")->click();
    // The click only queues a delayed save. Moving the timers on makes it due, and settle() then
    // lets it run and its failure reach the window.
    m_timers->advance(600ms);
    settle();
    const auto banners = m_view->frame().bannerTexts();
    // Only the start of the banner is compared, so the test does not depend on the details that
    // follow it. On failure all banners are printed, joined by a bar.
    EXPECT_TRUE(std::any_of(banners.begin(), banners.end(), [](const QString& text) {
        return text.startsWith(
            QString::fromUtf8(LaunchAtLoginService::failurePrefix.data(),
                              static_cast<qsizetype>(LaunchAtLoginService::failurePrefix.size())));
    })) << banners.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(namedChild<QCheckBox>(page, "launchAtLoginToggle")->isChecked()) << "the choice stays";
}

} // namespace
} // namespace vellicor::test
