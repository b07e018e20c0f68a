#include "Storage/Internal/QueryIndexMigration.h"

#include "Storage/SQLiteDatabase.h"

namespace vellicor {

void DatabaseSchema::migrateQueryIndexes(SQLiteDatabase& database) {
    // A year of use makes the paper browser's and the dashboard's queries
    // slow, because a paper row is large (its abstract) and reading thousands
    // of them for one page costs tens of milliseconds under the lock the run
    // engine writes through.
    // - The paper browser's index follows its ORDER BY expression exactly, so
    //   a page is read in order instead of sorting the whole workflow, and it
    //   carries the state and the searched columns, so filters and search
    //   text are tested on the index and only the listed rows are read.
    // - The dashboard's failure queue reads by latest update, with state and
    //   delivery time on the index for the same reason.
    // - First sightings serve the recent-fetch filter and the seven-day trend;
    //   the full-text columns serve the browser's counters.
    // - Report entries, deliveries and runs by report serve the report reads,
    //   the paper detail and the delivered-report rule.
    // Only additions, each repeatable.
    static constexpr const char* statements[] = {
        "CREATE INDEX IF NOT EXISTS idx_papers_workflow_browser ON papers(workflow_id,\n"
        "    (CASE WHEN publication_date IS NULL THEN 1 ELSE 0 END),\n"
        "    publication_date DESC, created_at DESC, id DESC,\n"
        "    state, title, authors, journal, issn, doi, openalex_id);",
        "CREATE INDEX IF NOT EXISTS idx_papers_workflow_updated ON papers(workflow_id,\n"
        "    updated_at DESC, id DESC, state, pushed_at);",
        "CREATE INDEX IF NOT EXISTS idx_papers_workflow_first_seen ON papers(workflow_id, first_seen_at);",
        "CREATE INDEX IF NOT EXISTS idx_papers_workflow_full_text ON papers(workflow_id,\n"
        "    full_text_status, full_text_checked_at);",
        "CREATE INDEX IF NOT EXISTS idx_report_entries_report_position ON report_entries(report_id,\n"
        "    position);",
        "CREATE INDEX IF NOT EXISTS idx_report_entries_paper ON report_entries(paper_id);",
        "CREATE INDEX IF NOT EXISTS idx_deliveries_report_kind ON deliveries(report_id, output_kind, id);",
        "CREATE INDEX IF NOT EXISTS idx_runs_report_status ON runs(report_id, status);",
    };
    for (const char* statement : statements) {
        database.execute(statement);
    }
}

} // namespace vellicor
