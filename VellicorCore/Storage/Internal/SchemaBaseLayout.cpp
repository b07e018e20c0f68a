/*
 * Holds the SQL of the base tables and indexes as two lists of named statements and runs them on a
 * database connection. createCurrentSchema walks both lists, while createTable and createIndex run
 * one statement found by its name, and an unknown name throws before any SQL is executed. Tables
 * come before indexes, because an index needs its table and columns to exist. IF NOT EXISTS leaves
 * an existing table as it is, so the real columns are read before the two indexes that depend on
 * them are made. No transaction is opened here, so grouping the statements is up to the caller.
 */
#include "Storage/Internal/SchemaBaseLayout.h"

#include "Storage/Internal/SchemaIntrospection.h"
#include "Storage/SQLiteDatabase.h"

#include <array>
#include <span>
#include <stdexcept>
#include <string>

namespace vellicor {

namespace {

// Pairs a schema object with the statement that creates it. Both members point to string literals,
// which live as long as the program, so the lists can be constexpr and the pointers can be handed
// out freely.
struct SchemaStatement {
    // The lookup key. It must equal the object name inside sql, and nothing checks that: with a
    // wrong pair, createTable would create some other table without complaint. createCurrentSchema
    // also compares two index names with literals, so renaming either of those means changing both
    // places.
    const char* name;
    // A single CREATE ... IF NOT EXISTS statement. SQLite looks only at the name, not at the
    // columns, so a column added to this text reaches new files alone. A file that already has the
    // table keeps its old columns until a migration alters it.
    const char* sql;
};

// The base layout, in creation order. Every statement is idempotent, so the
// whole list runs at every opening before the numbered migrations.
constexpr std::array<SchemaStatement, 25> tableStatements = {{
    {"settings", R"(CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL,
    updated_at TEXT NOT NULL
);)"},
    {"workflows", R"(CREATE TABLE IF NOT EXISTS workflows (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    research_profile TEXT NOT NULL,
    research_topics_json TEXT NOT NULL,
    report_structure_json TEXT NOT NULL,
    full_text_analysis_enabled INTEGER NOT NULL DEFAULT 0,
    full_text_report_structure_json TEXT NOT NULL,
    fetch_schedule TEXT NOT NULL,
    digest_schedule TEXT NOT NULL,
    batch_size INTEGER NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);)"},
    {"journal_sources", R"(CREATE TABLE IF NOT EXISTS journal_sources (
    id TEXT PRIMARY KEY,
    workflow_id TEXT NOT NULL,
    issn TEXT NOT NULL,
    journal_title TEXT,
    source_kind TEXT NOT NULL DEFAULT 'manual',
    source_index TEXT,
    selected_category TEXT,
    identifier_kind TEXT NOT NULL DEFAULT 'issn',
    eissn TEXT,
    topic_id TEXT,
    topic_name TEXT,
    topic_domain_id TEXT,
    topic_domain_name TEXT,
    topic_field_id TEXT,
    topic_field_name TEXT,
    topic_subfield_id TEXT,
    topic_subfield_name TEXT,
    latest_within_days INTEGER,
    classic_min_citations INTEGER,
    keyword_subscription_json TEXT,
    allowed_journal_indices_json TEXT,
    enabled INTEGER NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    UNIQUE(workflow_id, issn),
    FOREIGN KEY(workflow_id) REFERENCES workflows(id) ON DELETE CASCADE
);)"},
    {"llm_profiles", R"(CREATE TABLE IF NOT EXISTS llm_profiles (
    id TEXT PRIMARY KEY,
    workflow_id TEXT NOT NULL,
    priority INTEGER NOT NULL DEFAULT 0,
    purpose TEXT NOT NULL DEFAULT 'abstract_analysis',
    provider TEXT NOT NULL,
    model TEXT NOT NULL,
    base_url TEXT,
    api_key_ref TEXT NOT NULL,
    temperature REAL NOT NULL,
    max_tokens INTEGER NOT NULL,
    enabled INTEGER NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    FOREIGN KEY(workflow_id) REFERENCES workflows(id) ON DELETE CASCADE
);)"},
    {"output_configs", R"(CREATE TABLE IF NOT EXISTS output_configs (
    id TEXT PRIMARY KEY,
    workflow_id TEXT NOT NULL,
    kind TEXT NOT NULL,
    enabled INTEGER NOT NULL,
    config_json TEXT NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    UNIQUE(workflow_id, kind),
    FOREIGN KEY(workflow_id) REFERENCES workflows(id) ON DELETE CASCADE
);)"},
    {"papers", R"(CREATE TABLE IF NOT EXISTS papers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    workflow_id TEXT NOT NULL,
    openalex_id TEXT NOT NULL,
    issn TEXT NOT NULL,
    journal TEXT,
    title TEXT NOT NULL,
    authors TEXT,
    abstract TEXT NOT NULL,
    url TEXT NOT NULL,
    doi TEXT,
    publication_date TEXT,
    publication_year INTEGER,
    volume TEXT,
    issue TEXT,
    first_page TEXT,
    last_page TEXT,
    source_pdf_url TEXT,
    source_landing_url TEXT,
    cached_pdf_path TEXT,
    cached_pdf_file_name TEXT,
    cached_pdf_byte_size INTEGER,
    cached_pdf_downloaded_at TEXT,
    full_text_status TEXT NOT NULL DEFAULT 'unchecked',
    full_text_checked_at TEXT,
    full_text_error TEXT,
    full_text_page_count INTEGER,
    first_seen_at TEXT NOT NULL,
    last_seen_at TEXT NOT NULL,
    state TEXT NOT NULL,
    pushed_at TEXT,
    last_error TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    UNIQUE(workflow_id, openalex_id),
    FOREIGN KEY(workflow_id) REFERENCES workflows(id) ON DELETE CASCADE
);)"},
    {"reports", R"(CREATE TABLE IF NOT EXISTS reports (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    workflow_id TEXT NOT NULL,
    report_date TEXT NOT NULL,
    title TEXT NOT NULL,
    markdown TEXT NOT NULL,
    html TEXT NOT NULL,
    report_structure_json TEXT NOT NULL,
    pdf_path TEXT,
    created_at TEXT NOT NULL,
    FOREIGN KEY(workflow_id) REFERENCES workflows(id) ON DELETE CASCADE
);)"},
    {"unpaywall_daily_usage", R"(CREATE TABLE IF NOT EXISTS unpaywall_daily_usage (
    day_key TEXT PRIMARY KEY,
    lookup_count INTEGER NOT NULL,
    updated_at TEXT NOT NULL
);)"},
    {"pdf_host_daily_state", R"(CREATE TABLE IF NOT EXISTS pdf_host_daily_state (
    day_key TEXT NOT NULL,
    host TEXT NOT NULL,
    total_attempt_count INTEGER NOT NULL DEFAULT 0,
    manual_attempt_count INTEGER NOT NULL DEFAULT 0,
    is_high_risk INTEGER NOT NULL DEFAULT 0,
    retry_after_until TEXT,
    updated_at TEXT NOT NULL,
    PRIMARY KEY(day_key, host)
);)"},
    {"report_entries", R"(CREATE TABLE IF NOT EXISTS report_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    report_id INTEGER NOT NULL,
    paper_id INTEGER NOT NULL,
    position INTEGER NOT NULL,
    paper_title TEXT,
    journal TEXT,
    authors TEXT,
    publication_date TEXT,
    url TEXT,
    doi TEXT,
    analysis_source TEXT NOT NULL DEFAULT 'abstract',
    entry_modules_json TEXT NOT NULL DEFAULT '[]',
    original_abstract TEXT NOT NULL,
    short_hook TEXT NOT NULL,
    apa_citation TEXT NOT NULL,
    abstract_translation TEXT NOT NULL,
    plain_explanation TEXT NOT NULL,
    research_question TEXT NOT NULL DEFAULT '',
    method_and_evidence TEXT NOT NULL DEFAULT '',
    key_findings TEXT NOT NULL DEFAULT '',
    contribution TEXT NOT NULL DEFAULT '',
    detailed_argument TEXT NOT NULL DEFAULT '',
    limitations TEXT NOT NULL DEFAULT '',
    relevance_status TEXT NOT NULL,
    relevance_text TEXT NOT NULL,
    FOREIGN KEY(report_id) REFERENCES reports(id) ON DELETE CASCADE,
    FOREIGN KEY(paper_id) REFERENCES papers(id) ON DELETE CASCADE
);)"},
    {"runs", R"(CREATE TABLE IF NOT EXISTS runs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    workflow_id TEXT NOT NULL,
    kind TEXT NOT NULL,
    started_at TEXT NOT NULL,
    finished_at TEXT,
    status TEXT NOT NULL,
    report_id INTEGER,
    llm_provider TEXT,
    llm_model TEXT,
    llm_base_url TEXT,
    stats_json TEXT,
    error_message TEXT,
    FOREIGN KEY(workflow_id) REFERENCES workflows(id) ON DELETE CASCADE
);)"},
    {"digest_paper_jobs", R"(CREATE TABLE IF NOT EXISTS digest_paper_jobs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    run_id INTEGER NOT NULL,
    workflow_id TEXT NOT NULL,
    paper_id INTEGER NOT NULL,
    position INTEGER NOT NULL,
    status TEXT NOT NULL,
    result_json TEXT,
    final_provider TEXT,
    final_model TEXT,
    final_analysis_source TEXT,
    fallback_used INTEGER NOT NULL DEFAULT 0,
    last_error TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    UNIQUE(run_id, paper_id),
    FOREIGN KEY(run_id) REFERENCES runs(id) ON DELETE CASCADE,
    FOREIGN KEY(workflow_id) REFERENCES workflows(id) ON DELETE CASCADE,
    FOREIGN KEY(paper_id) REFERENCES papers(id) ON DELETE CASCADE
);)"},
    {"llm_attempts", R"(CREATE TABLE IF NOT EXISTS llm_attempts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    job_id INTEGER NOT NULL,
    run_id INTEGER NOT NULL,
    workflow_id TEXT NOT NULL,
    paper_id INTEGER NOT NULL,
    phase TEXT NOT NULL,
    input_mode TEXT NOT NULL DEFAULT 'abstract',
    profile_id TEXT,
    provider TEXT NOT NULL,
    model TEXT NOT NULL,
    attempt_index INTEGER NOT NULL,
    scheduled_at TEXT,
    started_at TEXT,
    finished_at TEXT,
    dispatch_wait_ms INTEGER NOT NULL DEFAULT 0,
    status TEXT NOT NULL,
    http_status INTEGER,
    error_kind TEXT,
    retryable INTEGER NOT NULL DEFAULT 0,
    latency_ms INTEGER,
    usage_json TEXT,
    sanitized_excerpt TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    FOREIGN KEY(job_id) REFERENCES digest_paper_jobs(id) ON DELETE CASCADE,
    FOREIGN KEY(run_id) REFERENCES runs(id) ON DELETE CASCADE,
    FOREIGN KEY(workflow_id) REFERENCES workflows(id) ON DELETE CASCADE,
    FOREIGN KEY(paper_id) REFERENCES papers(id) ON DELETE CASCADE
);)"},
    {"deliveries", R"(CREATE TABLE IF NOT EXISTS deliveries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    report_id INTEGER NOT NULL,
    output_kind TEXT NOT NULL,
    started_at TEXT NOT NULL,
    finished_at TEXT,
    status TEXT NOT NULL,
    detail_json TEXT,
    error_message TEXT,
    FOREIGN KEY(report_id) REFERENCES reports(id) ON DELETE CASCADE
);)"},
    {"schema_migrations", R"(CREATE TABLE IF NOT EXISTS schema_migrations (
    version INTEGER PRIMARY KEY,
    applied_at TEXT NOT NULL
);)"},
    {"shared_credentials", R"(CREATE TABLE IF NOT EXISTS shared_credentials (
    kind TEXT PRIMARY KEY,
    keychain_account TEXT NOT NULL,
    updated_at TEXT NOT NULL
);)"},
    {"workflow_view_preferences", R"(CREATE TABLE IF NOT EXISTS workflow_view_preferences (
    workflow_id TEXT PRIMARY KEY,
    visible_paper_columns_json TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    FOREIGN KEY(workflow_id) REFERENCES workflows(id) ON DELETE CASCADE
);)"},
    {"workflow_zotero_settings", R"(CREATE TABLE IF NOT EXISTS workflow_zotero_settings (
    workflow_id TEXT PRIMARY KEY,
    enabled INTEGER NOT NULL,
    target_tree_view_id TEXT NOT NULL,
    target_name TEXT NOT NULL,
    library_name TEXT NOT NULL,
    sync_enabled INTEGER NOT NULL DEFAULT 0,
    sync_library_id INTEGER,
    sync_library_type TEXT,
    sync_library_name TEXT NOT NULL DEFAULT '',
    sync_collection_key TEXT,
    sync_collection_path TEXT NOT NULL DEFAULT '',
    updated_at TEXT NOT NULL,
    FOREIGN KEY(workflow_id) REFERENCES workflows(id) ON DELETE CASCADE
);)"},
    {"zotero_saves", R"(CREATE TABLE IF NOT EXISTS zotero_saves (
    workflow_id TEXT NOT NULL,
    paper_id INTEGER NOT NULL,
    target_tree_view_id TEXT NOT NULL,
    status TEXT NOT NULL,
    saved_at TEXT,
    updated_at TEXT NOT NULL,
    last_error TEXT,
    last_session_id TEXT,
    PRIMARY KEY (workflow_id, paper_id),
    FOREIGN KEY(workflow_id) REFERENCES workflows(id) ON DELETE CASCADE,
    FOREIGN KEY(paper_id) REFERENCES papers(id) ON DELETE CASCADE
);)"},
    {"zotero_library_syncs", R"(CREATE TABLE IF NOT EXISTS zotero_library_syncs (
    workflow_id TEXT NOT NULL,
    paper_id INTEGER NOT NULL,
    library_type TEXT NOT NULL,
    library_id INTEGER NOT NULL,
    collection_key TEXT NOT NULL DEFAULT '',
    remote_item_key TEXT,
    remote_attachment_key TEXT,
    remote_note_key TEXT,
    report_note_hash TEXT,
    report_note_synced_at TEXT,
    attachment_synced_at TEXT,
    status TEXT NOT NULL,
    synced_at TEXT,
    updated_at TEXT NOT NULL,
    last_error TEXT,
    PRIMARY KEY (workflow_id, paper_id, library_type, library_id),
    FOREIGN KEY(workflow_id) REFERENCES workflows(id) ON DELETE CASCADE,
    FOREIGN KEY(paper_id) REFERENCES papers(id) ON DELETE CASCADE
);)"},
    {"journal_catalog_entries", R"(CREATE TABLE IF NOT EXISTS journal_catalog_entries (
    id TEXT PRIMARY KEY,
    journal_index TEXT NOT NULL,
    title TEXT NOT NULL,
    search_title TEXT NOT NULL,
    issn TEXT,
    eissn TEXT,
    publisher_name TEXT,
    languages TEXT,
    primary_identifier TEXT NOT NULL,
    primary_identifier_kind TEXT NOT NULL
);)"},
    {"journal_catalog_entry_categories", R"(CREATE TABLE IF NOT EXISTS journal_catalog_entry_categories (
    entry_id TEXT NOT NULL,
    category TEXT NOT NULL,
    position INTEGER NOT NULL,
    PRIMARY KEY (entry_id, category),
    FOREIGN KEY(entry_id) REFERENCES journal_catalog_entries(id) ON DELETE CASCADE
);)"},
    {"journal_catalog_import_state", R"(CREATE TABLE IF NOT EXISTS journal_catalog_import_state (
    id INTEGER PRIMARY KEY CHECK(id = 1),
    fingerprint TEXT NOT NULL,
    row_count INTEGER NOT NULL,
    imported_at TEXT NOT NULL
);)"},
    {"topic_catalog_entries", R"(CREATE TABLE IF NOT EXISTS topic_catalog_entries (
    id TEXT PRIMARY KEY,
    domain_id TEXT NOT NULL,
    domain_name TEXT NOT NULL,
    field_id TEXT NOT NULL,
    field_name TEXT NOT NULL,
    subfield_id TEXT NOT NULL,
    subfield_name TEXT NOT NULL,
    topic_id TEXT NOT NULL,
    topic_name TEXT NOT NULL,
    topic_description TEXT,
    keywords TEXT NOT NULL,
    search_text TEXT NOT NULL,
    works_count INTEGER NOT NULL,
    cited_by_count INTEGER NOT NULL
);)"},
    {"topic_catalog_import_state", R"(CREATE TABLE IF NOT EXISTS topic_catalog_import_state (
    id INTEGER PRIMARY KEY CHECK(id = 1),
    fingerprint TEXT NOT NULL,
    row_count INTEGER NOT NULL,
    imported_at TEXT NOT NULL
);)"},
}};

// Indexes in creation order; none is unique. The Zotero sync target index
// has two forms (see ensureZoteroLibrarySyncIndexes) and is not listed here.
constexpr std::array<SchemaStatement, 19> indexStatements = {{
    {"idx_journal_sources_workflow",
     "CREATE INDEX IF NOT EXISTS idx_journal_sources_workflow ON journal_sources(workflow_id);"},
    {"idx_llm_profiles_workflow",
     "CREATE INDEX IF NOT EXISTS idx_llm_profiles_workflow ON llm_profiles(workflow_id);"},
    {"idx_llm_profiles_workflow_priority",
     "CREATE INDEX IF NOT EXISTS idx_llm_profiles_workflow_priority ON llm_profiles(workflow_id, priority);"},
    {"idx_output_configs_workflow",
     "CREATE INDEX IF NOT EXISTS idx_output_configs_workflow ON output_configs(workflow_id);"},
    {"idx_papers_workflow_state",
     "CREATE INDEX IF NOT EXISTS idx_papers_workflow_state ON papers(workflow_id, state);"},
    {"idx_reports_workflow_created",
     "CREATE INDEX IF NOT EXISTS idx_reports_workflow_created ON reports(workflow_id, created_at);"},
    {"idx_runs_workflow_kind",
     "CREATE INDEX IF NOT EXISTS idx_runs_workflow_kind ON runs(workflow_id, kind, started_at);"},
    {"idx_digest_paper_jobs_run_status", "CREATE INDEX IF NOT EXISTS idx_digest_paper_jobs_run_status ON "
                                         "digest_paper_jobs(run_id, status, position);"},
    {"idx_llm_attempts_job_attempt",
     "CREATE INDEX IF NOT EXISTS idx_llm_attempts_job_attempt ON llm_attempts(job_id, attempt_index);"},
    {"idx_llm_attempts_run_paper",
     "CREATE INDEX IF NOT EXISTS idx_llm_attempts_run_paper ON llm_attempts(run_id, paper_id);"},
    {"idx_zotero_saves_workflow_status",
     "CREATE INDEX IF NOT EXISTS idx_zotero_saves_workflow_status ON zotero_saves(workflow_id, status);"},
    {"idx_journal_catalog_entries_index_title",
     "CREATE INDEX IF NOT EXISTS idx_journal_catalog_entries_index_title ON "
     "journal_catalog_entries(journal_index, "
     "title);"},
    {"idx_journal_catalog_entries_primary_identifier",
     "CREATE INDEX IF NOT EXISTS idx_journal_catalog_entries_primary_identifier ON "
     "journal_catalog_entries(primary_identifier);"},
    {"idx_journal_catalog_entry_categories_category",
     "CREATE INDEX IF NOT EXISTS idx_journal_catalog_entry_categories_category ON "
     "journal_catalog_entry_categories(category);"},
    {"idx_topic_catalog_entries_domain_field_subfield",
     "CREATE INDEX IF NOT EXISTS idx_topic_catalog_entries_domain_field_subfield ON "
     "topic_catalog_entries(domain_name, field_name, subfield_name);"},
    {"idx_topic_catalog_entries_topic_name",
     "CREATE INDEX IF NOT EXISTS idx_topic_catalog_entries_topic_name ON topic_catalog_entries(topic_name);"},
    {"idx_topic_catalog_entries_works_count",
     "CREATE INDEX IF NOT EXISTS idx_topic_catalog_entries_works_count ON topic_catalog_entries(works_count "
     "DESC, "
     "topic_name ASC);"},
    {"idx_pdf_host_daily_state_host_day",
     "CREATE INDEX IF NOT EXISTS idx_pdf_host_daily_state_host_day ON pdf_host_daily_state(host, day_key);"},
    {"idx_pdf_host_daily_state_risk_day", "CREATE INDEX IF NOT EXISTS idx_pdf_host_daily_state_risk_day ON "
                                          "pdf_host_daily_state(day_key, is_high_risk);"},
}};

// Scans the list from the start and returns the literal itself, so the result stays valid after
// the call. Taking a span lets one function serve both lists, although their arrays have different
// sizes and therefore different types.
const char* findStatement(std::span<const SchemaStatement> statements, std::string_view name) {
    for (const auto& statement : statements) {
        // Because name is a string_view, this compares characters. Between two const char* the
        // same operator would compare addresses, so the parameter's type matters here.
        if (statement.name == name) {
            return statement.sql;
        }
    }
    // A wrong name is a mistake in the calling code and not a failure of the database, hence
    // logic_error and not the database error. The view is turned into a string because it is
    // joined to the message.
    throw std::logic_error("unknown schema object " + std::string(name));
}

} // namespace

// Creates one table by its name, without its indexes; those need createIndex. The tables it refers
// to may come later, since SQLite does not require a foreign key's parent to exist when the child
// is created, only when rows are written with enforcement on.
void DatabaseSchema::createTable(SQLiteDatabase& database, std::string_view table) {
    // The lookup finishes before execute is called, so an unknown name leaves the database
    // untouched.
    database.execute(findStatement(tableStatements, table));
}

// Creates one index from the list. Its table and every column it names must already exist, or
// SQLite rejects the statement. The Zotero sync index and the indexes of migrateQueryIndexes are
// not in the list, so asking for one of them here throws logic_error.
void DatabaseSchema::createIndex(SQLiteDatabase& database, std::string_view index) {
    database.execute(findStatement(indexStatements, index));
}

// Can be repeated: on a file that already has every object, the CREATE statements change nothing.
// If a statement throws halfway and the caller holds no transaction, the objects made so far
// remain, and the next call passes over them and carries on.
void DatabaseSchema::createCurrentSchema(SQLiteDatabase& database) {
    // The whole table list is run before any index, so the index loop can count on each table
    // being there, even in an empty file.
    for (const auto& table : tableStatements) {
        database.execute(table.sql);
    }
    // Read after the table loop, so llm_profiles is sure to exist. In a new file the set holds the
    // columns of the statement above; in an existing file it holds what the table really has,
    // perhaps without priority. One read is enough, since creating indexes does not change
    // columns.
    const auto profileColumns = existingColumnNames("llm_profiles", database);
    // Apart from the priority index, each entry is run without looking at the columns. An index
    // added to the list on a column that an existing table may lack needs a test of its own, or
    // opening such a file would fail in this loop.
    for (const auto& index : indexStatements) {
        // Wrapping the literal in a string_view makes this a comparison of text, not of pointers.
        // Without the skip, CREATE INDEX would name a column that is not there, SQLite would
        // reject it, and the indexes after it would not be made.
        if (index.name == std::string_view("idx_llm_profiles_workflow_priority") &&
            !profileColumns.contains("priority")) {
            // A file from before model priorities gets this index from its migration.
            continue;
        }
        database.execute(index.sql);
        // This entry marks the point in the creation order where the Zotero sync index belongs. If
        // it is renamed or taken out of the list, this method no longer creates the sync index at
        // all.
        if (index.name == std::string_view("idx_zotero_saves_workflow_status")) {
            // The table loop has already made zotero_library_syncs, so on this path the early
            // return for an absent table is not taken and one of the two forms is put in place.
            ensureZoteroLibrarySyncIndexes(database);
        }
    }
}

// Leaves the table with the one form of the target index that fits its columns, and can be run
// again at any time. For example, a table without collection_key gets the four-column form; once
// the column has been added, the next call drops that form and creates the five-column one.
void DatabaseSchema::ensureZoteroLibrarySyncIndexes(SQLiteDatabase& database) {
    const auto columns = existingColumnNames("zotero_library_syncs", database);
    // A SQLite table has at least one column, so an empty set means there is no such table.
    // Returning here lets the method be called before the table exists, when CREATE INDEX would be
    // an error.
    if (columns.empty()) {
        return;
    }
    // The choice rests on the table's real columns and not on a recorded version number, so it
    // holds whether the column came with CREATE TABLE or was added afterwards.
    if (columns.contains("collection_key")) {
        // The two forms have different names, so creating one does not replace the other. Without
        // this drop a changed table would keep both, and each write would have to maintain the
        // extra one. IF EXISTS makes it do nothing on later runs.
        database.execute("DROP INDEX IF EXISTS idx_zotero_library_syncs_workflow_target_status;");
        // collection_key stands before status, so a search that fixes the workflow, the library
        // and the collection narrows down to that collection's rows first and then by status. A
        // search without the collection can still use the first three columns.
        database.execute(
            "CREATE INDEX IF NOT EXISTS idx_zotero_library_syncs_workflow_target_collection_status ON "
            "zotero_library_syncs(workflow_id, library_type, library_id, collection_key, status);");
    } else {
        // The mirror of the other branch: it removes the form that names collection_key, so that
        // just one form remains here as well. When that index is not there, the statement has no
        // effect.
        database.execute("DROP INDEX IF EXISTS idx_zotero_library_syncs_workflow_target_collection_status;");
        // The same index without collection_key, which this table lacks; naming it would make
        // SQLite reject the statement. Status follows directly after the library, so here it
        // narrows the search as the fourth column.
        database.execute("CREATE INDEX IF NOT EXISTS idx_zotero_library_syncs_workflow_target_status ON "
                         "zotero_library_syncs(workflow_id, library_type, library_id, status);");
    }
}

} // namespace vellicor
