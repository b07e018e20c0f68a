/*
 * Follows a workflow from creation through renaming to deletion, in the database and in the folder
 * of cached PDFs. Deletion takes three calls in a fixed order: the plan collects counts and cached
 * paths while the paper rows still exist, the delete removes the rows, and the file removal then
 * works from the plan alone. Tests write cached paths straight into the paper rows so that odd
 * values can be tried. Most outcomes are judged by comparing all rows before and after, or by
 * looking for the files on disk.
 */
#include "StoredRecordsTestSupport.h"

#include "Domain/DailyReport.h"
#include "Domain/DigestPaperJobRecord.h"
#include "Domain/JournalSource.h"
#include "Domain/LLMAttemptRecord.h"
#include "Domain/OutputConfig.h"
#include "Domain/PaperBrowserColumn.h"
#include "Domain/RunRecord.h"
#include "Domain/WorkflowConfiguration.h"
#include "Domain/WorkflowDeletionPlan.h"
#include "Domain/WorkflowRecord.h"
#include "Storage/ReportRepository.h"
#include "Storage/RunRepository.h"
#include "Storage/WorkflowRepository.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vellicor {
namespace {

namespace fs = std::filesystem;
using test::column;
using test::thrownAppError;

// Adds cached files and full row dumps to the shared fixture. Files are placed under the cache
// folder of the test's own sandbox.
class WorkflowRepositoryLifecycleTest : public test::StoredRecordsTest {
protected:
    // Stores a cached path on a new paper of the workflow.
    void addCachedPath(const std::string& workflow, const std::string& openAlexID, const std::string& path) {
        // The paper is stored through the service, and only the path is set raw, so it reaches the
        // database exactly as given, including padding and dot segments.
        const auto id = addPaper(openAlexID, std::nullopt, workflow);
        raw().execute("UPDATE papers SET cached_pdf_path = ? WHERE id = ?;", {path, id});
    }

    // Creates a real file below the cache folder and returns its full path, ready to be stored on
    // a paper. The parent folders are made first because a workflow's folder may not exist yet.
    fs::path cacheFile(const fs::path& relative) {
        const auto path = paths().paperPDFCacheDirectory / relative;
        fs::create_directories(path.parent_path());
        // The path is made relative to the sandbox before it is handed to writeFile, while the
        // caller gets the full path that the database stores.
        writeFile(fs::relative(path, sandbox()), "%PDF-1.4");
        return path;
    }

    // Every row of the file except the autoincrement counters.
    std::map<std::string, std::vector<std::string>> rows() {
        // SQLite keeps the highest id handed out even after its rows are deleted, so with the
        // counters included a create followed by a delete would never compare equal.
        auto tables = dump(raw());
        tables.erase("sqlite_sequence");
        return tables;
    }
};

TEST_F(WorkflowRepositoryLifecycleTest, SeventhWorkflowIsTheLast) {
    // Starts at 2 because the fixture already holds the default workflow; six more make seven.
    for (int i = 2; i <= 7; ++i) {
        database().workflows().createWorkflow("工作流 " + std::to_string(i));
    }
    EXPECT_EQ(count(raw(), "SELECT COUNT(*) FROM workflows;"), 7);
    const auto before = rows();
    // The eighth is refused with a configuration error, and the unchanged rows show that no
    // default rows were left behind for it.
    const auto error = thrownAppError([&] { database().workflows().createWorkflow("第八个"); });
    EXPECT_EQ(error.kind(), AppError::Kind::configuration);
    EXPECT_EQ(error.message(), "Attention is all your need");
    EXPECT_EQ(rows(), before);
}

TEST_F(WorkflowRepositoryLifecycleTest, NewWorkflowComesWithItsDefaultRows) {
    // Moved away from the setup time, so the creation time can match only if the clock is read
    // when the workflow is created.
    clock().advance(std::chrono::hours(1));
    // A name of nothing but whitespace is trimmed away and replaced by the fallback name.
    const auto workflow = database().workflows().createWorkflow(" \n ");
    EXPECT_EQ(workflow.name, "未命名工作流");
    EXPECT_EQ(workflow.createdAt, clock().now());
    EXPECT_EQ(database().workflows().workflow(workflow.id), workflow);
    // Sorted by kind so that the comparison does not depend on the order in which the rows were
    // inserted.
    EXPECT_EQ(
        column(raw(), "SELECT kind FROM output_configs WHERE workflow_id = ? ORDER BY kind;", {workflow.id}),
        (std::vector<std::string>{"markdown", "notion", "pdf", "printer"}));
    EXPECT_EQ(
        count(raw(), "SELECT COUNT(*) FROM workflow_zotero_settings WHERE workflow_id = ?;", {workflow.id}),
        1);
    // The text is dereferenced directly, so this relies on the preferences row having been created
    // together with the workflow.
    const auto stored = decodeJSON<std::vector<PaperBrowserColumn>>(*text(
        raw(), "SELECT visible_paper_columns_json FROM workflow_view_preferences WHERE workflow_id = ?;",
        {workflow.id}));
    // The stored list is the normalized form of the defaults, so both sides have to go through the
    // same normalization.
    EXPECT_EQ(stored, normalizedVisibleColumns(paperBrowserColumnDefaultVisible()));
    // Listed by creation time.
    const auto listed = database().workflows().listWorkflows();
    ASSERT_EQ(listed.size(), 2u);
    // Equal creation times are allowed, and the check after this accepts the new workflow in
    // either position.
    EXPECT_LE(listed[0].createdAt, listed[1].createdAt);
    EXPECT_TRUE(listed[0].id == workflow.id || listed[1].id == workflow.id);
}

TEST_F(WorkflowRepositoryLifecycleTest, RenamingTrimsAndIgnoresUnknownIDs) {
    // Moves the clock so that the update time shows the rename, not the creation.
    clock().advance(std::chrono::minutes(3));
    database().workflows().renameWorkflow(workflowID(), "  新名字 ");
    EXPECT_EQ(database().workflows().workflow(workflowID())->name, "新名字");
    EXPECT_EQ(database().workflows().workflow(workflowID())->updatedAt, clock().now());
    database().workflows().renameWorkflow(workflowID(), "");
    EXPECT_EQ(database().workflows().workflow(workflowID())->name, "未命名工作流");
    const auto before = rows();
    // Renaming an unknown id is silently ignored, unlike planning or deleting, which throw for the
    // same id.
    database().workflows().renameWorkflow("missing", "x");
    EXPECT_EQ(rows(), before);
}

TEST_F(WorkflowRepositoryLifecycleTest, UnknownWorkflowHasNoPlanAndCannotBeDeleted) {
    // Both calls run through one loop so that they are held to the same error kind and message.
    for (const auto& body :
         std::vector<std::function<void()>>{[&] { database().workflows().workflowDeletionPlan("missing"); },
                                            [&] { database().workflows().deleteWorkflow("missing"); }}) {
        const auto error = thrownAppError(body);
        EXPECT_EQ(error.kind(), AppError::Kind::database);
        EXPECT_EQ(error.message(), "找不到指定工作流。");
    }
}

TEST_F(WorkflowRepositoryLifecycleTest, PlanListsOnlyCachedFilesInsideTheWorkflowsOwnFolder) {
    const auto cache = paths().paperPDFCacheDirectory;
    const auto own = cache / workflowID();
    const auto outsideFolder = sandbox() / "elsewhere";
    fs::create_directories(outsideFolder);
    fs::create_directories(own);
    // A path through this link begins with the workflow's own folder but ends up outside it, so
    // comparing the text of the paths is not enough to exclude it.
    fs::create_symlink(outsideFolder, own / "link");
    const auto other = database().workflows().createWorkflow("其他");

    // What is stored on the paper, and the path the plan should list for it; nullopt means the
    // plan leaves it out.
    struct Case {
        std::string stored;
        std::optional<std::string> listed;
    };
    // Two of the nine are listed. The second is trimmed and its dot segments are resolved, so
    // "sub/../paper-2.pdf" becomes "paper-2.pdf" in the workflow's folder. The rest are left out:
    // a report, two routes into another workflow's folder, the cache root, the workflow folder
    // itself, a path through the link, and a relative path.
    const Case cases[] = {
        {(own / "paper-1.pdf").string(), (own / "paper-1.pdf").string()},
        {"  " + (own / "." / "sub" / ".." / "paper-2.pdf").string() + "\n", (own / "paper-2.pdf").string()},
        {(paths().reportsDirectory / "mine.pdf").string(), std::nullopt},
        {(cache / other.id / "paper-9.pdf").string(), std::nullopt},
        {(own / ".." / other.id / "paper-8.pdf").string(), std::nullopt},
        {cache.string(), std::nullopt},
        {own.string() + "/", std::nullopt},
        {(own / "link" / "paper-3.pdf").string(), std::nullopt},
        {"paper-4.pdf", std::nullopt},
    };
    std::vector<std::string> expected;
    int index = 0;
    for (const auto& c : cases) {
        // The running number gives each case its own paper, W1 to W9. No PDF is written for them,
        // so listing a path does not require the file to exist.
        addCachedPath(workflowID(), "W" + std::to_string(++index), c.stored);
        if (c.listed) {
            expected.push_back(*c.listed);
        }
    }
    const auto plan = database().workflows().workflowDeletionPlan(workflowID());
    auto listed = plan.cachedPDFPaths;
    // Sorted because the test relies on no particular order; the expected paths are already in
    // ascending order.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);
    // The file count covers only the listed paths, while the paper count covers all nine papers,
    // including those whose path was left out.
    EXPECT_EQ(plan.preview.cachedPDFCount, 2);
    EXPECT_EQ(plan.preview.paperCount, 9);
    EXPECT_EQ(plan.preview.workflowName, "默认工作流");
    EXPECT_EQ(plan.preview.outputConfigCount, 4);
    EXPECT_EQ(plan.preview.runCount, 0);
}

TEST_F(WorkflowRepositoryLifecycleTest, DeletionRemovesEveryRowOfTheWorkflowAndOnlyItsCachedFiles) {
    // The default workflow's own rows and files must survive.
    const auto keptPaper = addPaper("KEEP");
    const auto keptFile = cacheFile(fs::path(workflowID()) / "paper-keep.pdf");
    raw().execute("UPDATE papers SET cached_pdf_path = ? WHERE id = ?;", {keptFile.string(), keptPaper});
    // Taken after the kept paper is complete and before the second workflow exists, so returning
    // to exactly this state means that everything belonging to the second workflow is gone.
    const auto before = rows();

    const auto doomed = database().workflows().createWorkflow("将被删除");
    const auto& id = doomed.id;
    // A save takes the whole configuration, so the current one is loaded first and its unchanged
    // parts are handed back along with the new source.
    auto configuration = database().workflows().loadConfiguration(id);
    JournalSource source;
    source.id = "S";
    source.workflowID = id;
    source.issn = "1111-1111";
    source.createdAt = source.updatedAt = clock().now();
    database().workflows().saveConfiguration(configuration.workflow, {source}, {},
                                             configuration.outputConfigs, configuration.zoteroSettings);
    const auto paperID = addPaper("GONE", "10.1/gone", id);
    const auto ownFile = cacheFile(fs::path(id) / ("paper-" + std::to_string(paperID) + ".pdf"));
    // Inside the sandbox but not in the cache folder, so its removal would show up without
    // touching anything beyond the test.
    const auto outsideFile = sandbox() / "outside.pdf";
    writeFile("outside.pdf", "%PDF-1.4");
    raw().execute("UPDATE papers SET cached_pdf_path = ? WHERE id = ?;", {ownFile.string(), paperID});
    // A second paper of the doomed workflow whose stored path points at the outside file: it
    // counts as a paper, but its path must not be listed.
    const auto strayID = addPaper("STRAY", std::nullopt, id);
    raw().execute("UPDATE papers SET cached_pdf_path = ? WHERE id = ?;", {outsideFile.string(), strayID});
    // Each record needs the one before it: the run is started before its job, the job gives the
    // attempt its id, and the report exists before its delivery starts.
    const auto runID = database().runs().startRun(RunKind::digest, id, std::nullopt, std::nullopt);
    const auto jobs = database().runs().createDigestPaperJobs(runID, id, {paperID});
    database().runs().insertLLMAttempt(jobs.front().id, runID, id, paperID, LLMAttemptPhase::analyze,
                                       AnalysisInputMode::abstract, std::nullopt, "p", "m", 0, std::nullopt,
                                       0);
    const auto report = database().reports().createReport(builtReport({paperID}), id);
    database().reports().startDelivery(report.id, OutputKind::pdf);
    // From here rows are inserted directly, so that these tables also hold something tied to the
    // workflow and the paper when the deletion runs.
    insertRow("zotero_saves", {{"workflow_id", id},
                               {"paper_id", paperID},
                               {"target_tree_view_id", "L1"},
                               {"status", "success"},
                               {"updated_at", nowText()}});
    insertRow("zotero_library_syncs", {{"workflow_id", id},
                                       {"paper_id", paperID},
                                       {"library_type", "user"},
                                       {"library_id", 1},
                                       {"status", "success"},
                                       {"updated_at", nowText()}});
    insertRow("workflow_tracking_topics", {{"account_id", "a"}, {"topic_id", "t"}, {"workflow_id", id}});
    insertRow("tracking_library_receipts", {{"account_id", "a"},
                                            {"entry_id", 1},
                                            {"topic_id", "t"},
                                            {"workflow_id", id},
                                            {"paper_id", paperID},
                                            {"run_id", "r"},
                                            {"judgment_json", "{}"},
                                            {"imported_at", nowText()}});

    // Has to come before the delete, because the counts and paths are read from rows that the
    // delete removes.
    const auto plan = database().workflows().workflowDeletionPlan(id);
    EXPECT_EQ(plan.preview.journalSourceCount, 1);
    EXPECT_EQ(plan.preview.paperCount, 2);
    EXPECT_EQ(plan.preview.reportCount, 1);
    EXPECT_EQ(plan.preview.runCount, 1);
    EXPECT_EQ(plan.preview.zoteroSaveCount, 1);
    EXPECT_EQ(plan.preview.zoteroSyncCount, 1);
    // Two papers have a cached path, but only the one inside the workflow's own folder is listed.
    EXPECT_EQ(plan.cachedPDFPaths, std::vector<std::string>{ownFile.string()});

    database().workflows().deleteWorkflow(id);
    // Everything added since the first dump is gone, and the default workflow's rows are as they
    // were.
    EXPECT_EQ(rows(), before);

    // A plan whose paths were tampered with still deletes nothing outside.
    auto tampered = plan;
    // Adds a file outside the cache, a file of another workflow, and the cache folder itself.
    // Removal checks each path again instead of relying on the plan: of the four paths it deletes
    // one and returns 1.
    tampered.cachedPDFPaths.push_back(outsideFile.string());
    tampered.cachedPDFPaths.push_back(keptFile.string());
    tampered.cachedPDFPaths.push_back(paths().paperPDFCacheDirectory.string());
    EXPECT_EQ(database().workflows().removeCachedPDFFiles(tampered), 1);
    // The file is gone only now, after the separate removal call.
    EXPECT_FALSE(fs::exists(ownFile));
    EXPECT_TRUE(fs::exists(outsideFile));
    EXPECT_TRUE(fs::exists(keptFile));
    EXPECT_TRUE(fs::exists(paths().paperPDFCacheDirectory));
}

} // namespace
} // namespace vellicor
