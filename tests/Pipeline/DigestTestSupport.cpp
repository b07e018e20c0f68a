/*
 * Gives digest tests an engine whose outside services are local fakes, together with helpers that
 * shape a workflow and read back what a run stored. A test first calls configure() and
 * addPapers(), then runs the engine, which sends its analysis requests to the fake chat model and
 * its reports to folders, the Notion fake or shell scripts posing as the print tools. The model
 * finds the paper id in each request and answers from a responder or with a valid analysis, noting
 * events that tests can wait for. Server threads and the test share the model's state, so it is
 * read and changed under a mutex.
 */
#include "DigestTestSupport.h"

#include "Domain/DailyReport.h"
#include "Domain/FetchedPaper.h"
#include "Domain/MarkdownOutputSettings.h"
#include "Domain/NotionOutputSettings.h"
#include "Domain/PDFOutputSettings.h"
#include "Domain/PrinterOutputSettings.h"
#include "Domain/SharedCredentialKind.h"
#include "Domain/WorkflowConfiguration.h"
#include "LLM/LLMService.h"
#include "Pipeline/DestinationReportDelivery.h"
#include "Reports/DestinationService.h"
#include "Storage/PaperRepository.h"
#include "Storage/WorkflowRepository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace vellicor::test {

namespace fs = std::filesystem;

// The lock is dropped before notifying, so a woken waiter can take the mutex at once.
void Rendezvous::note(const std::string& event) {
    {
        const std::lock_guard lock(m_mutex);
        ++m_counts[event];
    }
    m_changed.notify_all();
}

// Uses find because indexing would insert an entry, which a const method cannot do; an event not
// yet noted counts as 0.
std::size_t Rendezvous::count(const std::string& event) const {
    const std::lock_guard lock(m_mutex);
    const auto it = m_counts.find(event);
    return it == m_counts.end() ? 0 : it->second;
}

// The predicate runs with the mutex held, so it must look only at the map it is given; calling
// note() or count() from it would lock the same mutex twice. There is no timeout: the call returns
// only once the predicate holds.
void Rendezvous::waitUntil(
    const std::function<bool(const std::map<std::string, std::size_t>&)>& ready) const {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return ready(m_counts); });
}

std::string requestedPaperID(const Json& body) {
    // Accepts two phrasings: "paperId: 42" and the one that demands a quoted id after 必须为. Both
    // yield "42".
    static const std::regex pattern(R"(paperId(?:: | 必须为 ")(\d+))");
    // The id is looked for in the second message only, so a request with fewer than two yields an
    // empty id.
    if (!body.is_object() || !body.contains("messages") || body["messages"].size() < 2) {
        return {};
    }
    const Json& content = body["messages"][1].value("content", Json());
    std::string text;
    if (content.is_string()) {
        text = content.get<std::string>();
    } else if (content.is_array() && !content.empty() && content[0].contains("text")) {
        // When the content is a list of parts, only the first part is searched.
        text = content[0]["text"].get<std::string>();
    }
    std::smatch match;
    return std::regex_search(text, match, pattern) ? match[1].str() : std::string();
}

std::string validAnalysisReply(const std::string& paperID) {
    Json analysis = {
        {"paperId", paperID}, {"relevanceStatus", "relevant"}, {"relevanceText", "与研究方向相关"}};
    // Each module gets a text that contains its own name, so a test can tell in a report which
    // module a passage came from.
    for (const char* module :
         {"shortHook", "apaCitation", "abstractTranslation", "plainExplanation", "researchQuestion",
          "methodAndEvidence", "keyFindings", "contribution", "detailedArgument", "limitations"}) {
        analysis[module] = std::string(module) + " 的中文内容";
    }
    // The detailed argument is refused below 500 characters.
    std::string argument;
    // 520 repeats of one character clear the limit of 500. The limit counts characters: in UTF-8
    // this text takes 1560 bytes.
    for (int index = 0; index < 520; ++index) {
        argument += "论";
    }
    // Replaces the short placeholder that the loop above stored under the same key.
    analysis["detailedArgument"] = argument;
    return analysis.dump();
}

namespace {

std::string chatCompletion(const std::string& text) {
    return Json{{"id", "chatcmpl-1"},
                {"object", "chat.completion"},
                {"choices", Json::array({{{"index", 0},
                                          {"message", {{"role", "assistant"}, {"content", text}}},
                                          {"finish_reason", "stop"}}})},
                {"usage", {{"prompt_tokens", 100}, {"completion_tokens", 20}, {"total_tokens", 120}}}}
        .dump();
}

} // namespace

// The handler is registered before the server starts, so no request can arrive without one. It
// accepts a POST to any path and may run on several server threads at once, hence the locking.
FakeChatModel::FakeChatModel(std::shared_ptr<Rendezvous> events)
    : m_events(std::move(events)) {
    m_server.server().Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
        const auto body = parseJSON(request.body);
        // A body that is not JSON gives an empty id. The request is still recorded and answered.
        const std::string paperID = body ? requestedPaperID(*body) : std::string();
        Responder responder;
        {
            std::unique_lock lock(m_mutex);
            m_requested.push_back(paperID);
            // The responder is copied under the lock but called after it is released. It may
            // therefore call this fake's own methods, and a slow one does not block other
            // requests.
            responder = m_responder;
            if (m_held == paperID) {
                // Unlocked while noting, so a test woken by "held" can call into the fake at once.
                // A release that slips in before the lock is taken again is not lost, because the
                // wait checks m_releasing before it sleeps.
                lock.unlock();
                m_events->note("held");
                lock.lock();
                m_released.wait(lock, [&] { return m_releasing; });
                // A released request ends with 503 and returns here, so it leaves neither a
                // "request:" nor an "answered:" event; tests have to wait for "held".
                response.status = 503;
                response.set_content("{}", "application/json");
                return;
            }
        }
        m_events->note("request:" + paperID);
        std::optional<ModelAnswer> answer = responder ? responder(paperID) : std::nullopt;
        if (!answer) {
            answer = ModelAnswer{200, chatCompletion(validAnalysisReply(paperID)), {}};
        }
        response.status = answer->status;
        for (const auto& [name, value] : answer->headers) {
            response.set_header(name, value);
        }
        response.set_content(answer->body, "application/json");
        // Noted when the response is filled in, but httplib sends it only after the handler
        // returns. A test that sees this event cannot assume the client already has the answer.
        m_events->note("answered:" + paperID);
    });
    m_server.start();
}

FakeChatModel::~FakeChatModel() {
    // Must come before stop(): a handler still waiting on a held paper could not return otherwise.
    releaseHeld();
    m_server.stop();
}

std::string FakeChatModel::baseURL() const {
    return m_server.baseURL() + "/v1";
}

// Affects requests that arrive from now on; one already being handled keeps the copy it took.
void FakeChatModel::setResponder(Responder responder) {
    const std::lock_guard lock(m_mutex);
    m_responder = std::move(responder);
}

// Call this before the first releaseHeld(). m_releasing stays true from then on, so a later hold
// would not wait.
void FakeChatModel::holdPaper(const std::string& paperID) {
    const std::lock_guard lock(m_mutex);
    m_held = paperID;
}

void FakeChatModel::releaseHeld() {
    {
        const std::lock_guard lock(m_mutex);
        m_releasing = true;
        // Forgetting the held paper together with the release lets a repeated request for it get a
        // normal answer.
        m_held.reset();
    }
    m_released.notify_all();
}

// Returns a copy, so the caller's list does not change while the server goes on. Repeated requests
// appear once per request.
std::vector<std::string> FakeChatModel::requestedPaperIDs() const {
    const std::lock_guard lock(m_mutex);
    return m_requested;
}

DigestRunTest::DigestRunTest() {
    // Stored under the provider that modelProfile() names, which makes such a profile usable
    // without further setup.
    credentials()->saveSecret(modelKey, LLMProvider{"deepseek"}.credentialKind());
    credentials()->saveSecret(FakeNotionAPI::token, SharedCredentialKind::notionToken());
    PrintToolSettings tools;
    // The fake lp writes its arguments to lp-args, one per line, and prints the kind of reply CUPS
    // gives for an accepted job. lpArguments() reads that file.
    tools.lpPath =
        writeFile("tools/lp", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (sandbox() / "lp-args").string() +
                                  "'\necho 'request id is Office_Laser-1 (1 file(s))'\n");
    // The one printer listed has the same name that printerOutput() asks for; change both
    // together.
    tools.lpstatPath = writeFile("tools/lpstat", "#!/bin/sh\nprintf 'Office_Laser\\n'\n");
    // The scripts can be started as programs only with the execute bit set.
    fs::permissions(tools.lpPath, fs::perms::owner_all);
    fs::permissions(tools.lpstatPath, fs::perms::owner_all);
    m_render = std::make_shared<RenderService>(
        ReportPDFRenderer({}, {}, BrandAssetBundle(ResourceLocator({VELLICOR_TEST_RESOURCES_DIR}))), tools,
        sandbox() / "print", [] { return std::string("0C6F2C3E-6E0B-4C43-9B1D-2A8D1C7B5E90"); },
        RenderService::PrinterNamesFunction{});
}

DigestRunTest::~DigestRunTest() {
    // The engine goes first, while the fakes it talks to are still alive. The model's destructor
    // releases once more, which changes nothing.
    m_engine.reset();
    m_model.releaseHeld();
}

// Puts the new script at the path the render service was given, so it takes effect even after the
// engine is built. The message stands inside single quotes in the shell script and must not
// contain one itself. This script writes no lp-args, so an earlier record stays.
void DigestRunTest::failPrinter(const std::string& message) {
    fs::remove(sandbox() / "tools/lp");
    const auto path = writeFile("tools/lp", "#!/bin/sh\necho '" + message + "' >&2\nexit 1\n");
    fs::permissions(path, fs::perms::owner_all);
}

// The marker tells a tool that never ran from one that did; each run overwrites the record of the
// one before.
std::string DigestRunTest::lpArguments() const {
    return fs::exists(sandbox() / "lp-args") ? readFileBytes(sandbox() / "lp-args") : "(not run)";
}

LLMProfile DigestRunTest::modelProfile(const std::string& id, LLMProfilePurpose purpose) const {
    LLMProfile profile;
    profile.id = id;
    profile.workflowID = workflowID();
    profile.purpose = purpose;
    profile.provider = LLMProvider{"deepseek"};
    profile.model = "deepseek-chat";
    // Points at this fixture's own server, so the profile is good only as long as the fixture
    // lives.
    profile.baseURL = m_model.baseURL();
    profile.apiKeyRef = "deepseek";
    profile.maxTokens = 2048;
    return profile;
}

OutputConfig DigestRunTest::folderOutput(OutputKind kind, const fs::path& folder, bool enabled) const {
    OutputConfig config;
    // The id follows from the kind, so two outputs of the same kind would share one id.
    config.id = "output-" + std::string(enumText(kind));
    config.workflowID = workflowID();
    config.kind = kind;
    config.enabled = enabled;
    // Any kind other than PDF gets Markdown settings, so pass only these two; Notion and the
    // printer have their own helpers.
    config.configJSON = kind == OutputKind::pdf ? encodeJSON(PDFOutputSettings{folder.string()})
                                                : encodeJSON(MarkdownOutputSettings{folder.string()});
    return config;
}

OutputConfig DigestRunTest::notionOutput(bool enabled) const {
    NotionOutputSettings settings;
    settings.databaseID = FakeNotionAPI::dataSourceID;
    OutputConfig config;
    config.id = "output-notion";
    config.workflowID = workflowID();
    config.kind = OutputKind::notion;
    config.enabled = enabled;
    config.configJSON = encodeJSON(settings);
    return config;
}

OutputConfig DigestRunTest::printerOutput(bool enabled) const {
    PrinterOutputSettings settings;
    settings.printerName = "Office_Laser";
    settings.paperName = "A4";
    OutputConfig config;
    config.id = "output-printer";
    config.workflowID = workflowID();
    config.kind = OutputKind::printer;
    config.enabled = enabled;
    config.configJSON = encodeJSON(settings);
    return config;
}

void DigestRunTest::configure(const std::vector<LLMProfile>& profiles,
                              const std::vector<OutputConfig>& outputs, bool fullText) {
    // Every kind has a stored row (loading re-creates missing ones): the
    // kinds not listed are written switched off.
    auto allOutputs = outputs;
    // With only Markdown listed, for example, PDF, printer and Notion are added as disabled rows.
    // The check looks at the caller's list, not at the one being extended.
    for (const auto kind : {OutputKind::pdf, OutputKind::markdown, OutputKind::printer, OutputKind::notion}) {
        if (std::none_of(outputs.begin(), outputs.end(),
                         [&](const OutputConfig& output) { return output.kind == kind; })) {
            allOutputs.push_back(kind == OutputKind::notion ? notionOutput(false)
                                 : kind == OutputKind::printer
                                     ? printerOutput(false)
                                     : folderOutput(kind, sandbox() / "unused", false));
        }
    }
    // Loaded first so that the journal sources, Zotero settings and other workflow fields are
    // saved back unchanged.
    auto configuration = database().workflows().loadConfiguration(workflowID());
    configuration.workflow.fullTextAnalysisEnabled = fullText;
    // The stored chain keeps at least one profile; an empty one is written raw.
    database().workflows().saveConfiguration(configuration.workflow, configuration.journalSources,
                                             profiles.empty() ? configuration.llmProfiles : profiles,
                                             allOutputs, configuration.zoteroSettings);
    // Runs after the save, which was given the loaded profiles in place of the empty list;
    // deleting earlier would let the save write them back.
    if (profiles.empty()) {
        raw().execute("DELETE FROM llm_profiles WHERE workflow_id = ?;", {workflowID()});
    }
}

std::vector<std::int64_t> DigestRunTest::addPapers(int number, int first) {
    std::vector<FetchedPaper> works;
    for (int index = first; index < first + number; ++index) {
        FetchedPaper work;
        work.openAlexID = "https://openalex.org/W" + std::to_string(index);
        work.issn = scieISSN;
        work.citation.journal = "Journal of Tests";
        work.citation.title = "Paper W" + std::to_string(index);
        work.citation.authors = "Ada Lovelace";
        work.abstract = "An abstract of paper W" + std::to_string(index) + ", long enough to be read.";
        work.citation.url = "https://example.org/W" + std::to_string(index);
        // The day is the paper's number padded to two digits, so W9 gets 2024-04-09. Numbers must
        // stay between 1 and 30 to give real April dates.
        work.citation.publicationDate =
            "2024-04-" + std::string(index < 10 ? "0" : "") + std::to_string(index);
        works.push_back(work);
    }
    database().papers().upsertFetchedPapers(works, workflowID(), false);
    std::vector<std::int64_t> ids;
    for (const auto& work : works) {
        // count() serves here to read a single integer, the row id. Ids are looked up one by one
        // so that they come back in the order of the papers.
        ids.push_back(PipelineTest::count("SELECT id FROM papers WHERE openalex_id = ?;", {work.openAlexID}));
    }
    return ids;
}

AppPipeline::Services DigestRunTest::digestServices() {
    auto services = PipelineTest::services();
    services.llmService = std::make_shared<const LLMService>(makeTestHttpClient());
    // Waits between dispatches return at once, so tests with refused or failed requests do not
    // slow down.
    services.dispatchSleep = [](std::chrono::nanoseconds, std::stop_token) {};
    // Delivery is the real code; only what it reaches is replaced, and reports go below the
    // sandbox.
    services.delivery =
        std::make_shared<const DestinationReportDelivery>(std::make_shared<const DestinationService>(
            m_render, credentials(), m_notion.clientWithoutLogo(), sandbox() / "Reports"));
    return services;
}

// Built once and then kept, so a second run in the same test, such as a resumed one, goes through
// the same engine.
AppPipeline& DigestRunTest::engine() {
    if (!m_engine) {
        m_engine = std::make_unique<AppPipeline>(digestServices());
    }
    return *m_engine;
}

std::vector<std::string> DigestRunTest::filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code overload a missing folder gives an empty iteration instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so sorting keeps comparisons stable.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> DigestRunTest::deliveryRows() {
    std::vector<std::string> rows;
    for (const auto& row :
         raw().query("SELECT output_kind, status, error_message FROM deliveries ORDER BY id;")) {
        rows.push_back(row.at("output_kind").stringValue().value_or("<null>") + " " +
                       row.at("status").stringValue().value_or("<null>") + " " +
                       row.at("error_message").stringValue().value_or("<null>"));
    }
    return rows;
}

std::vector<std::string> DigestRunTest::paperStates() {
    std::vector<std::string> rows;
    for (const auto& row : raw().query("SELECT openalex_id, state FROM papers ORDER BY id;")) {
        const auto id = row.at("openalex_id").stringValue().value_or("");
        // Keeps what follows the last slash, so an id ending in "/W1" becomes "W1". Without a
        // slash, rfind gives npos, adding 1 wraps to 0 and the whole text is kept.
        rows.push_back(id.substr(id.rfind('/') + 1) + " " + row.at("state").stringValue().value_or("<null>"));
    }
    return rows;
}

} // namespace vellicor::test
