// The analysis engine of one digest run: 50 papers against a loopback
// provider that answers at once, with no spacing between request starts;
// 25 papers with full text (the 10 sampled pages of a real PDF, page images
// included) and 25 with the abstract only. Goals: at most 20 ms of the
// engine's own CPU per paper (prompts, request bodies, decoding, rows) and a
// peak resident memory under 400 MB.
//
// "engine_cpu_ms_per_paper" is the process's CPU time during
// LLMOrchestrator::process minus that of the provider's thread (read from
// its own thread clock), divided by the papers; it includes libcurl's work
// of sending the requests and SQLite's of writing the rows. "peak_rss_mb" is
// the process's peak resident set (getrusage) over the three runs; about
// 220 MB of it are the 25 papers' sampled pages the engine is handed. The
// requests hold at most LLMService's page-image budget of them at once.
//
// The peak depends on the allocator: glibc gives each of the run's job
// threads an arena of its own and, once a freed request body has raised its
// mmap threshold, keeps the freed bodies in those arenas. Run it as the
// application should run, e.g.
//   MALLOC_ARENA_MAX=4 MALLOC_MMAP_THRESHOLD_=1048576 build/bench/bench/LLMEngineBench
// and, for comparison, without those variables.
#include "Domain/FetchSummary.h"
#include "Domain/FetchedPaper.h"
#include "Domain/LLMResolvedRoute.h"
#include "Domain/PreparedPaperAnalysisContext.h"
#include "Domain/ReportStructure.h"
#include "Domain/RunRecord.h"
#include "Domain/WorkflowRecord.h"
#include "LLM/AppDatabaseAnalysisRecordStore.h"
#include "LLM/LLMDispatchScheduler.h"
#include "LLM/LLMOrchestrator.h"
#include "LLM/LLMService.h"
#include "Platform/CurlHttpClient.h"
#include "Platform/Json.h"
#include "Platform/LoopbackListener.h"
#include "Platform/MemoryAllocator.h"
#include "Retrieval/PDFIngestionService.h"
#include "Storage/AppDatabase.h"
#include "Storage/AppPaths.h"
#include "Storage/CatalogSources.h"
#include "Storage/PaperRepository.h"
#include "Storage/RunRepository.h"
#include "Storage/WorkflowRepository.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <time.h>

namespace vellicor {
namespace {

constexpr int fullTextPapers = 25;
constexpr int abstractPapers = 25;

struct EmptyJournals : JournalCatalogSource {
    std::string fingerprint() const override { return "bench-journal"; }
    JournalCatalogSeedPayload load() const override { return {{}, "bench-journal", 1}; }
};

struct EmptyTopics : TopicCatalogSource {
    std::string fingerprint() const override { return "bench-topic"; }
    TopicCatalogSeedPayload load() const override { return {{}, "bench-topic", 1}; }
};

double cpuSeconds(clockid_t clock) {
    timespec time{};
    clock_gettime(clock, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// A complete analysis of every module, as a model writes it.
std::string analysisReply() {
    std::string argument;
    while (argument.size() < 3 * 700) {
        argument += "本文以多期面板数据论证社区治理与城市更新之间的关系。";
    }
    const Json object = {{"paperId", "0"},
                         {"shortHook", "城市更新如何改变社区治理。"},
                         {"apaCitation", "Li, W. (2024). Urban renewal. Urban Studies, 61(3), 1-20."},
                         {"abstractTranslation", "本文研究城市更新对社区治理的影响。"},
                         {"plainExplanation", "作者用数据说明了更新项目如何改变居民参与。"},
                         {"researchQuestion", "城市更新是否提升了社区治理水平？"},
                         {"methodAndEvidence", "多期面板数据与双重差分。"},
                         {"keyFindings", "更新项目提升了居民参与度。"},
                         {"contribution", "提供了新的因果证据。"},
                         {"detailedArgument", argument},
                         {"limitations", "样本仅限于一座城市。"},
                         {"relevanceStatus", "relevant"},
                         {"relevanceText", "与研究方向直接相关。"}};
    const Json reply = {
        {"id", "chatcmpl-bench"},
        {"object", "chat.completion"},
        {"choices", Json::array({{{"index", 0},
                                  {"message", {{"role", "assistant"}, {"content", object.dump()}}},
                                  {"finish_reason", "stop"}}})},
        {"usage", {{"prompt_tokens", 5000}, {"completion_tokens", 1500}, {"total_tokens", 6500}}}};
    return reply.dump();
}

// An OpenAI-compatible provider on 127.0.0.1 that answers every request at
// once, once its body has arrived, with the same complete analysis. Its
// thread's CPU time is read in every callback, so the engine's share can be
// told apart from the provider's.
class InstantProvider {
public:
    InstantProvider()
        : m_listener(1 << 20) {
        const std::string body = analysisReply();
        m_reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        LoopbackListener::Events events;
        events.accepted = [](LoopbackListener::ConnectionID) { return true; };
        events.received = [this](LoopbackListener::ConnectionID connection, std::string_view bytes, bool) {
            auto& buffer = m_buffers[connection];
            buffer.append(bytes);
            const auto headerEnd = buffer.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                std::size_t length = 0;
                const auto field = buffer.find("Content-Length:");
                if (field != std::string::npos && field < headerEnd) {
                    length = std::stoull(buffer.substr(field + 15, headerEnd - field - 15));
                }
                if (buffer.size() >= headerEnd + 4 + length) {
                    m_buffers.erase(connection);
                    m_listener.reply(connection, m_reply);
                }
            }
            m_threadCPUSeconds.store(cpuSeconds(CLOCK_THREAD_CPUTIME_ID));
        };
        events.closed = [this](LoopbackListener::ConnectionID connection) { m_buffers.erase(connection); };
        events.failed = [] {};
        m_listener.start(std::move(events));
    }

    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(m_listener.port()) + "/v1"; }
    double threadCPUSeconds() const { return m_threadCPUSeconds.load(); }

private:
    LoopbackListener m_listener;
    std::string m_reply;
    std::map<LoopbackListener::ConnectionID, std::string> m_buffers; // the listener's thread only
    std::atomic<double> m_threadCPUSeconds{0};
};

// The sampled pages of a real 14-page paper: 10 pages with text and PNG images.
const PDFIngestionResult& sampledPages() {
    static const PDFIngestionResult result = PDFIngestionService{1400, 2000, 12000}.ingest(
        std::filesystem::path(VELLICOR_FIXTURES_DIR) / "pdfs" / "tracemonkey.pdf");
    return result;
}

struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "llm-engine-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
};

void analysisRun(benchmark::State& state) {
    // The application tunes the allocator at start; measure the run as it runs there.
    tuneMemoryAllocator();
    const auto& pages = sampledPages();
    if (pages.pageAssets.size() != 10) {
        state.SkipWithError("the sample paper did not give 10 pages");
        return;
    }
    InstantProvider provider;
    const auto session = std::make_shared<CurlHttpClient>(CurlHttpClientOptions{std::nullopt, {}, true, 8});
    const auto service = std::make_shared<LLMService>(session);
    const LLMExecutionPolicy policy{0.0, 3, 1, 90.0, 3, 300.0};

    LLMProfile profile;
    profile.id = "bench";
    profile.provider = LLMProvider{"bench_provider"};
    profile.model = "bench-model";
    profile.baseURL = provider.baseURL();
    profile.maxTokens = 4096;
    const std::vector<LLMResolvedRoute> abstractRoutes = {{profile, "sk-bench"}};
    profile.purpose = LLMProfilePurpose::fullTextAnalysis;
    const std::vector<LLMResolvedRoute> fullTextRoutes = {{profile, "sk-bench"}};

    double engineCPU = 0;
    std::int64_t papers = 0;
    std::int64_t attempts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const ScratchFolder folder;
        const auto paths =
            AppPaths::live({folder.path / "home", folder.path / "data", folder.path / "config"});
        const auto database = std::make_shared<AppDatabase>(
            paths, CatalogSources{std::make_shared<EmptyJournals>(), std::make_shared<EmptyTopics>()});
        const std::string workflowID = database->workflows().listWorkflows().front().id;
        std::vector<FetchedPaper> works;
        std::vector<std::string> openAlexIDs;
        for (int index = 0; index < fullTextPapers + abstractPapers; ++index) {
            FetchedPaper work;
            work.openAlexID = "W" + std::to_string(index + 1);
            work.issn = "0000-0001";
            work.citation.journal = "Urban Studies";
            work.citation.title = "城市更新与社区治理 " + std::to_string(index);
            work.citation.authors = "Li, W.; Wang, X.";
            work.abstract = std::string(1500, 'a');
            work.citation.url = "https://openalex.org/" + work.openAlexID;
            openAlexIDs.push_back(work.openAlexID);
            works.push_back(std::move(work));
        }
        database->papers().upsertFetchedPapers(works, workflowID, false);
        const auto runID = database->runs().startRun(RunKind::digest, workflowID, std::nullopt, std::nullopt);
        std::vector<std::int64_t> paperIDs;
        std::vector<PreparedPaperAnalysisContext> contexts;
        for (const auto& paper : database->papers().fetchPapers(workflowID, openAlexIDs)) {
            paperIDs.push_back(paper.id);
            PreparedPaperAnalysisContext context;
            context.paper = paper;
            auto& input = context.abstractInput;
            input.paperId = std::to_string(paper.id);
            input.title = paper.citation.title;
            input.journal = "Urban Studies";
            input.authors = "Li, W.; Wang, X.";
            input.publicationDate = "2024-05-01";
            input.url = "https://openalex.org/W";
            input.abstract = std::string(1500, 'a');
            input.researchTopicSummary = "城市更新、社区治理";
            input.requestedModules = ReportStructure::defaultStructure().enabledModules;
            if (contexts.size() < fullTextPapers) {
                FullTextAnalysisInput fullText;
                fullText.paperId = input.paperId;
                fullText.title = input.title;
                fullText.journal = input.journal;
                fullText.authors = input.authors;
                fullText.publicationDate = input.publicationDate;
                fullText.url = input.url;
                fullText.researchTopicSummary = input.researchTopicSummary;
                fullText.requestedModules = ReportStructure::fullTextDefault().enabledModules;
                fullText.pageCount = pages.pageCount;
                fullText.textContext = pages.textContext;
                fullText.pageAssets = pages.pageAssets;
                context.fullTextInput = std::move(fullText);
            }
            contexts.push_back(std::move(context));
        }
        const auto jobs = database->runs().createDigestPaperJobs(runID, workflowID, paperIDs);
        const LLMOrchestrator orchestrator(std::make_shared<AppDatabaseAnalysisRecordStore>(database),
                                           service, policy, std::make_shared<LLMDispatchScheduler>(policy));
        state.ResumeTiming();

        const double processBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double providerBefore = provider.threadCPUSeconds();
        const auto outcome =
            orchestrator.process(runID, workflowID, contexts, jobs, abstractRoutes, fullTextRoutes);
        const double processAfter = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        engineCPU += (processAfter - processBefore) - (provider.threadCPUSeconds() - providerBefore);

        state.PauseTiming();
        if (outcome.succeededPaperIDs.size() != paperIDs.size()) {
            state.SkipWithError("not every paper was analysed");
            return;
        }
        papers += static_cast<std::int64_t>(paperIDs.size());
        attempts += outcome.totalAttemptCount;
        state.ResumeTiming();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["engine_cpu_ms_per_paper"] = engineCPU * 1000 / static_cast<double>(papers);
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024;
    state.counters["attempts_per_paper"] = static_cast<double>(attempts) / static_cast<double>(papers);
    state.counters["page_image_kb"] = static_cast<double>(pages.pageAssets.front().dataURL.size()) / 1024;
}

BENCHMARK(analysisRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
} // namespace vellicor
