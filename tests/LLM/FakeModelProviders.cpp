/*
 * Answers POST requests the way several model providers would, from a single TLS loopback server.
 * The handler derives the protocol from the request path, then picks a queued answer, the
 * responder's answer or a default success, in that order. The static reply builders produce the
 * bodies and can also be used by tests to fill the queue or a responder. The queue and the
 * responder are shared between test and server threads under one mutex.
 */
#include "FakeModelProviders.h"

#include "Platform/Json.h"

namespace vellicor::test {

namespace {

// Every host name the fake answers for: the certificate names them all.
const std::vector<std::string>& fakeModelProviderHosts() {
    // Used for both the certificate and the client's mappings, so a host added here is covered by
    // both; one known to only one side could not be reached over verified TLS.
    static const std::vector<std::string> hosts = {"acme.test",   "beta.test",         "openrouter.test",
                                                   "models.test", "api.anthropic.com", "cloud.test",
                                                   "chatgpt.test"};
    return hosts;
}

} // namespace

// The authority is initialized first because the server takes its certificate from it. The handler
// captures this, so the object has to stay where it was constructed.
FakeModelProviders::FakeModelProviders()
    : m_authority(fakeModelProviderHosts())
    , m_server(m_authority) {
    // The pattern matches every path, so an unexpected address still gets a reply and can be
    // looked up in requests().
    m_server.server().Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
        const ModelProtocol protocol = protocolOf(request.path);
        ProviderAnswer answer;
        std::optional<ProviderAnswer> queued;
        Responder responder;
        {
            // The lock covers only taking the answer and copying the responder. The responder then
            // runs unlocked, so it may call push() or setResponder() without deadlock, and a slow
            // one does not hold up other requests.
            const std::lock_guard lock(m_mutex);
            if (!m_queue.empty()) {
                queued = std::move(m_queue.front());
                m_queue.pop_front();
            }
            responder = m_responder;
        }
        if (queued) {
            // A queued answer is sent as it is, whatever protocol the path indicates; the test
            // must queue answers in the order the requests arrive.
            answer = std::move(*queued);
        } else if (responder) {
            // A body that is not valid JSON reaches the responder as a null value instead of
            // failing the request.
            answer = responder(protocol, parseJSON(request.body).value_or(Json()));
        } else {
            answer = okReply(protocol);
        }
        response.status = answer.status;
        for (const auto& [name, value] : answer.headers) {
            response.set_header(name, value);
        }
        response.set_content(answer.body, answer.contentType);
    });
    // Started last, so the handler is in place before the first connection.
    m_server.start();
}

// Replaces the responder for later requests; one already being handled keeps its own copy. An
// empty function brings back the default replies.
void FakeModelProviders::setResponder(Responder responder) {
    const std::lock_guard lock(m_mutex);
    m_responder = std::move(responder);
}

// Each pushed answer is used for one request and then gone.
void FakeModelProviders::push(ProviderAnswer answer) {
    const std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(answer));
}

std::vector<RecordedRequest> FakeModelProviders::requests() const {
    return m_server.requests();
}

// Every host name maps to the same server, and the client trusts its authority, so certificate
// checks pass for real provider names too.
std::shared_ptr<HttpClient> FakeModelProviders::client() const {
    std::vector<HttpHostMapping> mappings;
    for (const auto& host : fakeModelProviderHosts()) {
        mappings.push_back(m_server.mappingFor(host));
    }
    return makeTestHttpClient(&m_authority, std::move(mappings));
}

ProviderAnswer FakeModelProviders::chatReply(const std::string& text,
                                             std::optional<std::int64_t> promptTokens,
                                             std::optional<std::int64_t> completionTokens) {
    Json body = {{"id", "chatcmpl-1"},
                 {"object", "chat.completion"},
                 {"choices", Json::array({{{"index", 0},
                                           {"message", {{"role", "assistant"}, {"content", text}}},
                                           {"finish_reason", "stop"}}})}};
    // Usage is left out only when both counts are absent. If one is given, the other counts as 0:
    // 12 prompt tokens alone give 12, 0 and a total of 12.
    if (promptTokens || completionTokens) {
        body["usage"] = {{"prompt_tokens", promptTokens.value_or(0)},
                         {"completion_tokens", completionTokens.value_or(0)},
                         {"total_tokens", promptTokens.value_or(0) + completionTokens.value_or(0)}};
    }
    return {200, body.dump(), {}};
}

// Usage is present even when both counts are 0, and this protocol has no total. The text sits in a
// list of content blocks.
ProviderAnswer FakeModelProviders::anthropicReply(const std::string& text, std::int64_t inputTokens,
                                                  std::int64_t outputTokens) {
    const Json body = {{"id", "msg_1"},
                       {"type", "message"},
                       {"role", "assistant"},
                       {"model", "claude-test"},
                       {"content", Json::array({{{"type", "text"}, {"text", text}}})},
                       {"stop_reason", "end_turn"},
                       {"usage", {{"input_tokens", inputTokens}, {"output_tokens", outputTokens}}}};
    return {200, body.dump(), {}};
}

// The "http_status" here is part of the gateway's body and separate from the HTTP status of the
// answer. The total is the sum, so 10 and 5 give 15.
ProviderAnswer FakeModelProviders::cloudReply(const std::string& text, std::int64_t promptTokens,
                                              std::int64_t completionTokens, const std::string& providerName,
                                              const std::string& model) {
    const Json body = {{"provider_name", providerName},
                       {"model", model},
                       {"route_id", "route-1"},
                       {"text", text},
                       {"http_status", 200},
                       {"usage",
                        {{"prompt_tokens", promptTokens},
                         {"completion_tokens", completionTokens},
                         {"total_tokens", promptTokens + completionTokens}}}};
    return {200, body.dump(), {}};
}

ProviderAnswer FakeModelProviders::subscriptionReply(const std::string& text, std::int64_t inputTokens,
                                                     std::int64_t outputTokens) {
    // Repeats the payload's type as the event name. dump() escapes newlines within strings, so the
    // payload stays on one data line, and the blank line ends the event.
    const auto event = [](const Json& payload) {
        return "event: " + payload.at("type").get<std::string>() + "\ndata: " + payload.dump() + "\n\n";
    };
    // Counted in bytes and rounded down: the 15 bytes of the default reply split into 7 and 8. Two
    // deltas make a reader join the pieces.
    const std::size_t half = text.size() / 2;
    std::string stream = event({{"type", "response.created"}, {"response", {{"status", "in_progress"}}}});
    stream += event({{"type", "response.output_text.delta"}, {"delta", text.substr(0, half)}});
    stream += event({{"type", "response.output_text.delta"}, {"delta", text.substr(half)}});
    // The completed event holds the full text again, equal to the two deltas joined.
    const Json output = Json::array(
        {{{"type", "message"}, {"content", Json::array({{{"type", "output_text"}, {"text", text}}})}}});
    stream += event({{"type", "response.completed"},
                     {"response",
                      {{"status", "completed"},
                       {"output", output},
                       {"usage",
                        {{"input_tokens", inputTokens},
                         {"output_tokens", outputTokens},
                         {"total_tokens", inputTokens + outputTokens}}}}}});
    return {200, stream, {}, "text/event-stream"};
}

ProviderAnswer FakeModelProviders::okReply(ModelProtocol protocol) {
    const std::string text = R"({"status":"ok"})";
    switch (protocol) {
    case ModelProtocol::anthropicMessages:
        return anthropicReply(text);
    case ModelProtocol::cloudGateway:
        return cloudReply(text);
    case ModelProtocol::subscriptionResponses:
        return subscriptionReply(text);
    // Leaves the switch for the return below it, which also gives the function a result on every
    // path.
    case ModelProtocol::chatCompletions:
        break;
    }
    return chatReply(text);
}

// Compares only the end of the path, so a prefix such as "/api" makes no difference. Any path that
// matches none of the three endings counts as chat completions.
ModelProtocol FakeModelProviders::protocolOf(const std::string& path) {
    if (path.ends_with("/v1/llm/chat-completions")) {
        return ModelProtocol::cloudGateway;
    }
    if (path.ends_with("/v1/messages")) {
        return ModelProtocol::anthropicMessages;
    }
    if (path.ends_with("/responses")) {
        return ModelProtocol::subscriptionResponses;
    }
    return ModelProtocol::chatCompletions;
}

} // namespace vellicor::test
