/*
 * Drives a RootFrame by handing it snapshots and checking what it shows and which signals it
 * sends. The frame never changes the snapshot: a press or a typed name only goes out as a signal,
 * and the test plays the state's part by editing the snapshot and rendering again. The counting
 * factory tells whether a render kept a page or built a new one. The tests cover the phases, the
 * sidebar, page lifetime, messages and the sheets.
 */
#include "CountingPageFactory.h"
#include "ShellTestSupport.h"
#include "StateSupport/AwaitTask.h"

#include "Shell/InlineStatusMessageBox.h"
#include "Shell/RootFrame.h"
#include "Shell/RootSidebar.h"
#include "Shell/SidebarRow.h"
#include "Shell/StartupScreen.h"
#include "Shell/WorkflowDeletionSheet.h"
#include "Shell/WorkflowEditorSheet.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspacePageHeader.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <array>
#include <string>

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// Builds a snapshot past the launch with workflows wf-1 to wf-count, the first one selected. A
// count of 3 gives wf-1, wf-2 and wf-3 with wf-1 chosen; a count of 0 gives no workflow and leaves
// the selection unset.
RootSnapshot frameSnapshot(int count = 2) {
    RootSnapshot snapshot;
    snapshot.isBootstrappingApp = false;
    for (int index = 1; index <= count; ++index) {
        WorkflowRecord workflow;
        workflow.id = "wf-" + std::to_string(index);
        workflow.name = "课题 " + std::to_string(index);
        snapshot.workflows.workflows.push_back(workflow);
    }
    if (count > 0) {
        snapshot.workflows.selectedWorkflowID = "wf-1";
    }
    return snapshot;
}

class RootFrameTest : public ::testing::Test {
protected:
    RootFrameTest() {
        m_frame.resize(1120, 760);
        // The frame must be shown, because Qt reports a child as visible only when its window is.
        m_frame.show();
    }

    // Gathers the text of every WorkspaceLabel on the current page, not just headings, and gives
    // an empty list while there is no page.
    QStringList pageHeadings() const {
        QStringList titles;
        if (m_frame.page()) {
            for (auto* label : m_frame.page()->findChildren<WorkspaceLabel*>()) {
                titles << label->text();
            }
        }
        return titles;
    }

    test::CountingPageFactory m_pages;
    // Declared after m_pages because it is built with that factory, which must exist first and be
    // destroyed last.
    RootFrame m_frame{m_pages};
};

TEST_F(RootFrameTest, ShowsLoadingThenTheGuideThenThePages) {
    auto snapshot = frameSnapshot();
    snapshot.isBootstrappingApp = true;
    // Both flags are set, so this shows that loading wins over the guide.
    snapshot.onboardingPresented = true;
    m_frame.render(snapshot);
    EXPECT_EQ(m_frame.phase(), RootPhase::loading);
    EXPECT_TRUE(m_frame.loadingScreen()->isVisible());
    EXPECT_EQ(m_pages.guidesBuilt, 0);
    EXPECT_TRUE(m_pages.built.empty()) << "no page is built before it is shown";

    snapshot.isBootstrappingApp = false;
    m_frame.render(snapshot);
    EXPECT_EQ(m_frame.phase(), RootPhase::onboarding);
    EXPECT_TRUE(m_frame.onboardingScreen()->isVisible());
    EXPECT_LE(m_frame.onboardingScreen()->guide()->maximumWidth(), StartupScreen::guideMaximumWidth);

    // The account section stays reachable while the guide is still due: onboardingPresented is
    // true here, yet the main navigation appears.
    snapshot.selectedSection = SidebarSection::account;
    m_frame.render(snapshot);
    EXPECT_EQ(m_frame.phase(), RootPhase::mainNavigation);
    EXPECT_TRUE(m_frame.sidebar()->isVisible());
    EXPECT_EQ(m_frame.pageSection(), SidebarSection::account);

    // Leaving the account section brings the guide back, since its flag was never cleared.
    snapshot.selectedSection = SidebarSection::journals;
    m_frame.render(snapshot);
    EXPECT_EQ(m_frame.phase(), RootPhase::onboarding);
    EXPECT_EQ(m_pages.guidesBuilt, 1) << "the guide is built once and kept";

    snapshot.onboardingPresented = false;
    m_frame.render(snapshot);
    EXPECT_EQ(m_frame.phase(), RootPhase::mainNavigation);
    EXPECT_EQ(m_frame.pageSection(), SidebarSection::journals);
}

TEST_F(RootFrameTest, SidebarHighlightsTheChosenSectionAndNamesItInTheTitle) {
    auto snapshot = frameSnapshot(3);
    // The second of three workflows is chosen so that a title or picker that always took the first
    // would fail.
    snapshot.workflows.selectedWorkflowID = "wf-2";
    std::vector<SidebarSection> chosen;
    QObject::connect(&m_frame, &RootFrame::sectionChosen,
                     [&](SidebarSection section) { chosen.push_back(section); });
    const std::array sections{SidebarSection::dashboard, SidebarSection::history, SidebarSection::research,
                              SidebarSection::advanced, SidebarSection::account};
    for (const auto section : sections) {
        SCOPED_TRACE(std::string(enumText(section)));
        snapshot.selectedSection = section;
        m_frame.render(snapshot);
        // All nine rows are checked for each rendered section, so a highlight left behind on the
        // previous row is caught as well.
        for (const auto other :
             {SidebarSection::dashboard, SidebarSection::journals, SidebarSection::research,
              SidebarSection::model, SidebarSection::outputs, SidebarSection::database,
              SidebarSection::history, SidebarSection::advanced, SidebarSection::account}) {
            EXPECT_EQ(m_frame.sidebar()->row(other)->isSelected(), other == section) << enumText(other);
        }
        EXPECT_EQ(m_frame.windowTitle(),
                  QStringLiteral("课题 2 / ") + QString::fromUtf8(sidebarSectionTitle(section).data()));
    }
    // No render follows the click, so the highlight must stay on account, the last section the
    // loop rendered.
    QTest::mouseClick(m_frame.sidebar()->row(SidebarSection::database), Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.front(), SidebarSection::database);
    EXPECT_TRUE(m_frame.sidebar()->row(SidebarSection::account)->isSelected())
        << "a click only asks; the highlight follows the state";

    auto* picker = m_frame.sidebar()->workflowPicker();
    EXPECT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->currentText(), QStringLiteral("课题 2"));
    EXPECT_GE(m_frame.sidebar()->width(), RootSidebar::minimumWidth);
    EXPECT_LE(m_frame.sidebar()->width(), RootSidebar::maximumWidth);

    // Without workflows the title uses a general word in place of a name, and the section is the
    // snapshot's default, the dashboard. Renaming and deleting are disabled because there is
    // nothing to act on.
    m_frame.render(frameSnapshot(0));
    EXPECT_FALSE(picker->isVisible());
    EXPECT_TRUE(m_frame.sidebar()->noWorkflowLabel()->isVisible());
    EXPECT_FALSE(m_frame.sidebar()->renameAction()->isEnabled());
    EXPECT_FALSE(m_frame.sidebar()->deleteAction()->isEnabled());
    EXPECT_EQ(m_frame.sidebar()->managementButton()->toolTip(), QStringLiteral("当前没有可删除的工作流。"));
    EXPECT_EQ(m_frame.windowTitle(), QStringLiteral("工作流 / 仪表盘"));
}

TEST_F(RootFrameTest, PagesAreBuiltWhenShownAndTheModelPageAnewForAnotherWorkflow) {
    auto snapshot = frameSnapshot();
    for (const auto section : {SidebarSection::dashboard, SidebarSection::journals, SidebarSection::research,
                               SidebarSection::model, SidebarSection::outputs, SidebarSection::database,
                               SidebarSection::history, SidebarSection::advanced, SidebarSection::account}) {
        SCOPED_TRACE(std::string(enumText(section)));
        snapshot.selectedSection = section;
        m_frame.render(snapshot);
        // The second render of an unchanged snapshot must keep the page, which is why each count
        // below is still 1.
        m_frame.render(snapshot);
        EXPECT_EQ(m_frame.pageSection(), section);
        EXPECT_EQ(m_pages.built[section], 1);
        EXPECT_TRUE(pageHeadings().contains(QString::fromUtf8(sidebarSectionTitle(section).data())));
    }
    // The loop ended on account, so the dashboard page has been left and showing it again raises
    // its count from 1 to 2.
    snapshot.selectedSection = SidebarSection::dashboard;
    m_frame.render(snapshot);
    EXPECT_NE(qobject_cast<QScrollArea*>(m_frame.page()), nullptr) << "the dashboard scrolls";
    EXPECT_EQ(m_pages.built[SidebarSection::dashboard], 2) << "coming back builds the page anew";

    snapshot.selectedSection = SidebarSection::outputs;
    m_frame.render(snapshot);
    EXPECT_TRUE(pageHeadings().contains(QStringLiteral("选择报告的保存位置与推送目标。")));

    // Another workflow: the outputs page stays; the model page starts fresh.
    snapshot.workflows.selectedWorkflowID = "wf-2";
    m_frame.render(snapshot);
    // One build in the loop and one on coming back make 2; changing the workflow adds none.
    EXPECT_EQ(m_pages.built[SidebarSection::outputs], 2);
    snapshot.selectedSection = SidebarSection::model;
    m_frame.render(snapshot);
    snapshot.workflows.selectedWorkflowID = "wf-1";
    m_frame.render(snapshot);
    // The first build was in the loop, the second on returning under wf-2, and the third when the
    // workflow changed to wf-1 with the page showing.
    EXPECT_EQ(m_pages.built[SidebarSection::model], 3);
}

TEST_F(RootFrameTest, BannerAreaAndTheInlineZoteroLine) {
    auto snapshot = frameSnapshot();
    // A Zotero save error on its own does not open the banner area on the dashboard. It appears as
    // a line inside the database page instead.
    snapshot.messages.workflowErrorMessagesByID["wf-1"] = "Zotero 保存失败";
    m_frame.render(snapshot);
    EXPECT_FALSE(m_frame.bannerArea()->isVisible());

    snapshot.selectedSection = SidebarSection::database;
    m_frame.render(snapshot);
    auto* inlineLine = m_frame.page()->findChild<InlineStatusMessageBox*>();
    ASSERT_NE(inlineLine, nullptr);
    ASSERT_TRUE(inlineLine->message().has_value());
    EXPECT_TRUE(inlineLine->message()->isError);
    EXPECT_EQ(inlineLine->message()->text, QStringLiteral("Zotero 保存失败"));

    // A status message opens the banner area, which then lists the status first and the error
    // after it.
    snapshot.messages.workflowStatusMessagesByID["wf-1"] = "已抓取 3 篇论文";
    m_frame.render(snapshot);
    EXPECT_TRUE(m_frame.bannerArea()->isVisible());
    EXPECT_EQ(m_frame.bannerTexts(),
              (QStringList{QStringLiteral("已抓取 3 篇论文"), QStringLiteral("Zotero 保存失败")}));

    snapshot.messages = {};
    m_frame.render(snapshot);
    EXPECT_FALSE(m_frame.bannerArea()->isVisible());
    // This reads the line found earlier, so it relies on the page being kept while the section and
    // workflow stay the same.
    EXPECT_FALSE(inlineLine->message().has_value());
}

TEST_F(RootFrameTest, EditorSheetsOpenCloseAndActOncePerPress) {
    QSignalSpy edited(&m_frame, &RootFrame::createNameEdited);
    QSignalSpy confirmed(&m_frame, &RootFrame::createConfirmed);
    QSignalSpy closed(&m_frame, &RootFrame::createSheetClosed);
    QSignalSpy renameClosed(&m_frame, &RootFrame::renameSheetClosed);
    auto snapshot = frameSnapshot();
    snapshot.workflows.createWorkflowPresented = true;
    m_frame.render(snapshot);
    auto* sheet = m_frame.createSheet();
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(sheet->actionButton()->isEnabled());
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    EXPECT_EQ(confirmed.size(), 0) << "Return does nothing while the name is blank";

    QTest::keyClicks(sheet->nameField(), QStringLiteral("Immunology"));
    ASSERT_FALSE(edited.isEmpty());
    EXPECT_EQ(edited.back().front().toString(), QStringLiteral("Immunology"));
    // The button follows the rendered name, not the typed text, so the name has to come back
    // through the snapshot before it can be pressed.
    snapshot.workflows.createWorkflowName = "Immunology";
    m_frame.render(snapshot);
    EXPECT_EQ(sheet->actionButton()->text(), QStringLiteral("创建"));
    // Three presses arrive with no render between them. The first sends createConfirmed and the
    // other two are swallowed, so the count is 1.
    QTest::mouseClick(sheet->actionButton(), Qt::LeftButton);
    QTest::mouseClick(sheet->actionButton(), Qt::LeftButton);
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    EXPECT_EQ(confirmed.size(), 1) << "further presses wait for the state's answer";
    // While the state creates, its flag holds the button.
    snapshot.workflows.isCreatingWorkflow = true;
    m_frame.render(snapshot);
    // The render ends the sheet's own hold after a press. From here it is the isCreatingWorkflow
    // flag that keeps the button disabled.
    EXPECT_FALSE(sheet->isActing());
    EXPECT_FALSE(sheet->actionButton()->isEnabled());
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    EXPECT_EQ(confirmed.size(), 1);
    // Ended (or refused) without closing the sheet: the button works again.
    snapshot.workflows.isCreatingWorkflow = false;
    m_frame.render(snapshot);
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    EXPECT_EQ(confirmed.size(), 2);

    // The state closing the sheet is not the user closing it.
    snapshot.workflows.createWorkflowPresented = false;
    m_frame.render(snapshot);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(closed.size(), 0);
    snapshot.workflows.createWorkflowPresented = true;
    m_frame.render(snapshot);
    // Escape is the user's doing, so unlike the render above it does send createSheetClosed.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(closed.size(), 1);

    snapshot.workflows.renameWorkflowPresented = true;
    snapshot.workflows.renameWorkflowName = "课题 1";
    m_frame.render(snapshot);
    ASSERT_TRUE(m_frame.renameSheet()->isVisible());
    EXPECT_EQ(m_frame.renameSheet()->nameField()->text(), QStringLiteral("课题 1"));
    EXPECT_EQ(m_frame.renameSheet()->actionButton()->text(), QStringLiteral("保存"));
    // Calling reject directly takes the same way out as a user's cancel, so it must be reported
    // too.
    m_frame.renameSheet()->reject();
    EXPECT_EQ(renameClosed.size(), 1);
}

TEST_F(RootFrameTest, DeletionSheetWaitsForThePreviewAndCancelsAnyWay) {
    QSignalSpy confirmed(&m_frame, &RootFrame::deleteConfirmed);
    QSignalSpy closed(&m_frame, &RootFrame::deleteSheetClosed);
    auto snapshot = frameSnapshot();
    snapshot.workflows.deleteWorkflowPresented = true;
    m_frame.render(snapshot);
    auto* sheet = m_frame.deletionSheet();
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->shownTexts(), QStringList{QStringLiteral("正在准备删除说明...")});
    // Until the preview arrives there is no confirm button at all, so a deletion cannot be
    // confirmed before its effects are described.
    EXPECT_EQ(sheet->confirmButton(), nullptr);

    WorkflowDeletionPreview preview;
    preview.workflowName = "课题 1";
    snapshot.workflows.workflowDeletionPreview = preview;
    m_frame.render(snapshot);
    EXPECT_TRUE(sheet->shownTexts().contains(QStringLiteral("将删除“课题 1”的文献、报告与运行记录。")));
    // The button is asked for again at each use, as there was none when the sheet opened. The
    // second click comes before any render and must not confirm twice.
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(confirmed.size(), 1);

    snapshot.workflows.isDeletingWorkflow = true;
    m_frame.render(snapshot);
    EXPECT_EQ(sheet->confirmButton()->text(), QStringLiteral("删除中..."));
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    // Cancel and then Escape each send deleteSheetClosed with no render between them, so the count
    // goes to 1 and then 2. Neither is held back by the running deletion.
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(closed.size(), 1) << "取消 works while the deletion runs";
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(closed.size(), 2) << "any other way of closing counts too";
}

TEST_F(RootFrameTest, PageSheetsFollowTheirFlags) {
    std::vector<RootSheetKind> closed;
    QObject::connect(&m_frame, &RootFrame::pageSheetClosed,
                     [&](RootSheetKind kind) { closed.push_back(kind); });
    // With no workflow at all, the feedback sheet must still open, and the schedule editor further
    // down has nothing to fill it.
    auto snapshot = frameSnapshot(0);
    snapshot.feedbackSheetPresented = true;
    m_frame.render(snapshot);
    auto* feedback = m_frame.pageSheet(RootSheetKind::feedback);
    ASSERT_NE(feedback, nullptr);
    EXPECT_TRUE(feedback->isVisible());
    EXPECT_EQ(feedback->windowTitle(), QStringLiteral("发送反馈")) << "named by its content";
    feedback->reject();
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(closed.front(), RootSheetKind::feedback);

    // The schedule editor's flag is held by the frame and not by the snapshot, so closing the
    // sheet clears it without a render.
    m_frame.setScheduleEditorPresented(true);
    auto* schedule = m_frame.pageSheet(RootSheetKind::scheduleEditor);
    ASSERT_NE(schedule, nullptr);
    EXPECT_TRUE(schedule->isVisible());
    EXPECT_TRUE(schedule->findChildren<WorkspaceLabel*>().isEmpty()) << "no workflow, no content";
    EXPECT_EQ(schedule->windowTitle(), QStringLiteral("自动运行计划")) << "titled by its empty content";
    schedule->reject();
    EXPECT_FALSE(m_frame.scheduleEditorPresented());
}

// The delete sheet kept the height of its waiting line: the preview's
// wrapped lines, the warning of a destructive action among them, were cut
// to one line and ran into each other.
TEST_F(RootFrameTest, TheDeleteSheetGivesEveryWrappedLineItsHeight) {
    struct Row {
        const char* name;
        bool previewBeforeOpening;
    };
    // This text is long enough to need more than one line in a sheet 560 wide, which makes it the
    // probe for cut-off lines.
    const QString keptLine = QStringLiteral(
        "如果你想保留文献到 Zotero，可以先在数据库页完成保存；删除工作流不会回删 Zotero 里的条目。");
    for (const auto& row :
         {Row{"opened with its preview", true}, Row{"the preview arrives while open", false}}) {
        SCOPED_TRACE(row.name);
        auto snapshot = frameSnapshot(1);
        WorkflowDeletionPreview preview;
        preview.workflowName = "课题 1";
        preview.zoteroSaveCount = 2;
        // In the first row the preview is there when the sheet opens. In the second the sheet
        // opens on its waiting line and has to grow when the next render brings the preview.
        if (row.previewBeforeOpening) {
            snapshot.workflows.workflowDeletionPreview = preview;
        }
        snapshot.workflows.deleteWorkflowPresented = true;
        m_frame.render(snapshot);
        snapshot.workflows.workflowDeletionPreview = preview;
        m_frame.render(snapshot);
        // Qt delivers layout requests as events, so the heights are final only once these have
        // run.
        test::drainEvents();

        auto* sheet = m_frame.deletionSheet();
        ASSERT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->width(), 560);
        EXPECT_EQ(sheet->windowTitle(), QStringLiteral("删除工作流"));
        bool sawKeptLine = false;
        for (const auto* label : sheet->findChildren<WorkspaceLabel*>()) {
            // Hidden labels are passed over, since their height need not match their text.
            if (!label->isVisible()) {
                continue;
            }
            SCOPED_TRACE(label->text().toStdString());
            // Compares the height a label got with the height its text needs when wrapped at the
            // width it really has.
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            if (label->text() == keptLine) {
                sawKeptLine = true;
                // Two line heights prove that the text did wrap; a label on a single line would
                // meet the check above without testing anything.
                EXPECT_GE(label->height(), 2 * label->fontMetrics().height()) << "two lines";
            }
        }
        // Without this the test would pass even if the long line were missing from the sheet.
        EXPECT_TRUE(sawKeptLine);
        // Both rows share one frame, so the sheet is closed and its flag and preview cleared;
        // otherwise the second row would not start from a closed sheet without a preview.
        sheet->reject();
        snapshot.workflows.deleteWorkflowPresented = false;
        snapshot.workflows.workflowDeletionPreview.reset();
        m_frame.render(snapshot);
    }
}

} // namespace
} // namespace vellicor
