/*
 * Checks how workflows, journal sources, LLM profiles and output configurations are written to
 * their tables, and which values a default workflow and its outputs start with. Tests hand domain
 * records to the writers over one raw connection and read the columns back. The child rows hang on
 * the workflow "ABC" that SetUp inserts, and the replace writers take that id as an argument which
 * overrules the one inside the record. Uniqueness is left to the tables, so a clash surfaces as an
 * AppError.
 */
#include "DatabaseTestSupport.h"

#include "Domain/JournalSource.h"
#include "Domain/KeywordSubscription.h"
#include "Domain/LLMProfile.h"
#include "Domain/MarkdownOutputSettings.h"
#include "Domain/OutputConfig.h"
#include "Domain/PrinterOutputSettings.h"
#include "Domain/WorkflowRecord.h"
#include "Domain/WorkflowScheduleDefaults.h"
#include "Platform/AppError.h"
#include "Storage/Internal/ConfigurationWriters.h"
#include "Storage/Internal/DefaultData.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using test::at;
using test::DatabaseTest;

class ConfigurationWritersTest : public DatabaseTest {
protected:
    // Opening the database once builds the schema, and its object is gone before the raw
    // connection opens. The id generator returns a constant, which makes both the SQL filters and
    // the times derived from the id predictable. The empty list says that no other workflow holds
    // a report time yet.
    void SetUp() override {
        { openDatabase(); }
        m_raw = rawConnection();
        m_workflow = DefaultData::makeDefaultWorkflow("研究", {}, at("2024-05-01T08:00:00.000Z"),
                                                      [] { return std::string("ABC"); });
        ConfigurationWriters::insertWorkflow(m_workflow, *m_raw);
    }

    std::unique_ptr<SQLiteDatabase> m_raw;
    WorkflowRecord m_workflow;
};

TEST_F(ConfigurationWritersTest, DefaultWorkflowTimesComeFromItsIDHash) {
    const auto hash = WorkflowScheduleDefaults::stableHash("ABC");
    // The fetch time lies between 06:00 and 10:59, as 360 + 299 is 659 minutes. A remainder of 75
    // gives 435 minutes, which is 7:15.
    EXPECT_EQ(m_workflow.fetchSchedule,
              FetchSchedule(true, (360 + hash % 300) / 60, (360 + hash % 300) % 60, 7));
    // The digest time lies between 12:00 and 20:59, since 720 + 539 is 1259 minutes.
    EXPECT_EQ(m_workflow.digestSchedule.hour * 60 + m_workflow.digestSchedule.minute, 720 + hash % 540);
    EXPECT_EQ(m_workflow.digestSchedule.weekdays.size(), 7u);
    // A second workflow whose report minute is taken moves to the first free one from 12:00.
    const auto second = DefaultData::makeDefaultWorkflow("二", {m_workflow}, m_workflow.createdAt,
                                                         [] { return std::string("ABC"); });
    // Both workflows use the id "ABC", so the hash proposes the same minute twice and forces the
    // search. Getting 12:00 relies on the first workflow not sitting at 12:00 itself.
    EXPECT_EQ(second.digestSchedule.hour, 12);
    EXPECT_EQ(second.digestSchedule.minute, 0);
    EXPECT_EQ(second.batchSize, 5);
    EXPECT_TRUE(second.researchTopics.empty());
    EXPECT_EQ(second.researchProfile, "");
}

TEST_F(ConfigurationWritersTest, InsertOrUpdateKeepsCreationTime) {
    auto changed = m_workflow;
    changed.name = "改名";
    // A creation time that differs from the stored one, so an update that wrote it would show up
    // below.
    changed.createdAt = at("2030-01-01T00:00:00.000Z");
    changed.updatedAt = at("2024-06-01T00:00:00.000Z");
    changed.batchSize = 9;
    ConfigurationWriters::insertOrUpdateWorkflow(changed, *m_raw);
    EXPECT_EQ(text(*m_raw, "SELECT name FROM workflows WHERE id = 'ABC';"), "改名");
    EXPECT_EQ(text(*m_raw, "SELECT created_at FROM workflows WHERE id = 'ABC';"), "2024-05-01T08:00:00.000Z");
    EXPECT_EQ(text(*m_raw, "SELECT updated_at FROM workflows WHERE id = 'ABC';"), "2024-06-01T00:00:00.000Z");
    EXPECT_EQ(count(*m_raw, "SELECT batch_size FROM workflows WHERE id = 'ABC';"), 9);
    // The plain insert does not fall back to an update when the id exists.
    EXPECT_THROW(ConfigurationWriters::insertWorkflow(m_workflow, *m_raw), AppError); // id taken
}

TEST_F(ConfigurationWritersTest, ReplaceWritersStoreUnderTheArgumentAndNullsForAbsentValues) {
    JournalSource plain;
    plain.id = "S1";
    // A workflow id that must not reach the table: the count below filters on "ABC", the argument.
    plain.workflowID = "OTHER";
    plain.issn = "0028-0836";
    JournalSource keyword = plain;
    keyword.id = "S2";
    // The copy needs its own issn as well as its own id, because the table refuses two sources of
    // a workflow with one issn.
    keyword.issn = "keyword:1";
    keyword.sourceKind = JournalSourceKind::keywordSearch;
    // A default subscription is still a present one, so it is stored as JSON and not as NULL.
    keyword.keywordSubscription = KeywordSubscription{};
    keyword.allowedJournalIndices = {JournalIndex::ssci};
    ConfigurationWriters::replaceJournalSources({plain, keyword}, "ABC", *m_raw);
    EXPECT_EQ(count(*m_raw, "SELECT COUNT(*) FROM journal_sources WHERE workflow_id = 'ABC';"), 2);
    // Indices that were left unset become NULL, not an empty JSON list.
    EXPECT_EQ(text(*m_raw, "SELECT allowed_journal_indices_json FROM journal_sources WHERE id = 'S1';"),
              std::nullopt);
    EXPECT_EQ(text(*m_raw, "SELECT keyword_subscription_json FROM journal_sources WHERE id = 'S1';"),
              std::nullopt);
    EXPECT_EQ(text(*m_raw, "SELECT allowed_journal_indices_json FROM journal_sources WHERE id = 'S2';"),
              "[\"ssci\"]");
    EXPECT_EQ(text(*m_raw, "SELECT source_kind FROM journal_sources WHERE id = 'S2';"), "keyword_search");
    // Checks only that the column is not NULL, not what the JSON contains.
    EXPECT_TRUE(text(*m_raw, "SELECT keyword_subscription_json FROM journal_sources WHERE id = 'S2';"));
    // Two sources with one issn are refused by the table.
    auto twin = plain;
    // With a fresh id, the issn is the only thing left to clash.
    twin.id = "S3";
    EXPECT_THROW(ConfigurationWriters::replaceJournalSources({plain, twin}, "ABC", *m_raw), AppError);

    LLMProfile profile;
    profile.id = "P1";
    profile.workflowID = "OTHER";
    profile.priority = 7;
    profile.purpose = LLMProfilePurpose::fullTextAnalysis;
    profile.provider = LLMProvider{"deepseek"};
    profile.model = "deepseek-chat";
    profile.apiKeyRef = "shared.deepseek_api_key";
    profile.temperature = 0.6;
    profile.maxTokens = 1600;
    ConfigurationWriters::replaceLLMProfiles({profile}, "ABC", *m_raw);
    const auto rows = m_raw->query("SELECT * FROM llm_profiles WHERE id = 'P1';");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("workflow_id"), SQLiteValue("ABC"));
    // The priority is stored as given; it is not renumbered from the place in the list, which
    // would be the first here.
    EXPECT_EQ(rows[0].at("priority"), SQLiteValue(7));
    EXPECT_EQ(rows[0].at("purpose"), SQLiteValue("full_text_analysis"));
    EXPECT_EQ(rows[0].at("temperature"), SQLiteValue(0.6));
    // The profile never set a base URL, and its absence is stored as NULL rather than as an empty
    // string.
    EXPECT_TRUE(rows[0].at("base_url").isNull());

    // An empty list removes every row of the workflow.
    ConfigurationWriters::replaceLLMProfiles({}, "ABC", *m_raw);
    ConfigurationWriters::replaceOutputConfigs({}, "ABC", *m_raw);
    EXPECT_EQ(count(*m_raw, "SELECT COUNT(*) FROM llm_profiles WHERE workflow_id = 'ABC';"), 0);
    const auto outputs = DefaultData::defaultOutputConfigs("ABC", paths(), m_workflow.createdAt);
    auto second = outputs;
    // Index 0 is already the PDF output, so this makes two of one kind in the same workflow.
    second[1].kind = OutputKind::pdf;
    EXPECT_THROW(ConfigurationWriters::replaceOutputConfigs(second, "ABC", *m_raw),
                 AppError); // two pdf outputs
}

TEST_F(ConfigurationWritersTest, DefaultOutputsAndTheirSettings) {
    const auto outputs = DefaultData::defaultOutputConfigs("ABC", paths(), m_workflow.createdAt);
    ASSERT_EQ(outputs.size(), 4u);
    EXPECT_EQ(outputs[0].kind, OutputKind::pdf);
    EXPECT_TRUE(outputs[0].enabled);
    // Compared as text, so the default must hold exactly what the encoder yields for this folder.
    EXPECT_EQ(outputs[1].configJSON,
              encodeJSON(MarkdownOutputSettings{(paths().reportsDirectory / "Markdown").string()}));
    // Building the defaults only names the folder and must not create it on disk.
    EXPECT_FALSE(std::filesystem::exists(paths().reportsDirectory / "Markdown"));
    // Decoding first compares values, not JSON text. The parentheses around the expected value
    // keep the macro from splitting it at its commas.
    EXPECT_EQ(decodeJSON<PrinterOutputSettings>(outputs[2].configJSON),
              (PrinterOutputSettings{"", "iso-a4", true, 1}));
    EXPECT_EQ(outputs[3].kind, OutputKind::notion);
    EXPECT_FALSE(outputs[3].enabled);
    // Each output gets an id of its own, although they are built in one call.
    EXPECT_NE(outputs[0].id, outputs[1].id);
}

} // namespace
} // namespace vellicor
