/*
 * Feeds hand-built SQLite rows to the RowDecoding functions and checks which values are required,
 * which fall back and to what. The row tests start from one acceptable row, decode it, then change
 * or remove columns through with() and without(). expectIncomplete runs the bad rows and expects a
 * database error carrying that record's own message. A missing or unreadable required column fails
 * the whole row, while optional columns turn into a default or nullopt. The last two tests cover
 * the normalising of entry modules and of visible browser columns.
 */
#include "StoredRecordsTestSupport.h"

#include "Domain/DailySchedule.h"
#include "Domain/DeliveryRecord.h"
#include "Domain/DigestPaperJobRecord.h"
#include "Domain/FetchSchedule.h"
#include "Domain/JournalSource.h"
#include "Domain/LLMAttemptRecord.h"
#include "Domain/LLMProfile.h"
#include "Domain/OutputConfig.h"
#include "Domain/PaperBrowserColumn.h"
#include "Domain/ReportEntry.h"
#include "Domain/RunRecord.h"
#include "Domain/SharedCredentialRecord.h"
#include "Domain/WorkflowRecord.h"
#include "Platform/Timestamp.h"
#include "Storage/Internal/RowDecoding.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using test::thrownAppError;

// Timestamps with and without a fraction of a second. In the cases below, a required column
// holding the second form fails its row, and an optional one becomes nullopt.
constexpr const char* stamp = "2024-05-01T08:30:15.123Z";
constexpr const char* wholeSeconds = "2024-05-01T08:30:15Z";

// A row with one column changed (NULL removes its value).
SQLiteRow with(SQLiteRow row, const std::string& column, SQLiteValue value) {
    // The row came in by value, so the caller's base row stays as it was and can be used for the
    // next case.
    row[column] = std::move(value);
    return row;
}

SQLiteRow without(SQLiteRow row, const std::string& column) {
    row.erase(column);
    return row;
}

// Each bad row must fail its decoder with the record's message.
template <class Decode>
void expectIncomplete(Decode decode, const std::vector<std::pair<std::string, SQLiteRow>>& rows,
                      const std::string& message) {
    for (const auto& [name, row] : rows) {
        SCOPED_TRACE(name);
        const auto error = thrownAppError([&] { decode(row); });
        EXPECT_EQ(error.kind(), AppError::Kind::database);
        EXPECT_EQ(error.message(), message);
    }
}

TEST(RowDecodingTest, SharedCredentialNeedsAKindAnAccountAndAFractionalTimestamp) {
    // The account is stored as a number here: 42 reads as the text 42, and the real value 3.0
    // keeps its decimal part.
    const SQLiteRow row{{"kind", "notion_token"}, {"keychain_account", 42}, {"updated_at", stamp}};
    const auto record = RowDecoding::decodeSharedCredential(row);
    EXPECT_EQ(record.kind.id(), "notion_token");
    EXPECT_EQ(record.keychainAccount, "42");
    EXPECT_EQ(record.updatedAt, parseTimestamp(stamp));
    EXPECT_EQ(RowDecoding::decodeSharedCredential(with(row, "keychain_account", 3.0)).keychainAccount, "3.0");
    expectIncomplete(RowDecoding::decodeSharedCredential,
                     {{"empty kind", with(row, "kind", "")},
                      {"whole seconds", with(row, "updated_at", wholeSeconds)},
                      {"no account", without(row, "keychain_account")},
                      {"null kind", with(row, "kind", SQLiteValue())}},
                     "共享凭证记录不完整。");
}

TEST(RowDecodingTest, PaperRowsFailOnRequiredColumnsAndDefaultTheRest) {
    // The last two columns hold text where numbers are expected: 2024 converts, but 12 with a
    // trailing space does not and gives nullopt. The journal column is absent and gives nullopt
    // too.
    const SQLiteRow row{{"id", 7},
                        {"workflow_id", "W"},
                        {"openalex_id", "W1"},
                        {"issn", "1234-5678"},
                        {"title", "T"},
                        {"abstract", "A"},
                        {"url", "https://x"},
                        {"first_seen_at", stamp},
                        {"last_seen_at", stamp},
                        {"state", "delivered"},
                        {"created_at", stamp},
                        {"updated_at", stamp},
                        {"full_text_status", "cached"},
                        {"pushed_at", stamp},
                        {"publication_year", "2024"},
                        {"cached_pdf_byte_size", "12 "}};
    const auto paper = RowDecoding::decodePaper(row);
    EXPECT_EQ(paper.id, 7);
    EXPECT_EQ(paper.state, PaperState::delivered);
    EXPECT_EQ(paper.fullTextStatus, FullTextStatus::cached);
    EXPECT_EQ(paper.pushedAt, parseTimestamp(stamp));
    EXPECT_EQ(paper.publicationYear, 2024);
    EXPECT_EQ(paper.cachedPDFByteSize, std::nullopt);
    EXPECT_EQ(paper.citation.journal, std::nullopt);

    const auto lenient = RowDecoding::decodePaper(
        with(with(row, "full_text_status", "almost_cached"), "pushed_at", wholeSeconds));
    EXPECT_EQ(lenient.fullTextStatus, FullTextStatus::unchecked);
    EXPECT_EQ(lenient.pushedAt, std::nullopt);

    // The same whole-second text that pushed_at tolerates fails the row in first_seen_at, which is
    // required. So do an unknown state and an id that is not a number.
    expectIncomplete(RowDecoding::decodePaper,
                     {{"unknown state", with(row, "state", "archived")},
                      {"first seen without fraction", with(row, "first_seen_at", wholeSeconds)},
                      {"no title", without(row, "title")},
                      {"text id", with(row, "id", "seven")},
                      {"empty row", SQLiteRow{}}},
                     "论文记录缺少必要字段。");
}

TEST(RowDecodingTest, RunRowsReadTheirModelContextTrimmed) {
    // finished_at lacks a fraction and reads as nullopt, so this run carries no finish time; in
    // started_at the same text fails the row.
    const SQLiteRow row{{"id", 1},
                        {"workflow_id", "W"},
                        {"kind", "digest"},
                        {"started_at", stamp},
                        {"status", "running"},
                        {"finished_at", wholeSeconds}};
    const auto plain = RowDecoding::decodeRun(row);
    EXPECT_EQ(plain.llmContext, std::nullopt);
    EXPECT_EQ(plain.finishedAt, std::nullopt);
    EXPECT_EQ(RowDecoding::decodeRun(
                  with(with(with(row, "llm_provider", " "), "llm_model", "\n"), "llm_base_url", "  "))
                  .llmContext,
              std::nullopt);
    // One non-blank column is enough to make a context. The provider is trimmed, the absent model
    // becomes empty text, and so does the blank base URL.
    const auto context =
        RowDecoding::decodeRun(with(with(row, "llm_provider", " deepseek "), "llm_base_url", " ")).llmContext;
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(*context, (RunLLMContext{"deepseek", "", std::string()}));
    expectIncomplete(RowDecoding::decodeRun,
                     {{"start without fraction", with(row, "started_at", wholeSeconds)},
                      {"unknown kind", with(row, "kind", "import")},
                      {"unknown status", with(row, "status", "done")}},
                     "运行日志记录不完整。");
}

TEST(RowDecodingTest, JobAndAttemptRowsTakeTheirStatedFallbacks) {
    // fallback_used is true for 1 and false for 2, so it is not a test for non-zero. The unknown
    // source pdf gives nullopt here.
    const SQLiteRow job{{"id", 1},
                        {"run_id", 2},
                        {"workflow_id", "W"},
                        {"paper_id", 3},
                        {"position", 0},
                        {"status", "succeeded"},
                        {"created_at", stamp},
                        {"updated_at", stamp},
                        {"fallback_used", 2},
                        {"final_analysis_source", "pdf"}};
    const auto decodedJob = RowDecoding::decodeDigestPaperJob(job);
    EXPECT_FALSE(decodedJob.fallbackUsed);
    EXPECT_EQ(decodedJob.finalAnalysisSource, std::nullopt);
    EXPECT_TRUE(RowDecoding::decodeDigestPaperJob(with(job, "fallback_used", 1)).fallbackUsed);
    // A job refuses skipped as a status, though the attempt row below accepts it: the two records
    // have separate sets of statuses.
    expectIncomplete(RowDecoding::decodeDigestPaperJob, {{"unknown status", with(job, "status", "skipped")}},
                     "摘要任务记录不完整。");

    const SQLiteRow attempt{{"id", 1},
                            {"job_id", 2},
                            {"run_id", 3},
                            {"workflow_id", "W"},
                            {"paper_id", 4},
                            {"phase", "repair"},
                            {"provider", "p"},
                            {"model", "m"},
                            {"attempt_index", 0},
                            {"status", "skipped"},
                            {"created_at", stamp},
                            {"updated_at", stamp},
                            {"input_mode", " "},
                            {"error_kind", "timeout"},
                            {"retryable", "1"}};
    // A blank input mode reads as abstract, the unknown error kind timeout as nullopt and the
    // absent dispatch wait as 0, while the text 1 counts as true for retryable.
    const auto decodedAttempt = RowDecoding::decodeLLMAttempt(attempt);
    EXPECT_EQ(decodedAttempt.inputMode, AnalysisInputMode::abstract);
    EXPECT_EQ(decodedAttempt.errorKind, std::nullopt);
    EXPECT_EQ(decodedAttempt.dispatchWaitMS, 0);
    EXPECT_TRUE(decodedAttempt.retryable);
    EXPECT_EQ(decodedAttempt.phase, LLMAttemptPhase::repair);
    EXPECT_EQ(RowDecoding::decodeLLMAttempt(with(attempt, "error_kind", "rate_limited")).errorKind,
              LLMErrorKind::rateLimited);
    expectIncomplete(RowDecoding::decodeLLMAttempt, {{"unknown phase", with(attempt, "phase", "analyse")}},
                     "模型调用记录不完整。");
}

TEST(RowDecodingTest, DeliveryRowsNeedAKnownKindAndStatus) {
    const SQLiteRow row{{"id", 1},
                        {"report_id", 2},
                        {"output_kind", "notion"},
                        {"started_at", stamp},
                        {"status", "failed"},
                        {"finished_at", "yesterday"}};
    const auto delivery = RowDecoding::decodeDelivery(row);
    EXPECT_EQ(delivery.outputKind, OutputKind::notion);
    EXPECT_EQ(delivery.finishedAt, std::nullopt);
    expectIncomplete(RowDecoding::decodeDelivery,
                     {{"unknown status", with(row, "status", "queued")},
                      {"unknown kind", with(row, "output_kind", "email")}},
                     "投递记录不完整。");
}

TEST(RowDecodingTest, WorkflowRowsDeriveTopicsAndFallBackOnUnreadableValues) {
    // An empty name is accepted; it is the absence of the column that fails the row.
    const SQLiteRow row{{"id", "W"},
                        {"name", ""},
                        {"created_at", stamp},
                        {"updated_at", stamp},
                        {"research_profile", "机器学习，因果推断"},
                        {"research_topics_json", "[]"},
                        {"fetch_schedule", "every day"},
                        {"batch_size", SQLiteValue()}};
    const auto workflow = RowDecoding::decodeWorkflow(row);
    // With an empty topic list stored, topics come from the profile text, split at the full-width
    // comma; the profile is then joined again with the enumeration comma.
    EXPECT_EQ(workflow.researchTopics, (std::vector<std::string>{"机器学习", "因果推断"}));
    EXPECT_EQ(workflow.researchProfile, "机器学习、因果推断");
    // The text in fetch_schedule cannot be read as a schedule, so a default is used; the digest
    // schedule and both structures have no column here and take theirs as well.
    EXPECT_EQ(workflow.fetchSchedule, FetchSchedule(true, 6, 0, 7));
    EXPECT_EQ(workflow.digestSchedule, DailySchedule::digestDefault());
    EXPECT_EQ(workflow.reportStructure, ReportStructure::defaultStructure());
    EXPECT_EQ(workflow.fullTextReportStructure, ReportStructure::fullTextDefault());
    EXPECT_EQ(workflow.batchSize, 5);
    // A fractional number is cut, 2.9 to 2, while the text 1e3 is not read as 1000 and leaves the
    // default of 5.
    EXPECT_EQ(RowDecoding::decodeWorkflow(with(row, "batch_size", 2.9)).batchSize, 2);
    EXPECT_EQ(RowDecoding::decodeWorkflow(with(row, "batch_size", "1e3")).batchSize, 5);
    expectIncomplete(
        RowDecoding::decodeWorkflow,
        {{"no name", without(row, "name")}, {"created whole", with(row, "created_at", wholeSeconds)}},
        "工作流记录不完整。");
}

TEST(RowDecodingTest, ConfigurationRowsFallBackOrFailAsStated) {
    const SQLiteRow profile{{"id", "P"},
                            {"workflow_id", "W"},
                            {"provider", "deepseek"},
                            {"model", "m"},
                            {"api_key_ref", "shared.x"},
                            {"created_at", stamp},
                            {"updated_at", stamp},
                            {"temperature", SQLiteValue()},
                            {"max_tokens", "many"},
                            {"purpose", "Full_Text_Analysis"}};
    // NULL temperature, a max_tokens that is no number and a purpose in mixed case each take a
    // default: 0.2, 1600 and abstractAnalysis. An empty provider has none and fails the row.
    const auto decodedProfile = RowDecoding::decodeLLMProfile(profile);
    EXPECT_DOUBLE_EQ(decodedProfile.temperature, 0.2);
    EXPECT_EQ(decodedProfile.maxTokens, 1600);
    EXPECT_EQ(decodedProfile.purpose, LLMProfilePurpose::abstractAnalysis);
    expectIncomplete(RowDecoding::decodeLLMProfile, {{"empty provider", with(profile, "provider", "")}},
                     "模型配置缺少必要字段。");

    const SQLiteRow output{{"id", "O"},           {"workflow_id", "W"},  {"kind", "pdf"},
                           {"config_json", "{}"}, {"created_at", stamp}, {"updated_at", stamp}};
    EXPECT_FALSE(RowDecoding::decodeOutputConfig(output).enabled);
    expectIncomplete(RowDecoding::decodeOutputConfig, {{"unknown kind", with(output, "kind", "email")}},
                     "输出配置记录不完整。");

    const SQLiteRow source{{"id", "S"},
                           {"workflow_id", "W"},
                           {"issn", "1234-5678"},
                           {"created_at", stamp},
                           {"updated_at", stamp},
                           {"source_kind", "podcast"},
                           {"source_index", "SSCI"},
                           {"identifier_kind", "EISSN"},
                           {"keyword_subscription_json", "[]"},
                           {"allowed_journal_indices_json", R"(["ssci","mystery"])"}};
    // Upper-case SSCI and EISSN are not matched, nor is podcast, so they read as nullopt, issn and
    // manual. An empty keyword list reads as no subscription.
    const auto decodedSource = RowDecoding::decodeJournalSource(source);
    EXPECT_EQ(decodedSource.sourceKind, JournalSourceKind::manual);
    EXPECT_EQ(decodedSource.sourceIndex, std::nullopt);
    EXPECT_EQ(decodedSource.identifierKind, JournalIdentifierKind::issn);
    EXPECT_EQ(decodedSource.keywordSubscription, std::nullopt);
    // The stored list holds ssci beside the unknown mystery, and nothing is kept: the result is
    // empty, not a list with ssci alone.
    EXPECT_TRUE(decodedSource.allowedJournalIndices.empty());
    expectIncomplete(RowDecoding::decodeJournalSource, {{"no issn", without(source, "issn")}},
                     "期刊来源记录不完整。");
}

TEST(RowDecodingTest, EntryModulesReadAsStoredOrFromAStructure) {
    using M = ReportModule;
    // Given as relevance then shortHook, but the fallback results below list shortHook first,
    // since a structure puts its modules in a fixed order.
    const ReportStructure fallback({M::relevance, M::shortHook});
    // A plain array is kept as stored, order and repeats included.
    EXPECT_EQ(RowDecoding::decodeEntryModules(R"(["relevance","short_hook","relevance"])", fallback),
              (std::vector<M>{M::relevance, M::shortHook, M::relevance}));
    // The object form is read as a structure: the repeated relevance is dropped and apaCitation
    // moves ahead of it.
    EXPECT_EQ(RowDecoding::decodeEntryModules(
                  R"({"enabledModules":["relevance","apa_citation","relevance"]})", fallback),
              (std::vector<M>{M::apaCitation, M::relevance}));
    // Text that yields no known module counts as absent: an empty array, empty text, broken JSON
    // and an array of unknown names lead to the fallback, as nullopt does in the last check.
    for (const auto* text : {"[]", "", "not json", R"(["unknown_module"])"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(RowDecoding::decodeEntryModules(std::string(text), fallback),
                  (std::vector<M>{M::shortHook, M::relevance}));
    }
    EXPECT_EQ(RowDecoding::decodeEntryModules(std::nullopt, fallback),
              (std::vector<M>{M::shortHook, M::relevance}));
}

TEST(RowDecodingTest, VisibleColumnsAreNormalised) {
    using C = PaperBrowserColumn;
    auto defaults = paperBrowserColumnDefaultVisible();
    auto defaultsWithoutTitle = std::vector<C>(defaults.begin() + 1, defaults.end());
    // The repeated doi is dropped and authors moves to the front, so the result does not follow
    // the input order.
    EXPECT_EQ(normalizedVisibleColumns({C::doi, C::authors, C::doi}), (std::vector<C>{C::authors, C::doi}));
    // Neither title nor openAlexID is kept from the input. With nothing left, the defaults are
    // returned, title included.
    EXPECT_EQ(normalizedVisibleColumns({C::title, C::openAlexID}), defaults);
    EXPECT_EQ(normalizedVisibleColumns({}), defaults);
    // Passing the ten defaults in gives nine columns back, without title. The list returned by the
    // fallback therefore changes if it is normalised again.
    EXPECT_EQ(normalizedVisibleColumns(defaults), defaultsWithoutTitle);
    EXPECT_EQ(defaults.size(), 10u);
}

} // namespace
} // namespace vellicor
