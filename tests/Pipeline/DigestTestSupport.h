#pragma once

#include "PipelineTestSupport.h"

#include "Domain/LLMProfile.h"
#include "Domain/OutputConfig.h"
#include "Platform/Json.h"
#include "Reports/RenderService.h"
#include "Support/LoopbackServer.h"

#include "FakeNotionAPI.h"

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vellicor::test {

// Counted events that tests wait for instead of sleeping: a loopback
// service notes what reached it, a watcher notes that a child ended.
class Rendezvous {
public:
    void note(const std::string& event);
    std::size_t count(const std::string& event) const;
    // Blocks until `ready` holds (checked under the lock after every note).
    void waitUntil(const std::function<bool(const std::map<std::string, std::size_t>&)>& ready) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<std::string, std::size_t> m_counts; // guarded by m_mutex
};

// One answer of the chat model fake.
struct ModelAnswer {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// The paper id an OpenAI-compatible analysis or repair request is about
// (from its user text); empty when it names none.
std::string requestedPaperID(const Json& body);
// A reply that decodes as the analysis of the paper.
std::string validAnalysisReply(const std::string& paperID);

// An OpenAI-compatible chat completions service on plain HTTP at 127.0.0.1
// (keys may go there: it is this machine). Answers every analysis request
// with a valid analysis of its paper unless the responder answers instead;
// a held paper's request is noted as "held" and left unanswered until
// releaseHeld() (the server cannot stop before). Notes "request:<paper>"
// on arrival and "answered:<paper>" once answered. Thread-safe.
class FakeChatModel {
public:
    using Responder = std::function<std::optional<ModelAnswer>(const std::string& paperID)>;

    explicit FakeChatModel(std::shared_ptr<Rendezvous> events = std::make_shared<Rendezvous>());
    ~FakeChatModel();

    std::string baseURL() const; // ".../v1"
    int port() const { return m_server.port(); }
    void setResponder(Responder responder);
    void holdPaper(const std::string& paperID);
    void releaseHeld();
    // Paper ids of every request so far, in arrival order.
    std::vector<std::string> requestedPaperIDs() const;
    Rendezvous& events() { return *m_events; }

private:
    std::shared_ptr<Rendezvous> m_events;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    Responder m_responder;                // guarded by m_mutex
    std::optional<std::string> m_held;    // guarded by m_mutex
    bool m_releasing = false;             // guarded by m_mutex
    std::vector<std::string> m_requested; // guarded by m_mutex
    LoopbackServer m_server;
};

// The engine test of digest and delivery retry runs: the pipeline fixture
// with a chat model on loopback, the Notion fake, fake CUPS tools and the
// real report drawing, and helpers to shape the workflow.
class DigestRunTest : public PipelineTest {
public:
    static constexpr const char* modelKey = "sk-test-digest-0123456789";
    static std::string modelKeyText() { return modelKey; }

protected:
    DigestRunTest();
    ~DigestRunTest() override;

    // A profile of the chat model ("deepseek", whose key is stored).
    LLMProfile modelProfile(const std::string& id,
                            LLMProfilePurpose purpose = LLMProfilePurpose::abstractAnalysis) const;
    OutputConfig folderOutput(OutputKind kind, const std::filesystem::path& folder,
                              bool enabled = true) const;
    OutputConfig notionOutput(bool enabled = true) const;
    OutputConfig printerOutput(bool enabled = true) const;
    // Replaces the workflow's models and outputs (and the full-text switch).
    void configure(const std::vector<LLMProfile>& profiles, const std::vector<OutputConfig>& outputs,
                   bool fullText = false);
    // Queued papers "W<first>"… of the workflow, oldest publication first; returns their ids.
    std::vector<std::int64_t> addPapers(int number, int first = 1);

    // The engine over these fakes, built on first use.
    AppPipeline& engine();
    AppPipeline::Services digestServices();

    std::filesystem::path pdfFolder() const { return sandbox() / "out" / "pdf"; }
    std::filesystem::path markdownFolder() const { return sandbox() / "out" / "md"; }
    // The files of a folder, sorted by name; none when it does not exist.
    static std::vector<std::string> filesIn(const std::filesystem::path& folder);
    // "kind status error" of every delivery row, oldest first.
    std::vector<std::string> deliveryRows();
    // "openalex-id state" of every paper, by id.
    std::vector<std::string> paperStates();
    // Makes the fake lp fail with this message (exit status 1).
    void failPrinter(const std::string& message);
    std::string lpArguments() const;

    FakeChatModel& model() { return m_model; }
    FakeNotionAPI& notion() { return m_notion; }

private:
    FakeChatModel m_model;
    FakeNotionAPI m_notion;
    std::shared_ptr<RenderService> m_render;
    std::unique_ptr<AppPipeline> m_engine;
};

} // namespace vellicor::test
