// A fetch run of one workflow with 20 journal sources and 2 topic sources
// against a loopback OpenAlex that serves the works of the recorded page
// (renumbered per source, so every source brings its own), request pacing
// set to zero. The run reads 1,000 works and stores those with an abstract.
//
// fetchRun: the whole run (wall time); its counters give the works stored
// and the share of the run spent storing them (the same works upserted
// alone, timed apart). upsertOnly: that storing alone. sqliteToolInsert:
// the sqlite3 command-line tool inserting the same rows in one transaction
// into the application's own layout. Goals: fetchRun under 1 s; upsertOnly
// at most twice sqliteToolInsert.
#include "Domain/FetchedPaper.h"
#include "Domain/JournalSource.h"
#include "Domain/WorkflowConfiguration.h"
#include "Domain/WorkflowRecord.h"
#include "LLM/LLMService.h"
#include "Pipeline/AppPipeline.h"
#include "Pipeline/ReportDelivery.h"
#include "Platform/CurlHttpClient.h"
#include "Platform/Json.h"
#include "Platform/LocalCalendar.h"
#include "Platform/SecretStore.h"
#include "Platform/Timestamp.h"
#include "Reports/ReportBuilder.h"
#include "Retrieval/AppDatabaseFullTextStore.h"
#include "Retrieval/FullTextResolverService.h"
#include "Retrieval/GlobalRequestCoordinator.h"
#include "Retrieval/OpenAlexClient.h"
#include "Retrieval/PDFDownloadCoordinator.h"
#include "Retrieval/UnpaywallClient.h"
#include "Retrieval/UnpaywallRequestGate.h"
#include "Storage/AppDatabase.h"
#include "Storage/CatalogSources.h"
#include "Storage/Internal/DatabaseSchema.h"
#include "Storage/PaperRepository.h"
#include "Storage/SQLiteDatabase.h"
#include "Storage/SharedCredentialService.h"
#include "Storage/WorkflowRepository.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace vellicor {
namespace {

constexpr int journalSourceCount = 20;
const char* const topicIDs[] = {"T10001", "T10002"};

std::string recordedPage() {
    std::ifstream file(std::filesystem::path(VELLICOR_FIXTURES_DIR) / "openalex" /
                       "works_list_per_page_200_count_49.json");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// `count` works drawn in turn from the recorded page, each id given the
// source's and the copy's suffix so that every source brings its own works.
// Classic sources ask for the most cited works first: their copies carry
// descending citation counts, all above the source's minimum.
std::vector<Json> worksOfSource(const Json& recorded, int source, int count, bool classic) {
    std::vector<Json> works;
    for (int n = 0; n < count; ++n) {
        Json work = recorded[static_cast<std::size_t>(n) % recorded.size()];
        work["id"] = work["id"].get<std::string>() + "S" + std::to_string(source) + "C" + std::to_string(n);
        if (classic) {
            work["cited_by_count"] = 10'000 - n;
        }
        works.push_back(std::move(work));
    }
    return works;
}

std::string journalISSN(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "7000-%04d", n);
    return text;
}

struct BenchCatalog : JournalCatalogSource {
    JournalCatalogSeedPayload payload;
    std::string fingerprint() const override { return payload.fingerprint; }
    JournalCatalogSeedPayload load() const override { return payload; }
};

struct BenchTopics : TopicCatalogSource {
    std::string fingerprint() const override { return "bench-topics"; }
    TopicCatalogSeedPayload load() const override { return {{}, "bench-topics", 0}; }
};

// Every ISSN of the recorded page is a catalogue journal, so the topic
// sources keep the works that carry one.
std::shared_ptr<BenchCatalog> catalogOf(const Json& page) {
    auto catalog = std::make_shared<BenchCatalog>();
    std::set<std::string> issns;
    for (const auto& work : page["results"]) {
        const auto& location = work["primary_location"];
        if (location.is_object() && location["source"].is_object() &&
            location["source"]["issn_l"].is_string()) {
            issns.insert(location["source"]["issn_l"].get<std::string>());
        }
    }
    for (const auto& issn : issns) {
        JournalCatalogEntry entry;
        entry.index = JournalIndex::ssci;
        entry.issn = issn;
        entry.primaryIdentifier = issn;
        entry.id = "ssci:" + issn;
        entry.title = "Journal " + issn;
        catalog->payload.entries.push_back(entry);
    }
    catalog->payload.fingerprint = "bench-journals";
    catalog->payload.rowCount = static_cast<int>(catalog->payload.entries.size());
    return catalog;
}

// OpenAlex's works endpoint on 127.0.0.1, answering as OpenAlex does:
// `per-page` works (25 unless asked) of page `page` of the filtered list,
// with only the root fields that `select` names. Each journal has 49 works
// (a journal query reads one page of 20), each topic 300 (three full pages
// of 100), so one run reads 1,000 works and keeps about 950 of them. Answers are rendered once per
// distinct request, outside the timed runs.
class RecordedOpenAlex {
public:
    RecordedOpenAlex()
        : m_page(*parseJSON(recordedPage())) {
        // Topics draw on the recorded works that name their journal and
        // have an abstract: the run keeps only those of a topic's works.
        Json journalWorks = Json::array();
        for (const auto& work : m_page["results"]) {
            const auto& location = work["primary_location"];
            if (location.is_object() && location["source"].is_object() &&
                location["source"]["issn_l"].is_string() && work["abstract_inverted_index"].is_object()) {
                journalWorks.push_back(work);
            }
        }
        for (int n = 0; n < journalSourceCount; ++n) {
            m_works["issn:" + journalISSN(n)] = worksOfSource(m_page["results"], n, 49, false);
        }
        for (int t = 0; t < 2; ++t) {
            m_works[std::string("topic:") + topicIDs[t]] =
                worksOfSource(journalWorks, journalSourceCount + t, 300, t == 1);
        }
        m_server.Get("/works", [this](const httplib::Request& request, httplib::Response& response) {
            // With a charset the loopback server sends the page as it is: the
            // brotli compression it would otherwise apply is its own cost,
            // not the run's.
            response.set_content(answer(request), "application/json; charset=utf-8");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::jthread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~RecordedOpenAlex() { m_server.stop(); }

    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
    const Json& page() const { return m_page; }

private:
    std::string answer(const httplib::Request& request) {
        std::string target = request.path;
        for (const auto& [name, value] : request.params) {
            target += "&" + name + "=" + value;
        }
        {
            std::lock_guard lock(m_mutex);
            if (const auto cached = m_answers.find(target); cached != m_answers.end()) {
                return cached->second;
            }
        }
        const std::string filter = request.get_param_value("filter");
        std::string key;
        if (const auto at = filter.find("primary_location.source.issn:"); at != std::string::npos) {
            key = "issn:" + filter.substr(at + 29, 9);
        } else if (const auto topic = filter.find("primary_topic.id:"); topic != std::string::npos) {
            key = "topic:" + filter.substr(topic + 17, 6);
        }
        const auto number = [&](const char* name, std::size_t fallback) {
            return request.has_param(name) ? std::stoul(request.get_param_value(name)) : fallback;
        };
        const std::size_t perPage = number("per-page", 25);
        const std::size_t pageNumber = number("page", 1);
        std::set<std::string> selected;
        std::stringstream fields(request.get_param_value("select"));
        for (std::string field; std::getline(fields, field, ',');) {
            selected.insert(field);
        }

        Json results = Json::array();
        const auto found = m_works.find(key);
        if (found != m_works.end()) {
            const auto& works = found->second;
            for (std::size_t n = (pageNumber - 1) * perPage; n < std::min(works.size(), pageNumber * perPage);
                 ++n) {
                if (selected.empty()) {
                    results.push_back(works[n]);
                    continue;
                }
                Json projected = Json::object();
                for (const auto& field : selected) {
                    if (works[n].contains(field)) {
                        projected[field] = works[n][field];
                    }
                }
                results.push_back(std::move(projected));
            }
        }
        const Json body = {{"meta",
                            {{"count", found == m_works.end() ? 0 : found->second.size()},
                             {"page", pageNumber},
                             {"per_page", perPage}}},
                           {"results", std::move(results)}};
        std::string text = body.dump();
        std::lock_guard lock(m_mutex);
        return m_answers.emplace(target, std::move(text)).first->second;
    }

    Json m_page;
    std::map<std::string, std::vector<Json>> m_works;
    std::mutex m_mutex;
    std::map<std::string, std::string> m_answers; // guarded by m_mutex
    httplib::Server m_server;
    int m_port = 0;
    std::jthread m_thread;
};

struct Sandbox {
    std::filesystem::path root;
    Sandbox() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vellicor-bench-XXXXXX").string();
        root = mkdtemp(pattern.data());
    }
    ~Sandbox() { std::filesystem::remove_all(root); }
    AppPaths paths() const { return AppPaths::live({root / "home", root / "data", root / "config"}); }
};

class NoSecrets final : public SecretStore {
public:
    void save(const std::string&, const std::string&) override {}
    std::optional<std::string> load(const std::string&) override { return std::nullopt; }
    void deleteSecret(const std::string&) noexcept override {}
};

// A fetch run delivers nothing.
class NoDelivery : public ReportDelivery {
public:
    DeliveryOutcome deliver(const DailyReport&, const OutputConfig& output, std::stop_token) const override {
        return {output.kind, DeliveryStatus::failed, "no delivery in the benchmark", std::nullopt};
    }
};

// The workflow, its database and the engine over the loopback OpenAlex.
struct FetchScene {
    RecordedOpenAlex openAlex;
    Sandbox sandbox;
    std::shared_ptr<AppDatabase> database;
    std::string workflowID;
    std::shared_ptr<HttpClient> http;
    std::unique_ptr<AppPipeline> pipeline;

    FetchScene() {
        database = std::make_shared<AppDatabase>(
            sandbox.paths(), CatalogSources{catalogOf(openAlex.page()), std::make_shared<BenchTopics>()});
        workflowID = database->workflows().listWorkflows().front().id;
        // Journals and topics together, as a workflow saved by an older version may hold them.
        SQLiteDatabase raw(sandbox.paths().databasePath);
        const std::string now = formatTimestamp(std::chrono::system_clock::now());
        for (int n = 0; n < journalSourceCount + 2; ++n) {
            const bool topic = n >= journalSourceCount;
            raw.execute(
                "INSERT INTO journal_sources (id, workflow_id, issn, source_kind, identifier_kind, topic_id, "
                "latest_within_days, enabled, created_at, updated_at) "
                "VALUES (?, ?, ?, ?, 'issn', ?, 36500, 1, ?, ?);",
                {"source-" + std::to_string(n), workflowID,
                 !topic                    ? journalISSN(n)
                 : n == journalSourceCount ? std::string("theme:latest")
                                           : std::string("theme:classic"),
                 !topic                    ? "manual"
                 : n == journalSourceCount ? "topic_latest"
                                           : "topic_classic",
                 topic ? SQLiteValue(topicIDs[n - journalSourceCount]) : SQLiteValue(), now, now});
        }
        CurlHttpClientOptions options;
        options.bypassProxies = true;
        http = std::make_shared<CurlHttpClient>(options);
        const auto unpaced =
            std::make_shared<GlobalRequestCoordinator>(GlobalRequestCoordinatorPolicies::unthrottled(),
                                                       [](std::chrono::nanoseconds, std::stop_token) {});
        UnpaywallClient unpaywall(http, std::make_shared<UnpaywallRequestGate>(1.0));
        pipeline = std::make_unique<AppPipeline>(AppPipeline::Services{
            .database = database,
            .openAlexClient = std::make_shared<const OpenAlexClient>(http, unpaced, 5, openAlex.baseURL(),
                                                                     LocalCalendar("UTC")),
            .credentialService = std::make_shared<SharedCredentialService>(
                sharedPart(database, &AppDatabase::sharedCredentials), std::make_shared<NoSecrets>()),
            .accountService = nullptr,
            .llmService = std::make_shared<const LLMService>(http),
            .reportBuilder = std::make_shared<const ReportBuilder>(),
            .delivery = std::make_shared<const NoDelivery>(),
            .fullTextResolverService = std::make_shared<const FullTextResolverService>(
                std::make_shared<AppDatabaseFullTextStore>(database), sandbox.paths(), std::move(unpaywall),
                http, PDFIngestionService{}, unpaced,
                std::make_shared<PDFDownloadCoordinator>(PDFDownloadCoordinatorPolicy::unthrottled())),
        });
    }

    void clearPapers() {
        database->withConnection(
            [](SQLiteDatabase& connection) { connection.execute("DELETE FROM papers;"); });
    }

    // The works one run stores, collected the way the run does.
    std::vector<FetchedPaper> works() const {
        std::vector<FetchedPaper> all;
        for (const auto& source : database->workflows().loadConfiguration(workflowID).journalSources) {
            auto kept =
                pipeline->fetchRun().filterFetchedWorks(pipeline->fetchRun().fetchWorks(source), source);
            all.insert(all.end(), kept.begin(), kept.end());
        }
        return all;
    }
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void fetchRun(benchmark::State& state) {
    FetchScene scene;
    const auto works = scene.works();
    double runSeconds = 0;
    double storeSeconds = 0;
    std::int64_t stored = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const FetchSummary summary = scene.pipeline->fetchNewPapers(scene.workflowID);
        runSeconds += secondsSince(start);
        stored = summary.insertedCount;

        state.PauseTiming();
        scene.clearPapers();
        const auto storeStart = std::chrono::steady_clock::now();
        scene.database->papers().upsertFetchedPapers(works, scene.workflowID, false);
        storeSeconds += secondsSince(storeStart);
        scene.clearPapers();
        state.ResumeTiming();
    }
    state.counters["works_stored"] = static_cast<double>(stored);
    state.counters["database_share"] = storeSeconds / runSeconds;
}
BENCHMARK(fetchRun)->Unit(benchmark::kMillisecond)->Iterations(10);

void upsertOnly(benchmark::State& state) {
    FetchScene scene;
    const auto works = scene.works();
    for (auto _ : state) {
        scene.database->papers().upsertFetchedPapers(works, scene.workflowID, false);
        state.PauseTiming();
        scene.clearPapers();
        state.ResumeTiming();
    }
    state.counters["works"] = static_cast<double>(works.size());
}
BENCHMARK(upsertOnly)->Unit(benchmark::kMillisecond)->Iterations(10);

std::string sqlText(const std::optional<std::string>& text) {
    if (!text) {
        return "NULL";
    }
    std::string out = "'";
    for (char c : *text) {
        out += c;
        if (c == '\'') {
            out += '\'';
        }
    }
    return out + "'";
}

// The same rows through the sqlite3 tool: schema first, then one timed
// transaction of INSERT statements.
void sqliteToolInsert(benchmark::State& state) {
    FetchScene scene;
    const auto works = scene.works();
    const auto script = scene.sandbox.root / "insert.sql";
    {
        const std::string now = sqlText(formatTimestamp(std::chrono::system_clock::now()));
        std::ofstream sql(script);
        sql << "BEGIN;\n";
        for (const auto& work : works) {
            sql << "INSERT INTO papers (workflow_id, openalex_id, issn, journal, title, authors, abstract, "
                   "url, "
                   "doi, publication_date, publication_year, volume, issue, first_page, last_page, "
                   "first_seen_at, last_seen_at, state, created_at, updated_at) VALUES ("
                << sqlText(scene.workflowID) << "," << sqlText(work.openAlexID) << "," << sqlText(work.issn)
                << "," << sqlText(work.citation.journal) << "," << sqlText(work.citation.title) << ","
                << sqlText(work.citation.authors) << "," << sqlText(work.abstract) << ","
                << sqlText(work.citation.url) << "," << sqlText(work.citation.doi) << ","
                << sqlText(work.citation.publicationDate) << ","
                << (work.publicationYear ? std::to_string(*work.publicationYear) : "NULL") << ","
                << sqlText(work.volume) << "," << sqlText(work.issue) << "," << sqlText(work.firstPage) << ","
                << sqlText(work.lastPage) << "," << now << "," << now << ",'queued'," << now << "," << now
                << ");\n";
        }
        sql << "COMMIT;\n";
    }
    for (auto _ : state) {
        state.PauseTiming();
        const auto file = scene.sandbox.root / "cli.db";
        std::filesystem::remove(file);
        {
            SQLiteDatabase database(file);
            DatabaseSchema::createCurrentSchema(database);
            database.execute("PRAGMA journal_mode = WAL;");
        }
        const auto command = "sqlite3 '" + file.string() + "' < '" + script.string() + "'";
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sqlite3 failed");
        }
    }
    state.counters["works"] = static_cast<double>(works.size());
}
BENCHMARK(sqliteToolInsert)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
} // namespace vellicor
