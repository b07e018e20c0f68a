/*
 * Feeds hand-built snapshots to the static functions of RootScreenPresenter and compares what they
 * return: the phase, window title, sidebar groups, picker, banners, forms and deletion sheet. No
 * window, model or database is created, so a failure here points at the derivation and not at its
 * wiring. Each case starts from presenterSnapshot and overwrites the fields it is about. Rules
 * with several cases run as tables, where SCOPED_TRACE names the failing row. Texts are compared
 * whole, so rewording one in the presenter needs the same change here.
 */
#include "Shell/RootScreenPresenter.h"

#include "Shell/UserFacingMessage.h"
#include "Shell/WorkspaceTheme.h"

#include <array>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// Sets the id and the name and leaves the other fields at their defaults; the tests here find a
// workflow by its id and show it by its name.
WorkflowRecord presenterWorkflow(const std::string& id, const std::string& name) {
    WorkflowRecord workflow;
    workflow.id = id;
    workflow.name = name;
    return workflow;
}

// A started state with `count` workflows ("wf-1" … named "工作流 1" …), the first selected.
RootSnapshot presenterSnapshot(int count = 1) {
    // Fields not set below keep their defaults, and the tests lean on that: no busy flag is up and
    // no message is stored until a case adds one.
    RootSnapshot snapshot;
    snapshot.isBootstrappingApp = false;
    for (int index = 1; index <= count; ++index) {
        snapshot.workflows.workflows.push_back(
            presenterWorkflow("wf-" + std::to_string(index), "工作流 " + std::to_string(index)));
    }
    // With a count of 0 the selection is left unset, because "wf-1" would name nothing in the
    // empty list.
    if (count > 0) {
        snapshot.workflows.selectedWorkflowID = "wf-1";
    }
    return snapshot;
}

// The rows pin an order of precedence. Loading wins over everything, the account section included;
// then the guide wins over the pages, except on the account section, which stays reachable while
// the guide is up.
TEST(RootScreenPresenterTest, PhaseFollowsLoadingThenTheGuideThenThePages) {
    struct Row {
        bool bootstrapping;
        bool onboarding;
        SidebarSection section;
        RootPhase expected;
    };
    const std::array rows{
        Row{true, true, SidebarSection::dashboard, RootPhase::loading},
        Row{true, false, SidebarSection::account, RootPhase::loading},
        Row{false, true, SidebarSection::dashboard, RootPhase::onboarding},
        Row{false, true, SidebarSection::account, RootPhase::mainNavigation},
        Row{false, true, SidebarSection::advanced, RootPhase::onboarding},
        Row{false, false, SidebarSection::history, RootPhase::mainNavigation},
    };
    for (const auto& row : rows) {
        // These rows carry no name, so the trace is put together from their fields: {false, true,
        // account} reads as the section's text followed by " guide".
        SCOPED_TRACE(std::string(enumText(row.section)) + (row.bootstrapping ? " loading" : "") +
                     (row.onboarding ? " guide" : ""));
        auto snapshot = presenterSnapshot();
        snapshot.isBootstrappingApp = row.bootstrapping;
        snapshot.onboardingPresented = row.onboarding;
        snapshot.selectedSection = row.section;
        EXPECT_EQ(RootScreenPresenter::phase(snapshot), row.expected);
    }
}

// The pages' title names the workflow and the page; before a page is open
// (loading, the guide) the window carries the program's name alone.
TEST(RootScreenPresenterTest, WindowTitleNamesTheWorkflowAndThePageOnlyWhileThePagesShow) {
    // selectedID is a pointer so that a row can tell "nothing selected" (null) from an id that
    // matches no workflow ("gone").
    struct Row {
        const char* name;
        int workflows;
        const char* selectedID;
        bool bootstrapping;
        bool onboarding;
        SidebarSection section;
        const char* expected;
    };
    // With no workflow to name, the title keeps its two parts and puts the general word 工作流 in the
    // first. The account row over the guide expects a full title, in step with the phase test,
    // which counts that case as the pages.
    const std::array rows{
        Row{"loading", 2, "wf-2", true, false, SidebarSection::dashboard, "Mosswick"},
        Row{"loading over the guide", 1, "wf-1", true, true, SidebarSection::dashboard, "Mosswick"},
        Row{"guide with a workflow", 1, "wf-1", false, true, SidebarSection::dashboard, "Mosswick"},
        Row{"guide on another section", 1, "wf-1", false, true, SidebarSection::outputs, "Mosswick"},
        Row{"guide without a workflow", 0, nullptr, false, true, SidebarSection::dashboard, "Mosswick"},
        Row{"account over the guide", 1, "wf-1", false, true, SidebarSection::account, "工作流 1 / 云端服务"},
        Row{"pages with a workflow", 2, "wf-2", false, false, SidebarSection::dashboard, "工作流 2 / 仪表盘"},
        Row{"pages on another section", 2, "wf-2", false, false, SidebarSection::outputs,
            "工作流 2 / 推送与导出"},
        Row{"pages without a workflow", 0, nullptr, false, false, SidebarSection::dashboard,
            "工作流 / 仪表盘"},
        // An id that names no listed workflow counts as none.
        Row{"pages with a vanished workflow", 2, "gone", false, false, SidebarSection::history,
            "工作流 / 报告记录"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto snapshot = presenterSnapshot(row.workflows);
        // Replaces the "wf-1" that presenterSnapshot selected. The null check has to come first,
        // since building a std::string from a null pointer is undefined behaviour.
        snapshot.workflows.selectedWorkflowID =
            row.selectedID ? std::optional<std::string>(row.selectedID) : std::nullopt;
        snapshot.isBootstrappingApp = row.bootstrapping;
        snapshot.onboardingPresented = row.onboarding;
        snapshot.selectedSection = row.section;
        // The table holds narrow literals, so their bytes are decoded as UTF-8 before the
        // comparison.
        EXPECT_EQ(RootScreenPresenter::windowTitle(snapshot), QString::fromUtf8(row.expected));
    }
}

// The seven pages are 3 + 4 over two groups, and the vectors compare by order as well as by
// content. The account and advanced sections exist too but belong to neither group.
TEST(RootScreenPresenterTest, SidebarGroupsListTheSevenPagesInTheirOrder) {
    const auto& groups = RootScreenPresenter::sidebarGroups();
    // An ASSERT, because groups[1] below would read past the end of a shorter list.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].title, QStringLiteral("工作台"));
    EXPECT_EQ(groups[0].sections,
              (std::vector{SidebarSection::dashboard, SidebarSection::database, SidebarSection::history}));
    EXPECT_EQ(groups[1].title, QStringLiteral("工作流配置"));
    EXPECT_EQ(groups[1].sections, (std::vector{SidebarSection::journals, SidebarSection::research,
                                               SidebarSection::model, SidebarSection::outputs}));
}

TEST(RootScreenPresenterTest, PickerAndManagementMenuFollowTheWorkflows) {
    // Without workflows the selection is an empty string. QString compares null and empty as
    // equal, so this check does not tell the two apart.
    auto none = presenterSnapshot(0);
    EXPECT_EQ(RootScreenPresenter::pickerSelection(none), QString());
    EXPECT_FALSE(RootScreenPresenter::canRenameWorkflow(none));
    EXPECT_FALSE(RootScreenPresenter::canDeleteSelectedWorkflow(none));
    EXPECT_EQ(RootScreenPresenter::managementMenuToolTip(none), QStringLiteral("当前没有可删除的工作流。"));
    EXPECT_EQ(RootScreenPresenter::workflowCountCaption(none), QStringLiteral("已创建 0 / 7 个工作流"));

    // Workflows exist but none is selected: the picker falls back to the first one, "wf-1", while
    // the caption goes on counting all three.
    auto unselected = presenterSnapshot(3);
    unselected.workflows.selectedWorkflowID.reset();
    EXPECT_EQ(RootScreenPresenter::pickerSelection(unselected), QStringLiteral("wf-1"));
    EXPECT_EQ(RootScreenPresenter::workflowCountCaption(unselected), QStringLiteral("已创建 3 / 7 个工作流"));

    auto three = presenterSnapshot(3);
    three.workflows.selectedWorkflowID = "wf-3";
    EXPECT_EQ(RootScreenPresenter::pickerSelection(three), QStringLiteral("wf-3"));
    EXPECT_TRUE(RootScreenPresenter::canDeleteSelectedWorkflow(three));
    EXPECT_EQ(RootScreenPresenter::managementMenuToolTip(three), QStringLiteral("管理工作流"));

    // The limit is met at seven and not first beyond it: with six workflows there is room for one
    // more, with seven the next is refused. The captions above show the same 7.
    EXPECT_FALSE(RootScreenPresenter::newWorkflowHitsLimit(presenterSnapshot(6)));
    EXPECT_TRUE(RootScreenPresenter::newWorkflowHitsLimit(presenterSnapshot(7)));
}

// Two rows raise two flags at once to fix the order of the reasons: loading the preview is named
// before saving, and saving before fetching. The other rows raise a single flag each.
TEST(RootScreenPresenterTest, DeletionIsRefusedForTheFirstReasonThatHolds) {
    struct Row {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing; one
        // with a capture would not convert to it.
        void (*apply)(RootSnapshot&);
        const char* reason;
    };
    const std::array rows{
        Row{"loading the preview while saving",
            [](RootSnapshot& s) {
                s.workflows.isLoadingWorkflowDeletionPreview = true;
                s.workflows.isSaving = true;
            },
            "正在准备删除确认信息，请稍后。"},
        Row{"deleting", [](RootSnapshot& s) { s.workflows.isDeletingWorkflow = true; },
            "工作流删除中，请稍后。"},
        Row{"saving while fetching",
            [](RootSnapshot& s) {
                s.workflows.isSaving = true;
                s.isFetching = true;
            },
            "工作流保存中，请稍后再删除。"},
        Row{"retrying deliveries", [](RootSnapshot& s) { s.isRetryingDeliveries = true; },
            "当前工作流正在运行任务，请等待任务结束后再删除。"},
        Row{"syncing Zotero", [](RootSnapshot& s) { s.isSyncingZoteroLibrary = true; },
            "当前正在同步 Zotero，请稍后再删除。"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Two workflows with the first selected, so a refusal can only come from the flag that the
        // row raises and not from an empty list.
        auto snapshot = presenterSnapshot(2);
        row.apply(snapshot);
        EXPECT_EQ(RootScreenPresenter::workflowDeletionUnavailableReason(snapshot),
                  QString::fromUtf8(row.reason));
        // The reason, the permission and the tool tip must agree: while a reason holds, deleting
        // is off and the tool tip gives that reason in place of 管理工作流.
        EXPECT_FALSE(RootScreenPresenter::canDeleteSelectedWorkflow(snapshot));
        EXPECT_EQ(RootScreenPresenter::managementMenuToolTip(snapshot), QString::fromUtf8(row.reason));
    }
    // A Zotero sync keeps runs going (it is not a pipeline run).
    auto syncing = presenterSnapshot();
    syncing.isSyncingZoteroLibrary = true;
    EXPECT_FALSE(RootScreenPresenter::isPipelineBusy(syncing));
}

// A Zotero message standing alone is left out of the banner area and appears inline on the
// database page only. Next to a plain status the Zotero error does become a banner, after the
// status, and on the database page it is shown inline as well. The research and history pages drop
// a plain status, and the research page still shows an error.
TEST(RootScreenPresenterTest, BannerAreaAndInlineZoteroLineFollowTheirRules) {
    // 460 copies of one character. The row that uses it expects all of them back, so shortening
    // the text at any point would fail it.
    const QString longStatus(460, QChar(u'长'));
    struct Row {
        const char* name;
        SidebarSection section;
        // An empty optional means that no entry is written to the message map at all, which is
        // different from storing an empty text.
        std::optional<std::string> status;
        std::optional<std::string> error;
        std::vector<StatusBanner> banners;
        std::optional<InlineStatusMessage> inlineLine;
    };
    // The expected colours are spelled out, so a change of the 0.12 or 0.30 opacity has to be made
    // here too. The last field is false for a success line and true for an error line.
    const auto green = [](const QString& text) {
        return InlineStatusMessage{text, WorkspaceTheme::green().withOpacity(0.12),
                                   WorkspaceTheme::green().withOpacity(0.30), false};
    };
    const auto red = [](const QString& text) {
        return InlineStatusMessage{text, WorkspaceTheme::red().withOpacity(0.12),
                                   WorkspaceTheme::red().withOpacity(0.30), true};
    };
    // The element type is written out because the nested braces of the rows give the compiler
    // nothing to deduce it from. The lower-case "zotero 保存失败" still yields an inline line, so the
    // match does not depend on the spelling "Zotero".
    const std::vector<Row> rows{
        {"zotero error alone on the dashboard",
         SidebarSection::dashboard,
         std::nullopt,
         "Zotero 保存失败",
         {},
         {}},
        {"zotero error alone on the database page",
         SidebarSection::database,
         std::nullopt,
         "Zotero 保存失败",
         {},
         red(QStringLiteral("Zotero 保存失败"))},
        {"zotero error and plain status on the dashboard",
         SidebarSection::dashboard,
         "已抓取 3 篇论文",
         "ZOTERO 保存失败",
         {{QStringLiteral("已抓取 3 篇论文"), false}, {QStringLiteral("ZOTERO 保存失败"), true}},
         {}},
        {"zotero error and plain status on the database page",
         SidebarSection::database,
         "已抓取 3 篇论文",
         "zotero 保存失败",
         {{QStringLiteral("已抓取 3 篇论文"), false}, {QStringLiteral("zotero 保存失败"), true}},
         red(QStringLiteral("zotero 保存失败"))},
        {"status on the research page", SidebarSection::research, "已保存", std::nullopt, {}, {}},
        {"status on the history page", SidebarSection::history, "已保存", std::nullopt, {}, {}},
        {"status on the model page",
         SidebarSection::model,
         "已保存",
         std::nullopt,
         {{QStringLiteral("已保存"), false}},
         {}},
        {"error on the research page",
         SidebarSection::research,
         "已保存",
         "写入失败",
         {{QStringLiteral("写入失败"), true}},
         {}},
        {"zotero status inline, error elsewhere wins nothing",
         SidebarSection::database,
         "已保存到 Zotero",
         std::nullopt,
         {},
         green(QStringLiteral("已保存到 Zotero"))},
        {"both zotero: the error is shown inline",
         SidebarSection::database,
         "已保存到 Zotero",
         "Zotero 同步失败",
         {},
         red(QStringLiteral("Zotero 同步失败"))},
        {"a long success text is shown as written",
         SidebarSection::dashboard,
         longStatus.toStdString(),
         std::nullopt,
         {{longStatus, false}},
         {}},
        {"an error text goes through the error mapper",
         SidebarSection::dashboard,
         std::nullopt,
         "HTTP 401 Unauthorized",
         {{UserFacingMessage::error(QStringLiteral("HTTP 401 Unauthorized")), true}},
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto snapshot = presenterSnapshot();
        snapshot.selectedSection = row.section;
        // Stored under "wf-1", the id that presenterSnapshot selects; under another id the lookup
        // would not find the message.
        if (row.status) {
            snapshot.messages.workflowStatusMessagesByID["wf-1"] = *row.status;
        }
        if (row.error) {
            snapshot.messages.workflowErrorMessagesByID["wf-1"] = *row.error;
        }
        // The visibility flag and the list must never disagree, or the window would show an empty
        // banner area or hide a banner that is there.
        EXPECT_EQ(RootScreenPresenter::shouldShowGlobalStatusBanner(snapshot), !row.banners.empty());
        EXPECT_EQ(RootScreenPresenter::statusBanners(snapshot), row.banners);
        EXPECT_EQ(RootScreenPresenter::inlineZoteroStatus(snapshot), row.inlineLine);
    }
}

// The global message is no fallback for a workflow that has none of its own: it stays hidden while
// "wf-1" is selected and appears once nothing is selected.
TEST(RootScreenPresenterTest, MessagesAreLookedUpUnderTheSelectedWorkflowOnly) {
    auto snapshot = presenterSnapshot();
    snapshot.messages.globalErrorMessage = "全局错误";
    EXPECT_FALSE(RootScreenPresenter::shouldShowGlobalStatusBanner(snapshot));
    EXPECT_TRUE(RootScreenPresenter::statusBanners(snapshot).empty());

    snapshot.workflows.selectedWorkflowID.reset();
    EXPECT_EQ(RootScreenPresenter::statusBanners(snapshot),
              (std::vector<StatusBanner>{{QStringLiteral("全局错误"), true}}));
}

TEST(RootScreenPresenterTest, EditorFormsAllowOnlyANonBlankNameBelowTheLimit) {
    struct Row {
        const char* name;
        int workflows;
        std::string typed;
        bool saving;
        bool createDisabled;
        bool renameDisabled;
    };
    const std::array rows{
        Row{"plain name", 3, "新课题", false, false, false},
        Row{"blanks and line breaks only", 3, " \t\n\u3000 ", false, true, true},
        Row{"white space around a name", 3, "  新课题\n", false, false, false},
        Row{"saving", 3, "新课题", true, true, true},
        Row{"six workflows", 6, "新课题", false, false, false},
        Row{"seven workflows", 7, "新课题", false, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto snapshot = presenterSnapshot(row.workflows);
        snapshot.workflows.createWorkflowName = row.typed;
        snapshot.workflows.renameWorkflowName = row.typed;
        snapshot.workflows.isSaving = row.saving;
        const auto create = RootScreenPresenter::createForm(snapshot);
        const auto rename = RootScreenPresenter::renameForm(snapshot);
        EXPECT_EQ(create.actionDisabled, row.createDisabled);
        EXPECT_EQ(rename.actionDisabled, row.renameDisabled);
        // The button text follows the saving flag and not the disabled state, so a blank name
        // disables the button but leaves it reading 创建.
        EXPECT_EQ(create.actionTitle, row.saving ? QStringLiteral("创建中...") : QStringLiteral("创建"));
        EXPECT_EQ(rename.actionTitle, row.saving ? QStringLiteral("保存中...") : QStringLiteral("保存"));
        EXPECT_EQ(create.helperText, row.workflows >= 7
                                         ? std::optional(QStringLiteral("Attention is all your need"))
                                         : std::nullopt);
        EXPECT_EQ(rename.helperText, std::nullopt);
        // The name comes back as typed: "  新课题\n" passes the blank check and still keeps its
        // spaces and line break, so the field does not change under the user's cursor.
        EXPECT_EQ(create.name, QString::fromStdString(row.typed));
    }
}

TEST(RootScreenPresenterTest, DeletionSheetListsWhatGoesAndWhatStays) {
    auto snapshot = presenterSnapshot(1);
    EXPECT_FALSE(RootScreenPresenter::deletionSheet(snapshot).hasPreview);

    // Counts that are not set stay at zero. The database row is still listed, with three zeros,
    // while a Zotero row is absent as long as it has nothing to report.
    WorkflowDeletionPreview preview;
    preview.workflowID = "wf-1";
    preview.workflowName = "肿瘤免疫";
    preview.journalSourceCount = 12;
    preview.llmProfileCount = 2;
    preview.outputConfigCount = 1;
    // Four digits, so the expected "1234" also shows that no thousands separator is put in.
    preview.cachedPDFCount = 1234;
    snapshot.workflows.workflowDeletionPreview = preview;
    auto sheet = RootScreenPresenter::deletionSheet(snapshot);
    ASSERT_TRUE(sheet.hasPreview);
    EXPECT_EQ(sheet.headline, QStringLiteral("将删除“肿瘤免疫”的文献、报告与运行记录。"));
    const std::vector<WorkflowDeletionSheetContent::Row> threeRows{
        {QStringLiteral("工作流设置"), QStringLiteral("12 条订阅、2 条模型链、1 条输出配置")},
        {QStringLiteral("数据库内容"), QStringLiteral("0 篇论文、0 份报告、0 条运行记录")},
        {QStringLiteral("内部缓存"), QStringLiteral("1234 个全文 PDF 缓存")},
    };
    EXPECT_EQ(sheet.rows, threeRows);
    // Four lines are there in either case; the fifth is added because "wf-1" is the last workflow
    // and a blank one will take its place.
    ASSERT_EQ(sheet.keptLines.size(), 5u);
    EXPECT_EQ(sheet.keptLines.back(),
              QStringLiteral("这是最后一个工作流。删除后系统会自动新建一个空白工作流，方便继续使用应用。"));
    EXPECT_EQ(sheet.confirmTitle, QStringLiteral("确认删除"));
    EXPECT_TRUE(sheet.confirmEnabled);

    // A second workflow removes the fifth line. A single count above zero brings in the Zotero
    // row, here 3 sync records next to 0 saved items.
    snapshot.workflows.workflows.push_back(presenterWorkflow("wf-2", "第二个"));
    snapshot.workflows.workflowDeletionPreview->zoteroSyncCount = 3;
    snapshot.workflows.isDeletingWorkflow = true;
    // The sheet is a value computed from the snapshot, so it has to be asked for again after the
    // changes.
    sheet = RootScreenPresenter::deletionSheet(snapshot);
    ASSERT_EQ(sheet.rows.size(), 4u);
    EXPECT_EQ(sheet.rows.back(),
              (WorkflowDeletionSheetContent::Row{QStringLiteral("Zotero 关联记录"),
                                                 QStringLiteral("0 条收藏记录、3 条同步记录")}));
    EXPECT_EQ(sheet.keptLines.size(), 4u);
    EXPECT_EQ(sheet.confirmTitle, QStringLiteral("删除中..."));
    EXPECT_FALSE(sheet.confirmEnabled);
}

} // namespace
} // namespace vellicor
