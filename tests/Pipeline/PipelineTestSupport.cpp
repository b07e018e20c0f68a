#include "PipelineTestSupport.h"

#include "Support/PDFReaders.h"

#include "Domain/WorkflowRecord.h"
#include "LLM/LLMService.h"
#include "Platform/Timestamp.h"
#include "Reports/ReportBuilder.h"
#include "Retrieval/AppDatabaseFullTextStore.h"
#include "Retrieval/FullTextResolverService.h"
#include "Retrieval/UnpaywallClient.h"
#include "Retrieval/UnpaywallRequestGate.h"
#include "Storage/CatalogSources.h"
#include "Storage/WorkflowRepository.h"

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

JournalCatalogEntry catalogJournal(JournalIndex index, std::optional<std::string> issn,
                                   std::optional<std::string> eissn) {
    JournalCatalogEntry entry;
    entry.index = index;
    entry.issn = issn;
    entry.eissn = eissn;
    entry.primaryIdentifier = issn ? *issn : *eissn;
    entry.primaryIdentifierKind = issn ? JournalIdentifierKind::issn : JournalIdentifierKind::eissn;
    entry.id = std::string(enumText(index)) + ":" + entry.primaryIdentifier;
    entry.title = "Journal " + entry.primaryIdentifier;
    return entry;
}

std::shared_ptr<FakeJournalCatalog> pipelineJournalCatalog() {
    auto catalog = std::make_shared<FakeJournalCatalog>();
    catalog->payload.entries = {catalogJournal(JournalIndex::ssci, ssciISSN, std::nullopt),
                                catalogJournal(JournalIndex::ahci, ahciISSN, std::nullopt),
                                catalogJournal(JournalIndex::scie, scieISSN, "3333-333X"),
                                catalogJournal(JournalIndex::esci, std::nullopt, esciEISSN)};
    catalog->payload.fingerprint = "pipeline-journals";
    catalog->payload.rowCount = static_cast<int>(catalog->payload.entries.size());
    return catalog;
}

} // namespace

CatalogSources pipelineCatalogSources() {
    const auto topics = std::make_shared<FakeTopicCatalog>();
    topics->payload.fingerprint = "pipeline-topics";
    return CatalogSources{pipelineJournalCatalog(), topics};
}

std::shared_ptr<GlobalRequestCoordinator> unthrottledRequestCoordinator() {
    return std::make_shared<GlobalRequestCoordinator>(GlobalRequestCoordinatorPolicies::unthrottled());
}

std::shared_ptr<PDFDownloadCoordinator> unthrottledDownloadCoordinator() {
    return std::make_shared<PDFDownloadCoordinator>(PDFDownloadCoordinatorPolicy::unthrottled());
}

PipelineTest::PipelineTest()
    : m_paths(AppPaths::live({sandbox() / "home", sandbox() / "data", sandbox() / "config"})) {
    m_database = std::make_shared<AppDatabase>(m_paths, pipelineCatalogSources(), m_clock.function());
    m_raw = std::make_unique<SQLiteDatabase>(m_paths.databasePath);
    m_workflowID = m_database->workflows().listWorkflows().front().id;
    m_credentials = std::make_shared<SharedCredentialService>(
        sharedPart(m_database, &AppDatabase::sharedCredentials), m_secretStore, m_clock.function());
}

PipelineTest::~PipelineTest() = default;

AppPipeline::Services PipelineTest::services() const {
    const auto session = makeTestHttpClient();
    // Cached PDFs are read by this build's reader program.
    PDFIngestionService sampling{1400, 2000, 12000};
    sampling.reader = test::builtPDFReader();
    UnpaywallClient unpaywall(session, std::make_shared<UnpaywallRequestGate>(1.0));
    auto resolver = std::make_shared<const FullTextResolverService>(
        std::make_shared<AppDatabaseFullTextStore>(m_database), m_paths, std::move(unpaywall), session,
        sampling, unthrottledRequestCoordinator(), unthrottledDownloadCoordinator());
    return AppPipeline::Services{
        .database = m_database,
        .openAlexClient = m_openAlex.client(),
        .credentialService = m_credentials,
        .accountService = nullptr,
        .llmService = std::make_shared<const LLMService>(session),
        .reportBuilder = std::make_shared<const ReportBuilder>(),
        .delivery = m_delivery,
        .pdfIngestionService = sampling,
        .fullTextResolverService = std::move(resolver),
        .now = m_clock.function(),
    };
}

AppPipeline& PipelineTest::pipeline() {
    if (!m_pipeline) {
        m_pipeline = std::make_unique<AppPipeline>(services());
    }
    return *m_pipeline;
}

void PipelineTest::insertSource(const JournalSource& source, const std::string& workflowID) {
    m_raw->execute(
        R"(INSERT INTO journal_sources (
    id, workflow_id, issn, journal_title, source_kind, identifier_kind, topic_id, topic_name,
    latest_within_days, classic_min_citations, keyword_subscription_json, allowed_journal_indices_json,
    enabled, created_at, updated_at
) VALUES (?, ?, ?, ?, ?, 'issn', ?, ?, ?, ?, ?, ?, ?, ?, ?);)",
        {source.id, workflowID.empty() ? m_workflowID : workflowID, source.issn,
         SQLiteValue::optional(source.journalTitle), enumText(source.sourceKind),
         SQLiteValue::optional(source.topicID), SQLiteValue::optional(source.topicName),
         SQLiteValue::optional(source.latestWithinDays), SQLiteValue::optional(source.classicMinCitations),
         source.keywordSubscription ? SQLiteValue(encodeJSON(*source.keywordSubscription)) : SQLiteValue(),
         source.allowedJournalIndices.empty() ? SQLiteValue()
                                              : SQLiteValue(encodeJSON(source.allowedJournalIndices)),
         SQLiteValue::boolean(source.enabled), formatTimestamp(m_clock.now()),
         formatTimestamp(m_clock.now())});
}

JournalSource PipelineTest::journalSource(const std::string& id, const std::string& issn) {
    JournalSource source;
    source.id = id;
    source.issn = issn;
    source.sourceKind = JournalSourceKind::manual;
    return source;
}

JournalSource PipelineTest::themeSource(const std::string& id, JournalSourceKind kind,
                                        std::optional<std::string> topicID) {
    JournalSource source;
    source.id = id;
    source.issn = kind == JournalSourceKind::topicClassic ? "theme:classic" : "theme:latest";
    source.sourceKind = kind;
    source.topicID = std::move(topicID);
    return source;
}

std::string PipelineTest::createWorkflow(const std::string& name) {
    return m_database->workflows().createWorkflow(name).id;
}

std::vector<std::string> PipelineTest::runRows() {
    std::vector<std::string> rows;
    for (const auto& row :
         m_raw->query("SELECT kind, status, error_message, stats_json FROM runs ORDER BY id;")) {
        rows.push_back(row.at("kind").stringValue().value_or("<null>") + " " +
                       row.at("status").stringValue().value_or("<null>") + " " +
                       row.at("error_message").stringValue().value_or("<null>") + " " +
                       row.at("stats_json").stringValue().value_or("<null>"));
    }
    return rows;
}

std::int64_t PipelineTest::count(const std::string& sql, const SQLiteBindings& bindings) {
    const auto rows = m_raw->query(sql, bindings);
    return rows.empty() || rows.front().empty() ? 0 : rows.front().begin()->second.int64Value().value_or(0);
}

std::optional<std::string> PipelineTest::text(const std::string& sql, const SQLiteBindings& bindings) {
    const auto rows = m_raw->query(sql, bindings);
    return rows.empty() || rows.front().empty() ? std::nullopt : rows.front().begin()->second.stringValue();
}

} // namespace vellicor::test
