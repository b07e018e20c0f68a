/*
 * Checks that single data migrations bring old or damaged rows into the current form and leave
 * sound rows as they are. A test spoils rows, drops a column or table, or deletes ledger rows
 * through a raw connection, calls one DatabaseSchema step directly and reads the columns back.
 * Some steps depend on whether a column already exists, so tests run them both ways. One test also
 * repeats the whole opening with an empty ledger.
 */
#include "DatabaseTestSupport.h"

#include "Domain/LLMProvider.h"
#include "Domain/ReportStructure.h"
#include "Domain/ResearchTopicRules.h"
#include "Storage/Internal/DatabaseSchema.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using test::DatabaseTest;

// Individual migrations run again on a current file whose rows were put back
// into the shapes older versions left behind.
class DataMigrationsTest : public DatabaseTest {
protected:
    // The first opening builds the full schema and creates a workflow. Its id is read without a
    // check, so every test depends on that row being there.
    void SetUp() override {
        { openDatabase(); }
        m_raw = rawConnection();
        m_workflowID = *text(*m_raw, "SELECT id FROM workflows;");
    }
    // Writes straight to the table, so padded or blank values get in unchanged. One time fills
    // both the creation and the update column, so "oldest" means the same by either of them.
    void addProfile(const char* id, const char* provider, const char* reference, const char* updatedAt,
                    const char* purpose = "abstract_analysis") {
        m_raw->execute(
            "INSERT INTO llm_profiles (id, workflow_id, purpose, provider, model, api_key_ref, temperature, "
            "max_tokens, enabled, created_at, updated_at) VALUES (?, ?, ?, ?, 'm', ?, 0.2, 100, 1, ?, ?);",
            {id, m_workflowID, purpose, provider, reference, updatedAt, updatedAt});
    }

    std::unique_ptr<SQLiteDatabase> m_raw;
    std::string m_workflowID;
};

TEST_F(DataMigrationsTest, SharedCredentialsComeFromTheOldestReferences) {
    // The newer reference goes in first, so picking the oldest cannot succeed by insertion order.
    addProfile("new", "deepseek", "account.new", "2024-03-01T00:00:00.000Z");
    addProfile("old", "deepseek", " account.old ", "2024-01-01T00:00:00.000Z");
    // A reference made only of blanks counts as none, so no OpenAI credential may result.
    addProfile("blank", "openai", "   ", "2024-01-01T00:00:00.000Z");
    m_raw->execute(
        "UPDATE output_configs SET config_json = ? WHERE kind = 'notion';",
        {R"({"databaseID":"","integrationTokenRef":"  notion.ref  ","targetName":"","targetType":"data_source"})"});
    // There before the migration runs, and it must come through unchanged. The insert names no
    // columns, so the values follow the table's column order.
    m_raw->execute(
        "INSERT INTO shared_credentials VALUES ('zotero_api_key', 'kept', '2024-01-01T00:00:00.000Z');");
    DatabaseSchema::migrateSharedCredentials(*m_raw);
    // Taken from the provider itself, so the test follows whatever credential kind belongs to it.
    const auto deepseekKind = LLMProvider{"deepseek"}.credentialKind().id();
    // Profile references keep their blanks; the Notion reference is trimmed.
    EXPECT_EQ(text(*m_raw, "SELECT keychain_account FROM shared_credentials WHERE kind = ?;", {deepseekKind}),
              " account.old ");
    EXPECT_EQ(text(*m_raw, "SELECT keychain_account FROM shared_credentials WHERE kind = 'notion_token';"),
              "notion.ref");
    EXPECT_EQ(count(*m_raw, "SELECT COUNT(*) FROM shared_credentials WHERE kind = 'openai_api_key';"), 0);
    EXPECT_EQ(text(*m_raw, "SELECT keychain_account FROM shared_credentials WHERE kind = 'zotero_api_key';"),
              "kept");
}

TEST_F(DataMigrationsTest, PurposesAndStatusesAreTrimmedOrDefaulted) {
    // Padding around a known purpose is trimmed away, while a purpose of blanks alone becomes
    // "abstract_analysis".
    addProfile("a", "openai", "r", "2024-01-01T00:00:00.000Z", " full_text_analysis ");
    addProfile("b", "openai", "r", "2024-01-01T00:00:00.000Z", "   ");
    DatabaseSchema::migrateFullTextEnhancement(*m_raw);
    EXPECT_EQ(text(*m_raw, "SELECT purpose FROM llm_profiles WHERE id = 'a';"), "full_text_analysis");
    EXPECT_EQ(text(*m_raw, "SELECT purpose FROM llm_profiles WHERE id = 'b';"), "abstract_analysis");
}

TEST_F(DataMigrationsTest, UnreadableTopicsAreDerivedFromTheProfile) {
    m_raw->execute(
        "UPDATE workflows SET research_profile = '因果推断；机器学习', research_topics_json = 'not json', "
        "report_structure_json = '{';");
    // The blank structure is the only value of this report that matters to the test; the short
    // texts merely fill the other columns.
    m_raw->execute(
        "INSERT INTO reports (workflow_id, report_date, title, markdown, html, report_structure_json, "
        "created_at) VALUES (?, 'd', 't', 'm', 'h', '   ', 'c');",
        {m_workflowID});
    DatabaseSchema::migrateReportConfiguration(*m_raw);
    // Built with the same rules the step should apply: the full-width semicolon splits the profile
    // into two topics.
    const auto topics = ResearchTopicRules::normalizeTopics(ResearchTopicRules::topics("因果推断；机器学习"));
    EXPECT_EQ(text(*m_raw, "SELECT research_topics_json FROM workflows;"), encodeJSON(topics));
    // The profile is written anew from the topics, joined by "、" in place of the semicolon.
    EXPECT_EQ(text(*m_raw, "SELECT research_profile FROM workflows;"), "因果推断、机器学习");
    EXPECT_EQ(text(*m_raw, "SELECT report_structure_json FROM workflows;"),
              encodeJSON(ReportStructure::defaultStructure()));
    // A stored report is repaired to the legacy structure, whereas a workflow gets the current
    // default. The two must not be swapped.
    EXPECT_EQ(text(*m_raw, "SELECT report_structure_json FROM reports;"),
              encodeJSON(ReportStructure::legacyDefault()));
}

TEST_F(DataMigrationsTest, ProfileRewriteRunAgainKeepsTheUsersWords) {
    // The step runs again when its ledger row was lost; rows whose topics read
    // were converted before (or written since) and belong to the user.
    const struct {
        // Names the case in a failure message, since all cases run in one loop over the same row.
        const char* name;
        const char* profile;
        const char* topics;
        const char* expectedProfile;
        const char* expectedTopics;
    } cases[] = {
        {"topics and a longer profile", "我关心因果推断在教育政策评估中的应用", R"(["因果推断"])",
         "我关心因果推断在教育政策评估中的应用", R"(["因果推断"])"},
        {"no topics and padded words", "  自由撰写的研究方向  ", "[]", "  自由撰写的研究方向  ", "[]"},
        {"topics not yet normalised", "甲、乙", R"(["甲 ", "甲", "乙"])", "甲、乙", R"(["甲 ", "甲", "乙"])"},
        {"unreadable topics are still repaired", "因果推断；机器学习", "not json", "因果推断、机器学习",
         R"(["因果推断","机器学习"])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both columns are overwritten without a filter, so nothing carries over from the case
        // before.
        m_raw->execute("UPDATE workflows SET research_profile = ?, research_topics_json = ?;",
                       {c.profile, c.topics});
        m_raw->execute("DELETE FROM schema_migrations WHERE version = 9;");
        DatabaseSchema::migrateReportConfiguration(*m_raw);
        // Only the last case changes. Topics that parse are kept to the letter, even when they are
        // empty, padded or repeated, and the profile beside them then keeps its own spaces and
        // length.
        EXPECT_EQ(text(*m_raw, "SELECT research_profile FROM workflows;"), c.expectedProfile);
        EXPECT_EQ(text(*m_raw, "SELECT research_topics_json FROM workflows;"), c.expectedTopics);
    }

    // Whole: the ledger gone, the database opens again with the user's words intact.
    m_raw->execute("UPDATE workflows SET research_profile = ?, research_topics_json = ?;",
                   {"我关心因果推断在教育政策评估中的应用", R"(["因果推断"])"});
    // With the ledger empty, opening runs the steps again on a schema that is already current, so
    // they must cope with tables and columns that exist.
    m_raw->execute("DELETE FROM schema_migrations;");
    { (void)openDatabase(); }
    EXPECT_EQ(text(*m_raw, "SELECT research_profile FROM workflows;"),
              "我关心因果推断在教育政策评估中的应用");
}

TEST_F(DataMigrationsTest, ProfileIsRewrittenWhenTheTopicsColumnIsNew) {
    m_raw->execute("UPDATE workflows SET research_profile = '  因果推断；机器学习  ';");
    // Takes the table back to the shape before the topics column, so the step has to add it.
    m_raw->execute("ALTER TABLE workflows DROP COLUMN research_topics_json;");
    DatabaseSchema::migrateReportConfiguration(*m_raw);
    // The new column starts empty, so the profile is only trimmed; reading derives the topics.
    EXPECT_EQ(text(*m_raw, "SELECT research_topics_json FROM workflows;"), "[]");
    // Only the outer blanks go. The semicolon stays, unlike in the case of unreadable topics,
    // because "[]" parses and nothing is derived here.
    EXPECT_EQ(text(*m_raw, "SELECT research_profile FROM workflows;"), "因果推断；机器学习");
}

TEST_F(DataMigrationsTest, AttachmentTimesAreCopiedOnlyWhenTheColumnIsNew) {
    // Shared by both rows: workflow, paper, attachment key and sync time are bound. The attachment
    // time is not among the columns, so it starts as NULL.
    const char* syncRow =
        "INSERT INTO zotero_library_syncs (workflow_id, paper_id, library_type, library_id, "
        "remote_attachment_key, status, synced_at, updated_at) VALUES (?, ?, 'user', 1, ?, "
        "'success', ?, 'u');";
    m_raw->execute(
        "INSERT INTO papers (id, workflow_id, openalex_id, issn, title, abstract, url, first_seen_at, "
        "last_seen_at, state, created_at, updated_at) VALUES (1, ?, 'W1', 'x', 't', 'a', 'u', 'f', 'l', "
        "'queued', 'c', 'u'), (2, ?, 'W2', 'x', 't', 'a', 'u', 'f', 'l', 'queued', 'c', 'u');",
        {m_workflowID, m_workflowID});
    m_raw->execute(syncRow, {m_workflowID, 1, "KEY1", "2024-01-01T00:00:00.000Z"});
    // A key of one blank counts as no attachment, although the row has a sync time like the other.
    m_raw->execute(syncRow, {m_workflowID, 2, " ", "2024-01-01T00:00:00.000Z"});
    // With the column present nothing changes.
    DatabaseSchema::migrateZoteroTwoPhaseSync(*m_raw);
    // The first row has a key and a sync time, yet stays NULL: the copy belongs to adding the
    // column and must not happen on a later run.
    EXPECT_EQ(
        count(*m_raw, "SELECT COUNT(*) FROM zotero_library_syncs WHERE attachment_synced_at IS NOT NULL;"),
        0);
    // Without it, only the row with an attachment key gets its sync time.
    m_raw->execute("DROP INDEX idx_zotero_library_syncs_workflow_target_collection_status;");
    // SQLite refuses to drop a column that an index still uses, so an index on it has to go first.
    m_raw->execute("ALTER TABLE zotero_library_syncs DROP COLUMN attachment_synced_at;");
    DatabaseSchema::migrateZoteroTwoPhaseSync(*m_raw);
    EXPECT_EQ(text(*m_raw, "SELECT attachment_synced_at FROM zotero_library_syncs WHERE paper_id = 1;"),
              "2024-01-01T00:00:00.000Z");
    EXPECT_EQ(text(*m_raw, "SELECT attachment_synced_at FROM zotero_library_syncs WHERE paper_id = 2;"),
              std::nullopt);
}

TEST_F(DataMigrationsTest, CollectionTargetsReplaceTheOlderSyncIndex) {
    // Dropping the table also drops its indexes, so the current one cannot linger and satisfy the
    // final check.
    m_raw->execute("DROP TABLE zotero_library_syncs;");
    // The older shape, with no collection in its columns or its primary key.
    m_raw->execute(
        "CREATE TABLE zotero_library_syncs (workflow_id TEXT NOT NULL, paper_id INTEGER NOT NULL, "
        "library_type TEXT NOT NULL, library_id INTEGER NOT NULL, status TEXT NOT NULL, updated_at TEXT "
        "NOT NULL, PRIMARY KEY (workflow_id, paper_id, library_type, library_id));");
    DatabaseSchema::ensureZoteroLibrarySyncIndexes(*m_raw);
    // Shows that this table got the index under its older name; without that, the replacement
    // below would prove nothing.
    EXPECT_EQ(count(*m_raw, "SELECT COUNT(*) FROM sqlite_master WHERE name = "
                            "'idx_zotero_library_syncs_workflow_target_status';"),
              1);
    DatabaseSchema::migrateZoteroCollectionTargets(*m_raw);
    // The pattern covers the older and the newer name, so 1 means that the old index is gone. The
    // next check tells which one is left.
    EXPECT_EQ(
        count(*m_raw, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'idx_zotero_library_syncs%';"), 1);
    EXPECT_EQ(count(*m_raw, "SELECT COUNT(*) FROM sqlite_master WHERE name = "
                            "'idx_zotero_library_syncs_workflow_target_collection_status';"),
              1);
}

} // namespace
} // namespace vellicor
