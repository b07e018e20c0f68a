/*
 * Prepares a loaded model with one worker and fills its database for the browsing tests. The
 * helpers write straight to storage, behind the model's back, so a test has to reload before the
 * model shows what they wrote. Papers and reports go to the workflow that was selected when SetUp
 * ran, even if the selection changes later.
 */
#include "BrowseStateTestSupport.h"

#include "Domain/BuiltReport.h"
#include "Domain/DailyReport.h"
#include "Domain/FetchedPaper.h"
#include "Storage/AppDatabase.h"
#include "Storage/PaperRepository.h"
#include "Storage/ReportRepository.h"
#include "Storage/WorkflowRepository.h"

#include "StateSupport/AwaitTask.h"

#include <chrono>

#include <QThreadPool>

namespace vellicor::test {

void BrowseStateTest::SetUp() {
    m_model = makeModel();
    awaitTask(m_model->reload().reloadState());
    // Throws if the reload selected no workflow, which stops the test before it writes anything.
    m_workflowID = m_model->workflowStore().state().selectedWorkflowID.value();
    useOneWorker();
}

AppDatabase& BrowseStateTest::database() {
    return *m_model->services().database;
}

void BrowseStateTest::execute(const std::string& sql, const SQLiteBindings& bindings) {
    database().withConnection([&](SQLiteDatabase& connection) { connection.execute(sql, bindings); });
}

std::int64_t BrowseStateTest::addPaper(const std::string& title) {
    FetchedPaper paper;
    // The id comes from the title, so adding the same title twice names the same paper. The id is
    // also how the row is found again to return its database key.
    paper.openAlexID = "W-" + title;
    paper.citation.title = title;
    paper.issn = "1234-5678";
    database().papers().upsertFetchedPapers({paper}, m_workflowID, false);
    return database().papers().fetchPapers(m_workflowID, {paper.openAlexID}).front().id;
}

std::int64_t BrowseStateTest::addReport(const std::vector<std::int64_t>& paperIDs) {
    // Each report a minute after the one before: the history orders by time.
    m_clock.advance(std::chrono::minutes(1));
    BuiltReport report;
    report.reportDate = "2024-05-01";
    report.title = "每日文献报告";
    report.markdown = "# 每日文献报告";
    report.html = "<html></html>";
    for (const auto id : paperIDs) {
        BuiltReportEntry entry;
        entry.paperID = id;
        entry.citation.title = "Paper " + std::to_string(id);
        entry.citation.url = "https://example.org/" + std::to_string(id);
        entry.analysis.shortHook = "hook";
        report.entries.push_back(entry);
    }
    return database().reports().createReport(report, m_workflowID).id;
}

std::string BrowseStateTest::addWorkflow(const std::string& name) {
    return database().workflows().createWorkflow(name).id;
}

void BrowseStateTest::useOneWorker() {
    // The pool belongs to this model alone, so the limit does not reach other tests.
    m_model->context().environment().workers->setMaxThreadCount(1);
}

} // namespace vellicor::test
