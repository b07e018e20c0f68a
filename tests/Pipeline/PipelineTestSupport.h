#pragma once

#include "FakeOpenAlex.h"
#include "FakeReportDelivery.h"

#include "Domain/JournalSource.h"
#include "Pipeline/AppPipeline.h"
#include "Platform/AppError.h"
#include "Retrieval/GlobalRequestCoordinator.h"
#include "Retrieval/PDFDownloadCoordinator.h"
#include "Storage/AppDatabase.h"
#include "Storage/CatalogSources.h"
#include "Storage/DatabaseTestSupport.h"
#include "Storage/SQLiteDatabase.h"
#include "Storage/SharedCredentialService.h"
#include "Support/FakeClock.h"
#include "Support/InMemorySecretStore.h"
#include "Support/TemporaryDirectory.h"
#include "Support/ThrownError.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellicor::test {

// Catalogue journals of the engine tests, one per index.
inline constexpr const char* ssciISSN = "1111-1111";
inline constexpr const char* ahciISSN = "2222-2222";
inline constexpr const char* scieISSN = "3333-3333";    // also has the eISSN 3333-333X
inline constexpr const char* esciEISSN = "4444-4444";   // known by its eISSN only
inline constexpr const char* outsideISSN = "9999-9999"; // in no catalogue

// The catalogues of the engine tests' database (another process opening
// the same database file passes the same ones).
CatalogSources pipelineCatalogSources();

// Pacing that never waits, new for every engine so no test shares it.
std::shared_ptr<GlobalRequestCoordinator> unthrottledRequestCoordinator();
std::shared_ptr<PDFDownloadCoordinator> unthrottledDownloadCoordinator();

// A sandbox with the application's real database (migrated, seeded, a small
// catalogue of one journal per index) on a fake clock, the default
// workflow, a raw connection for rows the services would never write, a
// loopback OpenAlex and an in-memory keyring; builds the engine over them.
class PipelineTest : public SandboxTest {
protected:
    PipelineTest();
    ~PipelineTest() override;

    AppDatabase& database() { return *m_database; }
    const std::shared_ptr<AppDatabase>& sharedDatabase() const { return m_database; }
    SQLiteDatabase& raw() { return *m_raw; }
    FakeClock& clock() { return m_clock; }
    FakeOpenAlex& openAlex() { return m_openAlex; }
    InMemorySecretStore& secretStore() { return *m_secretStore; }
    const std::shared_ptr<SharedCredentialService>& credentials() const { return m_credentials; }
    const std::string& workflowID() const { return m_workflowID; }
    const AppPaths& appPaths() const { return m_paths; }

    // The engine's services as the tests build it: no cloud service, model
    // requests over a test session, the fake delivery, and a resolver of the
    // public addresses without pacing (the tests never let it reach them).
    AppPipeline::Services services() const;
    // What the engine of services() delivered.
    FakeReportDelivery& delivery() { return *m_delivery; }
    // The engine, built on first use from services().
    AppPipeline& pipeline();

    // A source of the workflow written as stored rows (mixed subscription
    // kinds, as older versions kept them, included).
    void insertSource(const JournalSource& source, const std::string& workflowID = {});
    static JournalSource journalSource(const std::string& id, const std::string& issn);
    static JournalSource themeSource(const std::string& id, JournalSourceKind kind,
                                     std::optional<std::string> topicID);

    // A second workflow, for runs of another workflow.
    std::string createWorkflow(const std::string& name);

    // The runs rows as "kind status error stats", oldest first.
    std::vector<std::string> runRows();
    std::int64_t count(const std::string& sql, const SQLiteBindings& bindings = {});
    std::optional<std::string> text(const std::string& sql, const SQLiteBindings& bindings = {});

private:
    FakeClock m_clock;
    AppPaths m_paths;
    std::shared_ptr<AppDatabase> m_database;
    std::unique_ptr<SQLiteDatabase> m_raw;
    std::string m_workflowID;
    FakeOpenAlex m_openAlex;
    std::shared_ptr<InMemorySecretStore> m_secretStore = std::make_shared<InMemorySecretStore>();
    std::shared_ptr<SharedCredentialService> m_credentials;
    std::shared_ptr<FakeReportDelivery> m_delivery = std::make_shared<FakeReportDelivery>();
    std::unique_ptr<AppPipeline> m_pipeline;
};

} // namespace vellicor::test
