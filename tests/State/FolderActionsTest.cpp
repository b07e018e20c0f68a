/*
 * Checks the folder and column actions of the app model: toggling the columns of the paper list,
 * choosing and revealing output folders, and deleting cached PDFs. Column rules and file cleanup
 * are tested through static functions, the rest through a model with a fake desktop that hands out
 * queued folder choices and records opened URLs. A toggle changes the state at once and saves on a
 * worker, so the test waits for the workers before it reads the database. The cleanup tests work
 * on real files below the sandbox folder.
 */
#include "State/FolderActions.h"

#include "StateSupport/AppModelTestSupport.h"

#include "Domain/WorkflowViewPreferences.h"
#include "Storage/AppDatabase.h"
#include "Storage/PDFCacheFolder.h"
#include "Storage/SettingsRepository.h"
#include "Storage/WorkflowRepository.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <QThreadPool>
#include <unistd.h>

namespace vellicor {
namespace {

using test::AppModelTest;
using Column = PaperBrowserColumn;
using Columns = std::vector<PaperBrowserColumn>;

void writeCachedFile(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the file is fully written when
    // the function returns.
    std::ofstream(path) << "%PDF-1.4";
}

TEST(FolderActionsColumnsTest, ShownColumnsKeepTheConfigurableOrder) {
    struct Row {
        const char* name;
        Columns columns;
        Column toggled;
        // No value means that the toggle is turned down, which happens when it would hide the only
        // column.
        std::optional<Columns> expected;
    };
    // Showing a column rebuilds the list in the configurable order: doi and authors plus state
    // become authors, state, doi. Hiding only filters, so doi, authors, state without authors stay
    // doi, state. That is also why a fixed column such as title drops out on showing but survives
    // hiding.
    const std::array rows{
        Row{"the only column stays", {Column::doi}, Column::doi, std::nullopt},
        Row{"shown in its place",
            {Column::journal, Column::doi},
            Column::authors,
            Columns{Column::authors, Column::journal, Column::doi}},
        Row{"shown between",
            {Column::doi, Column::authors},
            Column::state,
            Columns{Column::authors, Column::state, Column::doi}},
        Row{"hidden keeps the order",
            {Column::doi, Column::authors, Column::state},
            Column::authors,
            Columns{Column::doi, Column::state}},
        Row{"every copy hidden",
            {Column::doi, Column::issn, Column::doi},
            Column::doi,
            Columns{Column::issn}},
        Row{"showing drops a fixed column",
            {Column::title, Column::doi},
            Column::journal,
            Columns{Column::journal, Column::doi}},
        Row{"hiding keeps a fixed column",
            {Column::title, Column::doi, Column::issn},
            Column::issn,
            Columns{Column::title, Column::doi}},
        Row{"from nothing", {}, Column::lastError, Columns{Column::lastError}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FolderActions::toggledPaperColumns(row.columns, row.toggled), row.expected);
    }
}

class FolderActionsTest : public AppModelTest {};

TEST_F(FolderActionsTest, AToggleShowsAtOnceAndSavesForTheSelectedWorkflow) {
    const auto model = makeModel();
    // No workflow is selected yet, so there is nothing to save the columns for and the defaults
    // stay.
    model->folderActions().togglePaperBrowserColumn(Column::authors);
    EXPECT_EQ(model->pipelineStore().state().visiblePaperColumns, paperBrowserColumnDefaultVisible())
        << "nothing happens without a selected workflow";

    const auto database = model->services().database;
    // A stored workflow is used because its preferences are read back from the database below.
    const auto workflow = database->workflows().listWorkflows().front();
    model->workflowStore().update(
        [&](WorkflowStoreState& fields) { fields.selectedWorkflowID = workflow.id; });
    model->pipelineStore().update([](PipelineStoreState& fields) {
        fields.visiblePaperColumns = {Column::journal, Column::doi};
    });

    // The next two checks follow without a wait: the visible columns and the loaded preferences
    // must already agree before the save has been waited for.
    model->folderActions().togglePaperBrowserColumn(Column::authors);
    const Columns shown{Column::authors, Column::journal, Column::doi};
    EXPECT_EQ(model->pipelineStore().state().visiblePaperColumns, shown);
    EXPECT_EQ(model->loadedData().state().loadedWorkflowViewPreferences,
              (WorkflowViewPreferences{workflow.id, shown}));
    // The order matters: first the workers finish the save, then the events they queued for the
    // main thread run, and only then is the database read.
    model->context().environment().workers->waitForDone();
    test::drainEvents();
    EXPECT_EQ(database->settings().loadWorkflowViewPreferences(workflow.id).visiblePaperColumns, shown);

    model->pipelineStore().update(
        [](PipelineStoreState& fields) { fields.visiblePaperColumns = {Column::doi}; });
    // Hiding the last column changes nothing and is not treated as an error.
    model->folderActions().togglePaperBrowserColumn(Column::doi);
    EXPECT_EQ(model->pipelineStore().state().visiblePaperColumns, Columns{Column::doi});
    EXPECT_EQ(model->messages().currentErrorMessage(), std::nullopt);
}

TEST_F(FolderActionsTest, TheChooserFillsTheEditorAndRevealOpensTheFolder) {
    const auto model = makeModel();
    const auto reports = model->services().paths.reportsDirectory;

    m_desktop->queueFolderChoice(QStringLiteral("/home/u/报告"));
    test::awaitTask(model->folderActions().chooseOutputDirectory(OutputDirectoryTarget::markdown));
    // An empty choice plays the user cancelling the dialog.
    m_desktop->queueFolderChoice(std::nullopt);
    test::awaitTask(model->folderActions().chooseOutputDirectory(OutputDirectoryTarget::pdf));
    EXPECT_EQ(model->outputs().state().markdownDirectoryPath, "/home/u/报告");
    EXPECT_EQ(model->outputs().state().pdfDirectoryPath, "") << "a cancelled chooser changes nothing";

    // Markdown now has a chosen path and PDF has none, so this pair covers the chosen folder and
    // the fallback; the pair after the update swaps the roles.
    model->folderActions().revealReportsDirectory(OutputDirectoryTarget::markdown);
    model->folderActions().revealReportsDirectory(OutputDirectoryTarget::pdf);
    model->outputs().update([](OutputsState& fields) {
        fields.markdownDirectoryPath.clear();
        fields.pdfDirectoryPath = " /srv/pdf ";
    });
    model->folderActions().revealReportsDirectory(OutputDirectoryTarget::markdown);
    model->folderActions().revealReportsDirectory(OutputDirectoryTarget::pdf);
    // In call order. An empty PDF path falls back to the reports folder itself, an empty Markdown
    // path to its "Markdown" subfolder. The padded path is opened with its spaces, untrimmed.
    const std::vector<QUrl> expected{
        QUrl::fromLocalFile(QStringLiteral("/home/u/报告")),
        QUrl::fromLocalFile(QString::fromStdString(reports.string())),
        QUrl::fromLocalFile(QString::fromStdString((reports / "Markdown").string())),
        QUrl::fromLocalFile(QStringLiteral(" /srv/pdf ")),
    };
    EXPECT_EQ(m_desktop->openedURLs, expected);
}

TEST_F(FolderActionsTest, CleanupRemovesOnlyFilesInsideTheWorkflowsCacheFolder) {
    const PDFCacheFolder cache(sandbox() / "cache");
    const auto inside = sandbox() / "cache" / "wf-a" / "p1.pdf";
    const auto nested = sandbox() / "cache" / "wf-a" / "sub" / "p2.pdf";
    const auto otherWorkflow = sandbox() / "cache" / "wf-b" / "p3.pdf";
    const auto outside = sandbox() / "documents" / "thesis.pdf";
    // A directory with a PDF's name: it is not deleted, but reported as left behind.
    const auto folder = sandbox() / "cache" / "wf-a" / "folder.pdf";
    const auto link = sandbox() / "cache" / "wf-a" / "link.pdf";
    for (const auto& path : {inside, nested, otherWorkflow, outside}) {
        writeCachedFile(path);
    }
    std::filesystem::create_directories(folder);
    // The link lies inside the folder while its target lies outside. Neither may be deleted.
    std::filesystem::create_symlink(outside, link);

    // The expected list below refers to these entries by index, so a new path belongs at the end.
    // The repeated entry must not be reported once its file is gone, and the one with ".." begins
    // like a path in wf-a but leads into wf-b.
    const std::vector<std::string> paths{
        inside.string(),
        nested.string(),
        inside.string(),
        (sandbox() / "cache" / "wf-a" / "missing.pdf").string(),
        otherWorkflow.string(),
        outside.string(),
        (sandbox() / "cache" / "wf-a" / ".." / "wf-b" / "p3.pdf").string(),
        folder.string(),
        link.string(),
        "relative/p.pdf",
        "",
        "\xff\xfe.pdf",
    };
    const auto leftBehind = FolderActions::cleanupCachedPDFFiles(cache, paths, "wf-a");

    EXPECT_FALSE(std::filesystem::exists(inside));
    EXPECT_FALSE(std::filesystem::exists(nested));
    EXPECT_TRUE(std::filesystem::exists(otherWorkflow));
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // Longest first, each once; missing files and unusable paths are not reported.
    const std::vector<std::string> expected{paths[6], paths[4], paths[7], paths[8], paths[5]};
    // Equal size plus the presence of each expected path means the same set without repeats. The
    // order is checked separately, because the expected list is not sorted: below the sandbox its
    // paths have 25, 17, 21, 19 and 20 characters.
    EXPECT_EQ(leftBehind.size(), expected.size());
    for (const auto& path : expected) {
        EXPECT_NE(std::find(leftBehind.begin(), leftBehind.end(), path), leftBehind.end()) << path;
    }
    for (std::size_t index = 1; index < leftBehind.size(); ++index) {
        // Paths of equal length may come in either order.
        EXPECT_GE(leftBehind[index - 1].size(), leftBehind[index].size());
    }
}

TEST_F(FolderActionsTest, AFileThatCannotBeRemovedIsReported) {
    const PDFCacheFolder cache(sandbox() / "cache");
    const auto lockedFolder = sandbox() / "cache" / "wf-a" / "locked";
    const auto locked = lockedFolder / "p.pdf";
    writeCachedFile(locked);
    // Deleting a file needs write permission on its folder, not on the file. Read and execute
    // remain, so the path can still be looked up and only the removal fails.
    std::filesystem::permissions(lockedFolder,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const auto leftBehind = FolderActions::cleanupCachedPDFFiles(cache, {locked.string()}, "wf-a");
    // Restored before anything can end the test, as the skip below does, so that the sandbox can
    // be cleared away and the file looked up again.
    std::filesystem::permissions(lockedFolder, std::filesystem::perms::owner_all);
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root removes files in read-only folders";
    }
    EXPECT_EQ(leftBehind, std::vector<std::string>{locked.string()});
    EXPECT_TRUE(std::filesystem::exists(locked));
}

} // namespace
} // namespace vellicor
