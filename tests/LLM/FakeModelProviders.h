#pragma once

#include "Platform/HttpClient.h"
#include "Platform/JsonFwd.h"
#include "Support/LoopbackServer.h"
#include "Support/TestCertificateAuthority.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellicor::test {

// The wire protocols of the model providers, told apart by the request's
// path.
enum class ModelProtocol { chatCompletions, anthropicMessages, cloudGateway, subscriptionResponses };

struct ProviderAnswer {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string contentType = "application/json";
};

// Model providers on one TLS loopback server: OpenAI-compatible chat
// completions (".../chat/completions"), Anthropic messages (".../v1/messages"),
// the cloud model gateway (".../v1/llm/chat-completions") and the ChatGPT
// subscription's streamed responses (".../responses"), each speaking its
// documented protocol. The host names "acme.test", "beta.test",
// "openrouter.test", "models.test", "api.anthropic.com", "cloud.test" and
// "chatgpt.test" reach it. Queued answers come first, in order; then the responder decides
// (by default a reply "{"status":"ok"}" in the protocol asked). Thread-safe.
class FakeModelProviders {
public:
    using Responder = std::function<ProviderAnswer(ModelProtocol protocol, const Json& body)>;

    static constexpr const char* cloudBaseURL = "https://cloud.test/api";
    static constexpr const char* subscriptionEndpoint = "https://chatgpt.test/v1";

    FakeModelProviders();

    void setResponder(Responder responder);
    void push(ProviderAnswer answer);
    std::vector<RecordedRequest> requests() const;
    // A client that trusts the server and reaches it by the names above.
    std::shared_ptr<HttpClient> client() const;

    // Successful replies in each protocol.
    static ProviderAnswer chatReply(const std::string& text,
                                    std::optional<std::int64_t> promptTokens = std::nullopt,
                                    std::optional<std::int64_t> completionTokens = std::nullopt);
    static ProviderAnswer anthropicReply(const std::string& text, std::int64_t inputTokens = 0,
                                         std::int64_t outputTokens = 0);
    static ProviderAnswer cloudReply(const std::string& text, std::int64_t promptTokens = 0,
                                     std::int64_t completionTokens = 0,
                                     const std::string& providerName = "DeepSeek",
                                     const std::string& model = "deepseek-chat");
    // The event stream of a response: the text in two deltas, then the
    // completed response with its usage.
    static ProviderAnswer subscriptionReply(const std::string& text, std::int64_t inputTokens = 0,
                                            std::int64_t outputTokens = 0);
    static ProviderAnswer okReply(ModelProtocol protocol);

    static ModelProtocol protocolOf(const std::string& path);

private:
    TestCertificateAuthority m_authority;
    LoopbackServer m_server;
    mutable std::mutex m_mutex;
    std::deque<ProviderAnswer> m_queue; // guarded by m_mutex
    Responder m_responder;              // guarded by m_mutex
};

} // namespace vellicor::test
