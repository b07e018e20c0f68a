// A digest run in a child process killed (SIGKILL) in the middle of its
// analysis and in the middle of its deliveries; the next start's recovery,
// the retry of the deliveries and the next digest finish the work: no paper
// lost, none analysed twice, no file written twice. The child is this test
// program run again on one disabled test; the loopback services stay in the
// parent, which kills the child when the request it waits for arrives.
#include "DigestTestSupport.h"

#include "Domain/DeliveryRetrySummary.h"
#include "Domain/DigestSummary.h"
#include "Domain/SharedCredentialKind.h"
#include "Domain/WorkflowRecord.h"
#include "LLM/LLMService.h"
#include "Pipeline/DestinationReportDelivery.h"
#include "Platform/CurlHttpClient.h"
#include "Reports/DestinationService.h"
#include "Reports/NotionClient.h"
#include "Reports/ReportBuilder.h"
#include "Retrieval/AppDatabaseFullTextStore.h"
#include "Retrieval/FullTextResolverService.h"
#include "Retrieval/UnpaywallClient.h"
#include "Retrieval/UnpaywallRequestGate.h"
#include "Storage/RecoverySummary.h"
#include "Storage/RunRepository.h"
#include "Storage/WorkflowRepository.h"
#include "Support/TestCertificateAuthority.h"

#include "ReportPDFWarmUp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// POSIX leaves this declaration to the program. It has to stand at global scope, since inside the
// namespace it would name a different variable.
extern char** environ;

namespace vellicor {
namespace {

namespace fs = std::filesystem;

// The child is this same program, so the registration happens in it as well as in the parent.
const auto* const digestCrashWarmUp = ::testing::AddGlobalTestEnvironment(new test::ReportPDFWarmUp);

// Must match the suite and test name of the TEST below. If they drift apart the filter selects
// nothing, the child ends at once, and the parent's checks on "child-ended" fail.
constexpr const char* childTest = "DigestCrashChild.DISABLED_RunsTheDigestOfTheParentsDatabase";
// These names are the whole contract between the processes: childVariables() writes them and the
// child test reads them back.
constexpr const char* sandboxVariable = "VELLICOR_DIGEST_CHILD_SANDBOX";
constexpr const char* caVariable = "VELLICOR_DIGEST_CHILD_CA";
constexpr const char* notionPortVariable = "VELLICOR_DIGEST_CHILD_NOTION_PORT";

// An unset variable becomes an empty string, because building a std::string from a null pointer is
// undefined.
std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The child: the parent's database, the parent's model service and a
// Notion address that reaches the parent; one digest run.
TEST(DigestCrashChild, DISABLED_RunsTheDigestOfTheParentsDatabase) {
    const fs::path root = environmentValue(sandboxVariable);
    // Without the parent's variable, as when disabled tests are run by hand, the test stops here,
    // before it opens a database.
    ASSERT_FALSE(root.empty());
    const auto paths = AppPaths::live({root / "home", root / "data", root / "config"});
    auto database = std::make_shared<AppDatabase>(paths, test::pipelineCatalogSources());
    auto credentials = std::make_shared<SharedCredentialService>(
        sharedPart(database, &AppDatabase::sharedCredentials), std::make_shared<test::InMemorySecretStore>());
    // The secret store lives in memory and the child shares none with its parent, so both secrets
    // have to be saved again in this process.
    credentials->saveSecret(test::DigestRunTest::modelKeyText(), LLMProvider{"deepseek"}.credentialKind());
    credentials->saveSecret(test::FakeNotionAPI::token, SharedCredentialKind::notionToken());

    CurlHttpClientOptions notionOptions;
    notionOptions.caFile = environmentValue(caVariable);
    // Requests to api.notion.com:443 are sent to the parent's loopback port, and the CA file lets
    // the child accept that server's certificate. When the parent passes no Notion variables, the
    // file is empty and the port is 0, which does no harm as long as no Notion output is
    // configured.
    notionOptions.hostMappings = {
        {"api.notion.com", 443, "127.0.0.1", std::atoi(environmentValue(notionPortVariable).c_str())}};
    // The child inherits the parent's environment, and a proxy named there could otherwise take
    // the connection away from loopback.
    notionOptions.bypassProxies = true;
    const test::FakeOpenAlex openAlex;
    const auto session = test::makeTestHttpClient();
    UnpaywallClient unpaywall(session, std::make_shared<UnpaywallRequestGate>(1.0));
    // The engine is put together by hand because the parent's fixture objects do not exist in this
    // process. The dispatch sleep does nothing, so the pauses between model requests cost no real
    // time.
    AppPipeline engine(AppPipeline::Services{
        .database = database,
        .openAlexClient = openAlex.client(),
        .credentialService = credentials,
        .accountService = nullptr,
        .llmService = std::make_shared<const LLMService>(session),
        .dispatchSleep = [](std::chrono::nanoseconds, std::stop_token) {},
        .reportBuilder = std::make_shared<const ReportBuilder>(),
        .delivery =
            std::make_shared<const DestinationReportDelivery>(std::make_shared<const DestinationService>(
                std::make_shared<const RenderService>(), credentials,
                NotionClient(std::make_shared<CurlHttpClient>(notionOptions), test::FakeNotionAPI::baseURL),
                root / "Reports")),
        .fullTextResolverService = std::make_shared<const FullTextResolverService>(
            std::make_shared<AppDatabaseFullTextStore>(database), paths, std::move(unpaywall), session,
            PDFIngestionService{1400, 2000, 12000}, test::unthrottledRequestCoordinator(),
            test::unthrottledDownloadCoordinator()),
    });
    // Expects the parent to have stored a workflow already, since front() on an empty list is
    // undefined. The call is meant never to return: the parent kills the process while it runs.
    engine.generateDailyReport(database->workflows().listWorkflows().front().id);
    ADD_FAILURE() << "the digest ran to its end before the parent stopped it";
}

// This program run again on the child test, watched by a thread that
// notes "child-ended" when it has ended.
class ChildDigest {
public:
    // Starts the child at once. The events object is kept by reference and used from the watcher
    // thread, so it must outlive this object.
    ChildDigest(test::Rendezvous& events, const std::vector<std::pair<std::string, std::string>>& variables)
        : m_events(events) {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            environment.emplace_back(*entry);
        }
        for (const auto& [name, value] : variables) {
            environment.push_back(name + "=" + value);
        }
        // Pointers are taken only after the environment strings are complete. Another push_back
        // could move them and leave the earlier pointers dangling.
        std::vector<char*> envp;
        for (auto& entry : environment) {
            envp.push_back(entry.data());
        }
        // posix_spawn finds the end of the list by this null pointer, and argv ends the same way.
        envp.push_back(nullptr);
        // On Linux this link names the running executable, whatever the working directory or the
        // name it was started by.
        std::string program = fs::read_symlink("/proc/self/exe").string();
        std::string filter = std::string("--gtest_filter=") + childTest;
        std::string disabled = "--gtest_also_run_disabled_tests";
        std::vector<char*> argv{program.data(), filter.data(), disabled.data(), nullptr};
        // posix_spawn returns the error number itself instead of setting errno.
        const int failed = posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data());
        if (failed != 0) {
            ADD_FAILURE() << "the child could not be started: " << failed;
            // A pid of -1 keeps kill() from sending a signal; passed to ::kill, it would address
            // every process the user may signal.
            m_pid = -1;
            // Noted here too, since no watcher will do so and a test waiting for an event would
            // otherwise hang.
            m_events.note("child-ended");
            return;
        }
        // Collecting the child on its own thread lets a test wait for a request and for an early
        // end of the child through the same events. The status is stored before the note, and
        // kill() reads it after joining.
        m_watcher = std::jthread([this] {
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_status = status;
            m_events.note("child-ended");
        });
    }
    // Covers a test that leaves early through a failed ASSERT: the child is still killed and
    // collected.
    ~ChildDigest() { kill(); }

    // SIGKILL, then waits until it has ended; true when the signal ended it.
    bool kill() {
        // After the first join the thread is no longer joinable, so a second call, such as the
        // destructor's, sends no signal and returns the same answer.
        if (m_pid > 0 && m_watcher.joinable()) {
            ::kill(m_pid, SIGKILL);
            m_watcher.join();
        }
        // False when the child ended by itself, and also when it never started, because a status
        // of 0 is a normal exit.
        return WIFSIGNALED(m_status) && WTERMSIG(m_status) == SIGKILL;
    }

private:
    test::Rendezvous& m_events;
    pid_t m_pid = -1;
    int m_status = 0;
    std::jthread m_watcher;
};

// A Notion address that notes every request as "notion" and leaves it
// unanswered until the test ends.
class SilentNotion {
public:
    explicit SilentNotion(test::Rendezvous& events) {
        // The handler is registered before the server starts, and it uses the events by reference
        // from a server thread, so they must outlive this object.
        m_server.server().Get(".*", [this, &events](const httplib::Request&, httplib::Response& response) {
            events.note("notion");
            std::unique_lock lock(m_mutex);
            // The predicate covers spurious wake-ups and a release that came before the wait
            // began; the mutex is free while the handler waits.
            m_released.wait(lock, [&] { return m_releasing; });
            response.status = 503;
        });
        m_server.start();
    }
    // The order matters: set the flag under the lock, wake the waiting handlers, then stop the
    // server. Stopping first would leave a handler parked in its wait while the server tries to
    // wind down.
    ~SilentNotion() {
        {
            const std::lock_guard lock(m_mutex);
            m_releasing = true;
        }
        m_released.notify_all();
        m_server.stop();
    }
    int port() const { return m_server.port(); }
    const fs::path& caFile() const { return m_authority.caFile(); }

private:
    // Declared before the server, whose initializer takes it. The server comes last, so it is
    // destroyed first, before the mutex and condition its handlers use.
    test::TestCertificateAuthority m_authority{{"api.notion.com"}};
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_releasing = false; // guarded by m_mutex
    test::LoopbackServer m_server{m_authority};
};

class DigestCrashTest : public test::DigestRunTest {
protected:
    // Without a SilentNotion the child gets the sandbox alone, which suits a workflow that has no
    // Notion output.
    std::vector<std::pair<std::string, std::string>> childVariables(const SilentNotion* notion = nullptr) {
        std::vector<std::pair<std::string, std::string>> variables{{sandboxVariable, sandbox().string()}};
        if (notion) {
            variables.emplace_back(caVariable, notion->caFile().string());
            variables.emplace_back(notionPortVariable, std::to_string(notion->port()));
        }
        return variables;
    }

    // Reads the database directly, so it can be polled while the child is still writing to it.
    std::set<std::int64_t> papersWithSucceededJobs() {
        std::set<std::int64_t> ids;
        for (const auto& row :
             raw().query("SELECT paper_id FROM digest_paper_jobs WHERE status = 'succeeded';")) {
            ids.insert(*row.at("paper_id").int64Value());
        }
        return ids;
    }

    // Every paper has exactly one stored analysis and one succeeded model attempt.
    void expectEachPaperAnalysedOnce(const std::vector<std::int64_t>& papers) {
        for (const auto id : papers) {
            SCOPED_TRACE("paper " + std::to_string(id));
            EXPECT_EQ(
                count("SELECT COUNT(*) FROM digest_paper_jobs WHERE paper_id = ? AND status = 'succeeded';",
                      {id}),
                1);
            // Checked beside the job because a paper asked twice could still end with one
            // succeeded job; its attempts would then number two.
            EXPECT_EQ(
                count("SELECT COUNT(*) FROM llm_attempts WHERE paper_id = ? AND status = 'succeeded';", {id}),
                1);
        }
    }
};

TEST_F(DigestCrashTest, KilledDuringTheAnalysisTheResumedRunAnalysesOnlyWhatWasLeft) {
    configure({modelProfile("a1")}, {folderOutput(OutputKind::markdown, markdownFolder()),
                                     folderOutput(OutputKind::pdf, pdfFolder())});
    const auto papers = addPapers(4);
    const std::string held = std::to_string(papers[2]);
    // Set before the child starts, so that the request for the third paper cannot slip through.
    model().holdPaper(held);
    {
        ChildDigest child(model().events(), childVariables());
        // With four papers and one held, three answers are the most that can arrive. The wait also
        // ends on "child-ended", so a child that fails early makes the next assertion fail instead
        // of blocking the test.
        model().events().waitUntil([](const auto& counts) {
            std::size_t answered = 0;
            for (const auto& [event, number] : counts) {
                answered += event.starts_with("answered:") ? number : 0;
            }
            return counts.contains("child-ended") || (counts.contains("held") && answered >= 3);
        });
        ASSERT_EQ(model().events().count("child-ended"), 0u) << "the child ended before the held request";
        // An answer is stored a moment after the model sends it: the kill
        // falls once the three answered papers are stored, so that it
        // interrupts the held paper alone (a kill between an attempt's row
        // and its job's would rightly have that paper asked again).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The deadline bounds the polling; if it passes, the assertion below reports the missing
        // rows.
        while (papersWithSucceededJobs().size() < 3 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(papersWithSucceededJobs().size(), 3u) << "the answered papers were not stored";
        // Also proves that the signal ended the child, rather than the run having finished just
        // before.
        ASSERT_TRUE(child.kill());
    }
    // Needed before the resumed run, which asks for the held paper again and must get its answer.
    model().releaseHeld();
    // Marks where the child's requests end in the model's list; what follows this index was asked
    // by the resumed run.
    const auto before = model().requestedPaperIDs().size();
    const auto storedBefore = papersWithSucceededJobs();
    EXPECT_FALSE(storedBefore.contains(papers[2]));
    // SIGKILL gives the child no chance to close its run, so the row still says running, and that
    // is what the recovery looks for.
    EXPECT_EQ(count("SELECT COUNT(*) FROM runs WHERE status = 'running';"), 1);

    const RecoverySummary recovered = database().runs().recoverInterruptedState();
    EXPECT_EQ(recovered.interruptedRunCount, 1);
    const DigestSummary summary = engine().generateDailyReport(workflowID());

    // The resumed run's summary covers the whole digest: the three papers analysed in the child
    // and the one analysed here.
    EXPECT_EQ(summary.selectedCount, 4);
    EXPECT_EQ(summary.succeededPaperCount, 4);
    EXPECT_EQ(summary.deliveredOutputs, 2);
    // Only the papers without a stored analysis went to the model again.
    const auto requested = model().requestedPaperIDs();
    for (auto it = requested.begin() + static_cast<std::ptrdiff_t>(before); it != requested.end(); ++it) {
        // The model lists ids as text, so they are converted before the lookup in the set of row
        // ids.
        EXPECT_FALSE(storedBefore.contains(std::stoll(*it))) << "paper " << *it << " was analysed twice";
    }
    expectEachPaperAnalysedOnce(papers);
    // The interrupted run was resumed, not replaced.
    EXPECT_EQ(count("SELECT COUNT(*) FROM runs WHERE kind = 'digest';"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM reports;"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM report_entries;"), 4);
    EXPECT_EQ(paperStates(),
              (std::vector<std::string>{"W1 delivered", "W2 delivered", "W3 delivered", "W4 delivered"}));
    EXPECT_EQ(filesIn(markdownFolder()).size(), 1u);
    EXPECT_EQ(filesIn(pdfFolder()).size(), 1u);
}

TEST_F(DigestCrashTest, KilledDuringTheDeliveriesOnlyTheUnfinishedOutputsAreDeliveredAgain) {
    configure({modelProfile("a1")}, {folderOutput(OutputKind::markdown, markdownFolder()), notionOutput(),
                                     folderOutput(OutputKind::pdf, pdfFolder())});
    const auto papers = addPapers(3);
    {
        // Declared before the child and therefore destroyed after it: the child is dead before its
        // waiting request is released and can never act on the late answer.
        SilentNotion silentNotion(model().events());
        ChildDigest child(model().events(), childVariables(&silentNotion));
        model().events().waitUntil(
            [](const auto& counts) { return counts.contains("child-ended") || counts.contains("notion"); });
        ASSERT_EQ(model().events().count("child-ended"), 0u) << "the child ended before its Notion delivery";
        ASSERT_TRUE(child.kill());
    }
    // The Markdown file is written; Notion and PDF were still running.
    EXPECT_EQ(filesIn(markdownFolder()).size(), 1u);
    // The run is held at its Notion request, yet the PDF row is already running. Recovery can
    // therefore see that output as unfinished too.
    EXPECT_EQ(deliveryRows(), (std::vector<std::string>{"markdown succeeded <null>", "notion running <null>",
                                                        "pdf running <null>"}));

    const RecoverySummary recovered = database().runs().recoverInterruptedState();
    EXPECT_EQ(recovered.interruptedRunCount, 1);
    // Notion and PDF. The Markdown row had already succeeded and is left as it was.
    EXPECT_EQ(recovered.interruptedDeliveryCount, 2);
    EXPECT_EQ(paperStates(),
              (std::vector<std::string>{"W1 delivery_failed", "W2 delivery_failed", "W3 delivery_failed"}));

    // This engine runs in the parent and reaches the fixture's Notion fake, which answers, not the
    // silent one. Two deliveries are tried; Markdown is not repeated.
    const DeliveryRetrySummary retried = engine().retryFailedDeliveries(workflowID(), std::nullopt);
    EXPECT_EQ(retried, (DeliveryRetrySummary{1, 1, 2, 2, 0}));
    const DigestSummary next = engine().generateDailyReport(workflowID());
    // All papers are delivered, so the next digest finds nothing to select and returns a summary
    // of default values.
    EXPECT_EQ(next, DigestSummary{});

    expectEachPaperAnalysedOnce(papers);
    // Three papers, three requests: neither the retry nor the second digest went back to the
    // model.
    EXPECT_EQ(model().requestedPaperIDs().size(), 3u);
    EXPECT_EQ(paperStates(), (std::vector<std::string>{"W1 delivered", "W2 delivered", "W3 delivered"}));
    EXPECT_EQ(filesIn(markdownFolder()).size(), 1u);
    EXPECT_EQ(filesIn(pdfFolder()).size(), 1u);
    // The child never got past its unanswered request, so the one page was created by the retry.
    EXPECT_EQ(notion().requestsTo("POST", "pages").size(), 1u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM reports;"), 1);
}

} // namespace
} // namespace vellicor
