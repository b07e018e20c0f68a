#pragma once

#include "Domain/LLMRequestFailure.h"
#include "Domain/ModelLibraryDocument.h"
#include "Platform/HttpClient.h"
#include "Support/LoopbackServer.h"
#include "Support/ThrownError.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stop_token>
#include <utility>

namespace vellicor::test {

// An HttpClient whose one exchange is whatever the test says: a canned
// response or a thrown error, without any network.
class ScriptedHttpClient final : public HttpClient {
public:
    using Script = std::function<HttpResponse(const HttpRequest&)>;

    explicit ScriptedHttpClient(Script script)
        : m_script(std::move(script)) {}

protected:
    HttpResponse perform(const HttpRequest& request, const HttpChunkHandler&, std::stop_token) override {
        return m_script(request);
    }

private:
    Script m_script;
};

inline ModelLibraryProvider llmTestProvider(std::string id, std::string displayName, std::string baseURL) {
    ModelLibraryProvider provider;
    provider.id = std::move(id);
    provider.displayName = std::move(displayName);
    provider.baseURL = std::move(baseURL);
    provider.wireProtocol = "chat_completions";
    provider.authHeader = "Authorization";
    provider.authPrefix = "Bearer ";
    provider.maxTokensField = "max_tokens";
    return provider;
}

// A small library for the request-building tests:
// - "acme" (https://acme.test/v1): bearer key, "max_tokens", and models with
//   no parameters, a fixed temperature, an omitted temperature and thinking
//   switches;
// - "beta" (https://beta.test/openai/v1): bare key in "api-key",
//   "max_completion_tokens";
// - "openrouter" (https://openrouter.test/api/v1).
inline ModelLibraryDocument llmTestModelLibrary() {
    auto acme = llmTestProvider("acme", "Acme 模型", "https://acme.test/v1");
    ModelRequestParameters fixed;
    fixed.fixedTemperature = 0.6;
    ModelRequestParameters omitted;
    omitted.fixedTemperature = 0.6;
    omitted.omitTemperature = true;
    ModelRequestParameters thinking;
    thinking.thinkingMode = "enabled";
    thinking.reasoningEffort = "high";
    acme.models = {
        {"acme-chat", "Acme Chat", std::nullopt, std::nullopt},
        {"acme-fixed", "Acme Fixed", std::nullopt, fixed},
        {"acme-notemp", "Acme No Temperature", std::nullopt, omitted},
        {"acme-think", "Acme Think", std::nullopt, thinking},
    };
    auto beta = llmTestProvider("beta", "Beta 云", "https://beta.test/openai/v1");
    beta.authHeader = "api-key";
    beta.authPrefix = "";
    beta.maxTokensField = "max_completion_tokens";
    beta.models = {{"beta-1", "Beta 1", std::nullopt, std::nullopt}};
    auto openRouter = llmTestProvider("openrouter", "OpenRouter", "https://openrouter.test/api/v1");
    openRouter.models = {{"router-1", "Router 1", std::nullopt, std::nullopt}};
    return ModelLibraryDocument{1, 7, "2025-01-01", {acme, beta, openRouter}};
}

} // namespace vellicor::test
