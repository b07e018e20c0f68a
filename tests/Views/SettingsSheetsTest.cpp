/*
 * Tests the run plan sheet, the sample report sheet and the application settings page on their
 * own, without the main window. The run plan tests click named widgets over a model with a
 * database, let the workers and the event queue finish, and compare the sheet with what was
 * stored. The sample sheet needs only a title and a list of modules. The settings page is given a
 * hand-made view, and its presses are followed into the state, the recorded shell calls and the
 * opened folders.
 */
#include "Views/Settings/ApplicationSettingsPage.h"
#include "Views/Settings/DashboardScheduleSheet.h"
#include "Views/Settings/ReportContentExampleSheet.h"

#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceChip.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspacePageHeader.h"
#include "Shell/WorkspaceStepper.h"
#include "ShellSupport/RecordingShellOperations.h"
#include "State/FolderActions.h"
#include "StateSupport/AppModelTestSupport.h"
#include "StateSupport/AwaitTask.h"
#include "Storage/AppDatabase.h"
#include "Storage/WorkflowRepository.h"
#include "Views/ViewsPageFactory.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vellicor;

namespace {

// The run plan sheet as the window makes it, over a real state, opened for
// the selected workflow with a plan of its own; its saves reach the database.
class RunPlanSheetTest : public test::AppModelTest {
protected:
    // The reload has to finish first, because value() throws when no workflow is selected. The
    // changed workflow is a copy that goes only to the sheet, so the database still holds the old
    // plan and any later difference comes from a save. The identifier is set before stored() is
    // called, since stored() looks the workflow up by it.
    RunPlanSheetTest() {
        m_model = makeModel();
        test::awaitTask(m_model->reload().reloadState());
        auto workflow = m_model->workflowStore().state().selectedWorkflow().value();
        workflow.name = "肿瘤免疫";
        workflow.fetchSchedule = FetchSchedule(true, 8, 5, 45);
        workflow.digestSchedule = DailySchedule(true, 18, 30, {ScheduleWeekday::wednesday});
        m_workflowID = workflow.id;
        m_before = stored();
        m_dialog = new QDialog;
        auto* layout = new QVBoxLayout(m_dialog);
        // The time zone comes from a callback, and a fixed answer keeps the caption the same on
        // every machine.
        m_editor = makeRunPlanSheet(
            *m_model, workflow, [] { return QStringLiteral("Asia/Shanghai"); }, m_dialog);
        layout->addWidget(m_editor);
        m_dialog->show();
        QApplication::processEvents();
    }
    // The dialog is deleted first and takes the sheet with it as its child. The sheet works on the
    // model, so the model must outlive it.
    ~RunPlanSheetTest() override {
        delete m_dialog;
        m_model.reset();
    }

    // Reports a missing widget by name. EXPECT is used because the ASSERT macros return without a
    // value and so do not compile in a function that returns something.
    template <class Widget = QAbstractButton>
    Widget* child(const char* name) const {
        auto* widget = m_editor->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // The key goes to the dialog and not to the sheet, since QDialog is what turns Escape into a
    // rejection.
    void pressEscape() {
        QTest::keyClick(m_dialog, Qt::Key_Escape);
        QApplication::processEvents();
    }
    // Lets the save the sheet started finish and its outcome reach the sheet.
    void settle() {
        // A save moves between the worker and the main thread, so draining the events once may
        // only start its next step. Repeating the pair carries a chain of steps to its end, and
        // the fixed number of rounds keeps the loop finite. waitForDone() blocks until the workers
        // are idle, so a gate that holds a worker has to be opened before this is called.
        for (int round = 0; round < 40; ++round) {
            m_model->context().environment().workers->waitForDone();
            test::drainEvents();
        }
    }
    // Reads from the database and not from the state, so an edit that was never written does not
    // show up here.
    WorkflowRecord stored() const {
        return m_model->services().database->workflows().loadConfiguration(m_workflowID).workflow;
    }

    std::unique_ptr<AppModel> m_model;
    std::string m_workflowID;
    // The workflow as stored before the sheet opened.
    WorkflowRecord m_before;
    // The fixture deletes the dialog itself; the sheet belongs to the dialog and must not be
    // deleted separately.
    QDialog* m_dialog = nullptr;
    DashboardScheduleSheet* m_editor = nullptr;
};

TEST_F(RunPlanSheetTest, ShowsTheStoredPlanAndSavesBothSchedulesAsShown) {
    auto* stepper = child<WorkspaceStepper>("intervalStepper");
    EXPECT_EQ(stepper->value(), 45) << "an interval beyond the range is shown as stored";
    EXPECT_EQ(child<QTimeEdit>("fetchTime")->time(), QTime(8, 5));
    // The 14 characters are the 13 of the zone name and the space after it. The wording that
    // follows is checked in the presenter test.
    EXPECT_EQ(child<WorkspaceLabel>("timeZoneCaption")->text().left(14), QStringLiteral("Asia/Shanghai "));
    // The chips are numbered from Monday as 0, so weekday2 is Wednesday and weekday6 is Sunday.
    EXPECT_TRUE(child<WorkspaceChip>("weekday2")->isChecked());
    EXPECT_FALSE(child<WorkspaceLabel>("scheduleError")->isVisibleTo(m_editor));

    // The only chosen weekday stays; another is added.
    child("weekday2")->click();
    // A checkable Qt button normally flips when clicked, so the chip staying checked shows that it
    // follows the draft, which refused to drop its last day.
    EXPECT_TRUE(child<WorkspaceChip>("weekday2")->isChecked());
    child("weekday6")->click();
    EXPECT_EQ(m_editor->draft().weekdays, (std::set{ScheduleWeekday::wednesday, ScheduleWeekday::sunday}));

    child<QCheckBox>("fetchToggle")->click();
    child<QCheckBox>("digestToggle")->click();
    // Each plan's switch governs its own controls: the interval goes with the fetch plan and the
    // report time with the report plan.
    EXPECT_FALSE(stepper->isEnabled());
    EXPECT_FALSE(child<QWidget>("digestTime")->isEnabled());

    child("saveButton")->click();
    settle();
    const auto saved = stored();
    // Switching a plan off keeps its time, interval and weekdays in the database, so nothing has
    // to be entered again when it is switched back on.
    EXPECT_EQ(saved.fetchSchedule, FetchSchedule(false, 8, 5, 45));
    EXPECT_EQ(saved.digestSchedule,
              DailySchedule(false, 18, 30, {ScheduleWeekday::wednesday, ScheduleWeekday::sunday}));
    EXPECT_FALSE(m_dialog->isVisible()) << "a saved plan closes the sheet";
}

// Follows one save through being held, refused and tried again. The selection changes after the
// click, so a check made only at the click would miss it.
TEST_F(RunPlanSheetTest, WhileSavingTheSheetIsLockedAndAFailureKeepsItOpen) {
    const auto other = m_model->services().database->workflows().createWorkflow("第二").id;
    child("randomFetchTimeButton")->click();
    // The suggested time is not known in advance, so it is read from the draft and used below to
    // show that the edits outlive the refusal and are what finally gets stored.
    const auto fetchTime = m_editor->draft().fetchTime;
    EXPECT_GE(fetchTime, QTime(6, 0));
    EXPECT_LE(fetchTime, QTime(10, 59));

    // The pending edits are written before the schedules, on the worker the
    // gate holds; meanwhile another workflow is chosen.
    m_model->workflowAutosave().scheduleWorkflowAutosave(std::chrono::milliseconds(600));
    // The gate has to be in place before the click, or the save could finish before the checks on
    // the locked sheet.
    test::WorkerGate gate(*m_model);
    child("saveButton")->click();
    test::drainEvents();
    // Draining the events lets the save begin, but the held worker keeps it from ending, so the
    // flag, the label and the lock can all be seen.
    EXPECT_TRUE(m_model->workflowStore().state().isSavingRunPlan);
    EXPECT_EQ(child<WorkspaceButton>("saveButton")->text(), QStringLiteral("保存中…"));
    EXPECT_FALSE(m_editor->isEnabled());
    // A key press and a close request reach the dialog as different events, so both are tried
    // while the save runs.
    pressEscape();
    m_dialog->close();
    QApplication::processEvents();
    EXPECT_TRUE(m_dialog->isVisible()) << "neither Escape nor closing ends a running save";
    // click() does nothing on a disabled button, and a disabled sheet disables its children, so
    // this must not start a second save.
    child("saveButton")->click();
    m_model->workflowStore().update([&](WorkflowStoreState& state) { state.selectedWorkflowID = other; });
    // The gate opens before settle(), which would otherwise wait for a worker that cannot finish.
    gate.open();
    settle();

    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_TRUE(m_editor->isEnabled());
    auto* error = child<WorkspaceLabel>("scheduleError");
    EXPECT_TRUE(error->isVisibleTo(m_editor));
    EXPECT_EQ(error->text(), QStringLiteral("工作流已切换，请重新打开计划设置。"));
    EXPECT_EQ(m_editor->draft().fetchTime, fetchTime) << "the edits stay";
    EXPECT_EQ(child<WorkspaceButton>("saveButton")->text(), QStringLiteral("保存计划"));
    // The stored plan is compared with the one from before the sheet opened, so neither the
    // refused save nor the second click may have written anything.
    EXPECT_EQ(stored().fetchSchedule, m_before.fetchSchedule) << "neither click saved";

    // Back on its workflow a later save succeeds and closes it.
    m_model->workflowStore().update(
        [this](WorkflowStoreState& state) { state.selectedWorkflowID = m_workflowID; });
    child("saveButton")->click();
    settle();
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(stored().fetchSchedule.hour, fetchTime.hour());
}

// The whole workflow is compared and not only its schedules. The sheet was opened with a name and
// plans of its own, so writing them on closing would show up here.
TEST_F(RunPlanSheetTest, EscapeClosesWithoutSaving) {
    pressEscape();
    settle();
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(stored(), m_before);
}

TEST(ReportContentExampleTest, ShowsTheChosenModulesInTheirOrder) {
    struct Row {
        const char* name;
        QString title;
        std::vector<ReportModule> modules;
    };
    std::vector<ReportModule> all;
    // Relies on the enum running without gaps from 0 to relevance as its last value. A module
    // placed after relevance would be left out here.
    for (int index = 0; index <= static_cast<int>(ReportModule::relevance); ++index) {
        all.push_back(static_cast<ReportModule>(index));
    }
    // The reversed list tells the order asked for from the order of the enum: a sheet that sorted
    // its modules would pass with the single module but fail here.
    std::vector<ReportModule> reversed(all.rbegin(), all.rend());
    const std::array rows{
        Row{"none", QStringLiteral("摘要报告"), {}},
        Row{"one", QStringLiteral("全文报告"), {ReportModule::keyFindings}},
        Row{"all, reversed", QStringLiteral("全文报告"), reversed},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        // The dialog owns the sheet, so each row's sheet goes away with its dialog at the end of
        // the pass.
        auto* sheet = new ReportContentExampleSheet(row.title, row.modules, &dialog);
        layout->addWidget(sheet);
        dialog.show();
        QApplication::processEvents();
        // The size is the same for no modules and for all of them, so the content must not stretch
        // the sheet.
        EXPECT_EQ(sheet->size(), QSize(650, 640));
        EXPECT_EQ(sheet->findChild<WorkspaceLabel*>(QStringLiteral("sampleTitle"))->text(),
                  QStringLiteral("人工智能辅助阅读中的判断与理解"));
        const auto labels = sheet->findChildren<WorkspaceLabel*>();
        // This line is looked up by its text among all the labels: the given title followed by a
        // fixed ending.
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const WorkspaceLabel* label) {
            return label->text() == row.title + QStringLiteral(" · 按当前勾选内容展示");
        }));
        // The notice must exist only when the list is empty; a notice that was made but hidden
        // would still fail the other rows.
        EXPECT_EQ(sheet->findChild<QWidget*>(QStringLiteral("noModulesNotice")) != nullptr,
                  row.modules.empty());
        EXPECT_EQ(sheet->moduleBlockCount(), static_cast<int>(row.modules.size()));
        // findChildren() returns the labels in the order of the widget tree, so comparing index by
        // index also checks the order of the blocks.
        const auto names = sheet->findChildren<WorkspaceLabel*>(QStringLiteral("moduleName"));
        const auto samples = sheet->findChildren<WorkspaceLabel*>(QStringLiteral("moduleSample"));
        // Asserted and not just expected, because the loop below uses the module indexes on this
        // list.
        ASSERT_EQ(names.size(), static_cast<qsizetype>(row.modules.size()));
        for (std::size_t index = 0; index < row.modules.size(); ++index) {
            const auto name = displayName(row.modules[index]);
            EXPECT_EQ(names[static_cast<qsizetype>(index)]->text(),
                      QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
            EXPECT_EQ(samples[static_cast<qsizetype>(index)]->text(),
                      customizationExample(row.modules[index]));
        }
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(dialog.isVisible());
    }
    // The citation example names the same sample paper as the title checked on the sheet above.
    EXPECT_TRUE(customizationExample(ReportModule::apaCitation)
                    .contains(QStringLiteral("人工智能辅助阅读中的判断与理解")));
    EXPECT_EQ(customizationDescription(ReportModule::relevance), QStringLiteral("联系已添加的研究方向"));
}

// Sets up the page over a model and hands it the parts it acts on. The shell is replaced by a
// recorder, so update checks can be counted.
class ApplicationSettingsPageTest : public test::AppModelTest {
protected:
    ApplicationSettingsPageTest() {
        m_model = makeModel();
        m_page = std::make_unique<ApplicationSettingsPage>(
            ApplicationSettingsPage::Actions{.settings = m_model->applicationSettings(),
                                             .autosave = m_model->workflowAutosave(),
                                             .updates = m_model->contentBootstrap(),
                                             .feedback = m_model->feedback(),
                                             .folders = m_model->folderActions(),
                                             .shell = m_shell});
    }
    // The page goes first because it was given parts of the model to act on.
    ~ApplicationSettingsPageTest() override {
        m_page.reset();
        m_model.reset();
    }

    // The events are drained after the click, so that what the press queued has run by the time
    // the caller checks.
    void press(const char* name) {
        m_page->findChild<QAbstractButton*>(QString::fromLatin1(name))->click();
        test::drainEvents();
    }
    QUrl folderURL(const std::filesystem::path& folder) const {
        return QUrl::fromLocalFile(QString::fromStdString(folder.string()));
    }

    std::unique_ptr<AppModel> m_model;
    test::RecordingShellOperations m_shell;
    std::unique_ptr<ApplicationSettingsPage> m_page;
};

// The calls and opened folders add up over the whole test, so the later expectations include the
// earlier presses.
TEST_F(ApplicationSettingsPageTest, PressesReachTheStateAndApplyingSendsNothing) {
    ApplicationSettingsView view;
    view.launchAtLogin = true;
    view.versionText = QStringLiteral("0.1.0 (7)");
    view.automaticChecks = true;
    view.automaticChecksEnabled = true;
    view.automaticDownloadsEnabled = true;
    view.checkNowEnabled = true;
    // The login switch is on in both the state and the view, so the first press has to turn it
    // off.
    m_model->applicationSettings().update([](ApplicationSettingsState& state) {
        state.launchAtLoginEnabled = true;
        // Not what the updater reads, so a read-back shows.
        state.automaticallyChecksForUpdates = false;
        state.automaticallyDownloadsUpdates = false;
    });
    m_page->apply(view);
    m_page->show();
    test::drainEvents();
    EXPECT_EQ(m_shell.calls, std::vector<std::string>{"sync"}) << "showing the page reads the updater";
    EXPECT_TRUE(m_page->findChild<QCheckBox*>(QStringLiteral("launchAtLoginToggle"))->isChecked());
    // Setting a Qt checkbox from code can emit toggled() just as a click does. With no save
    // waiting, filling the page was not taken for a press.
    EXPECT_EQ(m_model->workflowStore().workflowAutosaveTask(), nullptr) << "applying sends nothing";

    // The login switch is saved with the workflow's delayed save.
    press("launchAtLoginToggle");
    EXPECT_FALSE(m_model->applicationSettings().state().launchAtLoginEnabled);
    EXPECT_NE(m_model->workflowStore().workflowAutosaveTask(), nullptr);

    // The updater's settings are written to it and read back into the state
    // (this system's updater keeps neither and reads both as on).
    const auto& updates = *m_model->shellServices().updateService;
    // The view shows the switch on, so the press asks for off, while the updater goes on reading
    // as on. The state moving from false to true can therefore only come from the read-back.
    press("automaticChecksToggle");
    EXPECT_EQ(m_model->applicationSettings().state().automaticallyChecksForUpdates,
              updates.automaticallyChecksForUpdates());
    EXPECT_TRUE(m_model->applicationSettings().state().automaticallyChecksForUpdates);
    press("automaticDownloadsToggle");
    EXPECT_EQ(m_model->applicationSettings().state().automaticallyDownloadsUpdates,
              updates.automaticallyDownloadsUpdates());
    EXPECT_TRUE(m_model->applicationSettings().state().automaticallyDownloadsUpdates);

    press("checkNowButton");
    // The whole list is compared, which also shows that the two update switches made no shell call
    // of their own.
    EXPECT_EQ(m_shell.calls, (std::vector<std::string>{"sync", "check"}));

    m_model->feedback().update(
        [](FeedbackState& state) { state.feedbackValidationMessage = "请填写反馈标题。"; });
    press("sendFeedbackButton");
    EXPECT_TRUE(m_model->feedback().state().feedbackSheetPresented);
    EXPECT_EQ(m_model->feedback().state().feedbackValidationMessage, std::nullopt)
        << "the sheet opens without a message left from before";

    // The folders open in the file browser; an empty PDF folder is the default one.
    press("dataFolderButton");
    press("reportsFolderButton");
    const auto& paths = m_model->services().paths;
    EXPECT_EQ(m_desktop->openedURLs, (std::vector<QUrl>{folderURL(paths.appSupportDirectory),
                                                        folderURL(FolderActions::defaultOutputDirectory(
                                                            paths, OutputDirectoryTarget::pdf))}));
    // Once a folder is entered it replaces the default, and the same button opens it.
    m_model->outputs().update([](OutputsState& state) { state.pdfDirectoryPath = "/tmp/reports"; });
    press("reportsFolderButton");
    EXPECT_EQ(m_desktop->openedURLs.back(), QUrl::fromLocalFile(QStringLiteral("/tmp/reports")));
    // Still only the first sync and the one check: neither the feedback button nor the folder
    // buttons go through the shell.
    EXPECT_EQ(m_shell.calls.size(), 2u);

    // The disabled updater of this system: its controls are off.
    view.automaticChecksEnabled = false;
    view.checkNowEnabled = false;
    // The view is applied again to a page already on screen, and its controls must follow.
    m_page->apply(view);
    EXPECT_FALSE(m_page->findChild<QWidget*>(QStringLiteral("automaticChecksToggle"))->isEnabled());
    EXPECT_FALSE(m_page->findChild<QWidget*>(QStringLiteral("checkNowButton"))->isEnabled());
}

} // namespace
