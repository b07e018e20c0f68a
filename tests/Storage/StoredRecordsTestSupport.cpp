/*
 * Gives storage tests a database with a workflow, plus helpers that put papers, reports and rows
 * into a known state. SetUp opens the application database and then a raw connection to the same
 * data, and reads the workflow id that later serves as the default. Papers are added through the
 * repository so that its insert rules apply, while states and other rows are written with plain
 * SQL. SetUp must have run before the helpers that touch the database.
 */
#include "StoredRecordsTestSupport.h"

#include "Domain/FetchSummary.h"
#include "Platform/Timestamp.h"
#include "Storage/PaperRepository.h"

#include <gtest/gtest.h>

namespace vellicor::test {

// Returns one text for each result row, with markers that keep NULL and an empty row apart from
// real text. Select a single column: rows are keyed by name, so with several the first entry need
// not be the first one in the SELECT list.
std::vector<std::string> column(SQLiteDatabase& database, const std::string& sql,
                                const SQLiteBindings& bindings) {
    std::vector<std::string> values;
    for (const auto& row : database.query(sql, bindings)) {
        values.push_back(row.empty() ? "<none>" : row.begin()->second.stringValue().value_or("<null>"));
    }
    return values;
}

void StoredRecordsTest::SetUp() {
    DatabaseTest::SetUp();
    // This has to come before the raw connection is queried, since opening the application
    // database creates the tables and the workflow row read below.
    m_database = openDatabase(m_clock.function());
    m_raw = rawConnection();
    m_workflowID = *text(*m_raw, "SELECT id FROM workflows;");
}

// Uses the clock given to the database and the storage format, so stored times can be compared as
// text.
std::string StoredRecordsTest::nowText() const {
    return formatTimestamp(m_clock.now());
}

// The texts are derived from the id, so W1 gives "Title W1" and "Journal of W1". The ISSN is the
// same for each paper and cannot tell them apart.
FetchedPaper StoredRecordsTest::work(const std::string& openAlexID, std::optional<std::string> doi,
                                     std::optional<std::string> publicationDate) {
    FetchedPaper paper;
    paper.openAlexID = openAlexID;
    paper.issn = "1234-5678";
    paper.citation.journal = "Journal of " + openAlexID;
    paper.citation.title = "Title " + openAlexID;
    paper.citation.authors = "Author " + openAlexID;
    paper.abstract = "Abstract " + openAlexID;
    paper.citation.url = "https://openalex.org/" + openAlexID;
    paper.citation.doi = std::move(doi);
    paper.citation.publicationDate = std::move(publicationDate);
    return paper;
}

// Returns the database id of the stored paper; an empty workflowID stands for the default
// workflow.
std::int64_t StoredRecordsTest::addPaper(const std::string& openAlexID, std::optional<std::string> doi,
                                         const std::string& workflowID) {
    const auto& workflow = workflowID.empty() ? m_workflowID : workflowID;
    m_database->papers().upsertFetchedPapers({work(openAlexID, std::move(doi))}, workflow, false);
    // count() serves here to read the integer id, not to count rows. The workflow is part of the
    // condition so that the same work in another workflow is not picked up.
    return count(*m_raw, "SELECT id FROM papers WHERE workflow_id = ? AND openalex_id = ?;",
                 {workflow, openAlexID});
}

// Bypasses the repository, so a test can combine any state with any push status. When pushed is
// false, an earlier push time is cleared to NULL.
void StoredRecordsTest::setPaperState(std::int64_t paperID, PaperState state, bool pushed) {
    m_raw->execute("UPDATE papers SET state = ?, pushed_at = ? WHERE id = ?;",
                   {enumText(state), pushed ? SQLiteValue(nowText()) : SQLiteValue(), paperID});
}

PaperState StoredRecordsTest::paperState(std::int64_t paperID) {
    const auto state = text(*m_raw, "SELECT state FROM papers WHERE id = ?;", {paperID});
    // If the text names no known state, value() throws and the test stops instead of going on with
    // a wrong state.
    return enumFromText<PaperState>(state.value_or("")).value();
}

// Builds the report in memory only, with one entry for each id in the given order, repeats
// included. Id 7 gives the title "Paper 7", while the analysis texts are the same for each entry.
BuiltReport StoredRecordsTest::builtReport(const std::vector<std::int64_t>& paperIDs) {
    BuiltReport report;
    report.reportDate = "2024-05-01";
    report.title = "每日文献报告";
    report.workflowName = "默认工作流";
    report.markdown = "# 每日文献报告";
    report.html = "<html></html>";
    report.reportStructure = ReportStructure::defaultStructure();
    for (const auto id : paperIDs) {
        BuiltReportEntry entry;
        entry.paperID = id;
        entry.citation.title = "Paper " + std::to_string(id);
        entry.citation.url = "https://example.org/" + std::to_string(id);
        entry.analysis.shortHook = "hook";
        entry.analysis.apaCitation = "citation";
        entry.analysis.abstractTranslation = "translation";
        entry.analysis.plainExplanation = "explanation";
        entry.analysis.relevanceText = "relevant because";
        report.entries.push_back(entry);
    }
    return report;
}

// Columns a and b give "(a, b) VALUES (?, ?)", with the bindings in the same order as the marks.
// Names go into the SQL as they are because only values can be bound. At least one pair is needed,
// since empty lists are not valid SQL in SQLite.
void StoredRecordsTest::insertRow(const std::string& table,
                                  const std::vector<std::pair<std::string, SQLiteValue>>& values) {
    std::string columns;
    std::string marks;
    SQLiteBindings bindings;
    for (const auto& [column, value] : values) {
        columns += (columns.empty() ? "" : ", ") + column;
        marks += marks.empty() ? "?" : ", ?";
        bindings.push_back(value);
    }
    m_raw->execute("INSERT INTO " + table + " (" + columns + ") VALUES (" + marks + ");", bindings);
}

} // namespace vellicor::test
