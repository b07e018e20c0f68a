// Numbered migrations that only add tables, columns and indexes, or back-fill
// columns with SQL. Each is safe to repeat: columns are added only when
// missing and objects are created with IF NOT EXISTS.
#include "Storage/Internal/ColumnMigrations.h"

#include "Storage/Internal/SchemaBaseLayout.h"
#include "Storage/Internal/SchemaIntrospection.h"
#include "Storage/Internal/SchemaMigrations.h"
#include "Storage/SQLiteDatabase.h"

namespace vellicor {

// SQLite accepts a new NOT NULL column only with a non-null default. Existing sources therefore
// become 'manual' with identifier kind 'issn', and the other new columns stay null.
void DatabaseSchema::migrateJournalCatalog(SQLiteDatabase& database) {
    addMissingColumns(database, "journal_sources",
                      {"journal_title TEXT", "source_kind TEXT NOT NULL DEFAULT 'manual'",
                       "source_index TEXT", "selected_category TEXT",
                       "identifier_kind TEXT NOT NULL DEFAULT 'issn'", "eissn TEXT"});
    // Tables come before their indexes, since an index cannot be created on a missing table.
    createTable(database, "journal_catalog_entries");
    createTable(database, "journal_catalog_entry_categories");
    createTable(database, "journal_catalog_import_state");
    createIndex(database, "idx_journal_catalog_entries_index_title");
    createIndex(database, "idx_journal_catalog_entries_primary_identifier");
    createIndex(database, "idx_journal_catalog_entry_categories_category");
}

// Gives each report entry its own copy of the paper's display fields, so that the entry can be
// shown from its own row.
void DatabaseSchema::migrateReportEntryPresentation(SQLiteDatabase& database) {
    addMissingColumns(database, "report_entries",
                      {"paper_title TEXT", "journal TEXT", "authors TEXT", "publication_date TEXT",
                       "url TEXT", "doi TEXT"});
    // COALESCE keeps a value the entry already has and fills only nulls, so a repeat does not
    // overwrite earlier copies. If the paper no longer exists, the subquery yields null and the
    // field stays null. Entries whose paper_id is not positive are left alone.
    database.execute(R"(UPDATE report_entries SET
    paper_title = COALESCE(paper_title, (SELECT title FROM papers WHERE papers.id = report_entries.paper_id)),
    journal = COALESCE(journal, (SELECT journal FROM papers WHERE papers.id = report_entries.paper_id)),
    authors = COALESCE(authors, (SELECT authors FROM papers WHERE papers.id = report_entries.paper_id)),
    publication_date = COALESCE(publication_date, (SELECT publication_date FROM papers WHERE papers.id = report_entries.paper_id)),
    url = COALESCE(url, (SELECT url FROM papers WHERE papers.id = report_entries.paper_id)),
    doi = COALESCE(doi, (SELECT doi FROM papers WHERE papers.id = report_entries.paper_id))
WHERE paper_id > 0;)");
}

// These columns have no default, so runs recorded before them keep null.
void DatabaseSchema::migrateRunLLMAudit(SQLiteDatabase& database) {
    addMissingColumns(database, "runs", {"llm_provider TEXT", "llm_model TEXT", "llm_base_url TEXT"});
}

void DatabaseSchema::migrateLLMDispatchRefactor(SQLiteDatabase& database) {
    // Existing profiles all receive priority 0 and therefore tie until something sets them apart.
    addMissingColumns(database, "llm_profiles", {"priority INTEGER NOT NULL DEFAULT 0"});
    addMissingColumns(database, "runs", {"report_id INTEGER"});
    // The new columns above and these tables must exist before the indexes below are created.
    createTable(database, "digest_paper_jobs");
    createTable(database, "llm_attempts");
    createIndex(database, "idx_llm_profiles_workflow_priority");
    createIndex(database, "idx_digest_paper_jobs_run_status");
    createIndex(database, "idx_llm_attempts_job_attempt");
    createIndex(database, "idx_llm_attempts_run_paper");
}

void DatabaseSchema::migrateFullTextEnhancement(SQLiteDatabase& database) {
    addMissingColumns(database, "llm_profiles", {"purpose TEXT NOT NULL DEFAULT 'abstract_analysis'"});
    addMissingColumns(database, "papers",
                      {"source_pdf_url TEXT", "cached_pdf_path TEXT",
                       "full_text_status TEXT NOT NULL DEFAULT 'unchecked'", "full_text_checked_at TEXT",
                       "full_text_error TEXT", "full_text_page_count INTEGER"});
    // Existing entries and attempts are labelled 'abstract' by the defaults. final_analysis_source
    // has no default, so null there means no source was recorded.
    addMissingColumns(database, "report_entries", {"analysis_source TEXT NOT NULL DEFAULT 'abstract'"});
    addMissingColumns(database, "digest_paper_jobs", {"final_analysis_source TEXT"});
    addMissingColumns(database, "llm_attempts", {"input_mode TEXT NOT NULL DEFAULT 'abstract'"});
    // The four updates share one rule: null, empty or blank text becomes the default, and other
    // values are kept with outer spaces trimmed. So '  ' turns into 'abstract_analysis'. Running
    // them again gives the same result.
    database.execute(
        "UPDATE llm_profiles SET purpose = COALESCE(NULLIF(TRIM(purpose), ''), 'abstract_analysis');");
    database.execute(
        "UPDATE papers SET full_text_status = COALESCE(NULLIF(TRIM(full_text_status), ''), 'unchecked');");
    database.execute("UPDATE report_entries SET analysis_source = COALESCE(NULLIF(TRIM(analysis_source), "
                     "''), 'abstract');");
    // Fails if llm_attempts does not exist; migrateLLMDispatchRefactor creates that table.
    database.execute(
        "UPDATE llm_attempts SET input_mode = COALESCE(NULLIF(TRIM(input_mode), ''), 'abstract');");
}

// All the topic columns are nullable, so existing sources stay valid with nulls in them.
void DatabaseSchema::migrateTopicSubscriptions(SQLiteDatabase& database) {
    addMissingColumns(database, "journal_sources",
                      {"topic_id TEXT", "topic_name TEXT", "topic_domain_id TEXT", "topic_domain_name TEXT",
                       "topic_field_id TEXT", "topic_field_name TEXT", "topic_subfield_id TEXT",
                       "topic_subfield_name TEXT", "latest_within_days INTEGER",
                       "classic_min_citations INTEGER"});
    createTable(database, "topic_catalog_entries");
    createTable(database, "topic_catalog_import_state");
    createIndex(database, "idx_topic_catalog_entries_domain_field_subfield");
    createIndex(database, "idx_topic_catalog_entries_topic_name");
    createIndex(database, "idx_topic_catalog_entries_works_count");
}

// migrateThemeSubscriptionEnhancements adds allowed_journal_indices_json as well. Whichever runs
// second finds the column present and skips it.
void DatabaseSchema::migrateKeywordSubscriptions(SQLiteDatabase& database) {
    addMissingColumns(database, "journal_sources",
                      {"keyword_subscription_json TEXT", "allowed_journal_indices_json TEXT"});
}

// The default of 0 leaves sync switched off for existing settings.
void DatabaseSchema::migrateZoteroWebSync(SQLiteDatabase& database) {
    addMissingColumns(database, "workflow_zotero_settings",
                      {"sync_enabled INTEGER NOT NULL DEFAULT 0", "sync_library_id INTEGER",
                       "sync_library_type TEXT", "sync_library_name TEXT NOT NULL DEFAULT ''"});
    createTable(database, "zotero_library_syncs");
    ensureZoteroLibrarySyncIndexes(database);
}

// Existing sync rows get an empty collection key instead of null. The column is added before the
// indexes are ensured, so an index that uses it can be built.
void DatabaseSchema::migrateZoteroCollectionTargets(SQLiteDatabase& database) {
    addMissingColumns(database, "workflow_zotero_settings",
                      {"sync_collection_key TEXT", "sync_collection_path TEXT NOT NULL DEFAULT ''"});
    addMissingColumns(database, "zotero_library_syncs", {"collection_key TEXT NOT NULL DEFAULT ''"});
    ensureZoteroLibrarySyncIndexes(database);
}

void DatabaseSchema::migrateThemeSubscriptionEnhancements(SQLiteDatabase& database) {
    addMissingColumns(database, "journal_sources", {"allowed_journal_indices_json TEXT"});
}

void DatabaseSchema::migratePaperBibliographicMetadata(SQLiteDatabase& database) {
    addMissingColumns(database, "papers", {"volume TEXT", "issue TEXT", "first_page TEXT", "last_page TEXT"});
}

// FullTextBudgetRepository writes to these tables with upserts on day_key and on (day_key, host).
// SQLite rejects such a conflict target without a matching unique or primary key, so their
// definitions must keep those keys.
void DatabaseSchema::migrateFullTextDownloadProtection(SQLiteDatabase& database) {
    createTable(database, "unpaywall_daily_usage");
    createTable(database, "pdf_host_daily_state");
    createIndex(database, "idx_pdf_host_daily_state_host_day");
    createIndex(database, "idx_pdf_host_daily_state_risk_day");
}

void DatabaseSchema::migrateZoteroTwoPhaseSync(SQLiteDatabase& database) {
    // The names are read before anything is added, because the check further down needs to know
    // which columns existed at the start. An empty set is taken to mean that there is no table to
    // alter.
    const auto columns = existingColumnNames("zotero_library_syncs", database);
    if (columns.empty()) {
        return;
    }
    addMissingColumns(database, "zotero_library_syncs",
                      {"remote_note_key TEXT", "report_note_hash TEXT", "report_note_synced_at TEXT"});
    // The back-fill runs only when this call adds the column. On a repeat it would copy synced_at
    // over attachment times recorded since. A row with an attachment key and a sync time takes
    // that time; a row whose key is null or blank keeps null, meaning no attachment time is known.
    if (!columns.contains("attachment_synced_at")) {
        database.execute("ALTER TABLE zotero_library_syncs ADD COLUMN attachment_synced_at TEXT;");
        database.execute(R"(UPDATE zotero_library_syncs SET attachment_synced_at = synced_at
WHERE remote_attachment_key IS NOT NULL
AND TRIM(remote_attachment_key) != ''
AND synced_at IS NOT NULL
AND TRIM(synced_at) != '';)");
    }
}

// The primary key allows one receipt per account, entry and workflow, so the same entry can be
// imported into two workflows but not twice into one. With foreign keys enforced, deleting the
// workflow or the paper removes its receipts; topic_id and run_id are plain values without a
// reference.
void DatabaseSchema::migrateTrackingLibraryReceipts(SQLiteDatabase& database) {
    database.execute(R"(CREATE TABLE IF NOT EXISTS tracking_library_receipts (
    account_id TEXT NOT NULL,
    entry_id INTEGER NOT NULL,
    topic_id TEXT NOT NULL,
    workflow_id TEXT NOT NULL REFERENCES workflows(id) ON DELETE CASCADE,
    paper_id INTEGER NOT NULL REFERENCES papers(id) ON DELETE CASCADE,
    run_id TEXT NOT NULL,
    judgment_json TEXT NOT NULL,
    imported_at TEXT NOT NULL,
    PRIMARY KEY(account_id, entry_id, workflow_id)
);)");
    // Written after the table exists, so the version is not raised if creating it throws. The
    // other migrations above leave the version alone.
    setSchemaVersion(25, database);
}

} // namespace vellicor
