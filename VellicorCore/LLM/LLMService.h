#pragma once

#include "Domain/AnalysisInputMode.h"
#include "LLM/AnalysisRequester.h"
#include "LLM/AnthropicClient.h"
#include "LLM/AnthropicContent.h"
#include "LLM/CloudLLMPhase.h"
#include "LLM/CloudModelGatewayClient.h"
#include "LLM/LLMServiceOptions.h"
#include "LLM/OpenAICompatibleClient.h"
#include "LLM/OpenAIMessage.h"
#include "LLM/PageImageBudget.h"

#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

class HttpClient;

// The front of every model request of the analysis engine and of the
// connection test of a model profile. It writes the prompts, picks the path
// by the profile's provider id (compared exactly, in this order:
// "mosswick_cloud" the cloud gateway, "chatgpt_subscription" the ChatGPT
// subscription, "anthropic" Anthropic messages, any other id an
// OpenAI-compatible chat-completions service), shapes the messages that path
// needs, sends one request and returns the reply unchanged. Every failure
// passes through unchanged; nothing is waited for, retried, recorded or
// logged. Keeps no state of its own; calls may run on any number of threads.
class LLMService : public AnalysisRequester {
public:
    // The fixed texts of the connection test.
    static constexpr std::string_view connectionTestSystemText = "Return only JSON.";
    static constexpr std::string_view connectionTestUserText = R"(Return exactly {"status":"ok"}.)";

    // `session` carries every request. Copies share one budget of
    // page-image bytes.
    explicit LLMService(std::shared_ptr<HttpClient> session, LLMServiceOptions options = {});

    // The analysis system text of the requested modules without
    // `originalAbstract`, and the abstract's user text.
    LLMTextResponse requestAnalysis(const PaperAnalysisInput& input, const LLMProfile& profile,
                                    const std::string& apiKey, bool includeResponseFormat,
                                    std::stop_token stop = {}) const override;

    // As requestAnalysis(), with the full-text user text and every page
    // image of the input, in order. Waits first until the page images fit
    // in the service's budget (CancellationError when stopped meanwhile),
    // and holds their bytes until the reply has arrived.
    LLMTextResponse requestFullTextAnalysis(const FullTextAnalysisInput& input, const LLMProfile& profile,
                                            const std::string& apiKey, bool includeResponseFormat,
                                            std::stop_token stop = {}) const override;

    // The repair prompts of `requestedModules` as given. Through the cloud
    // gateway it names the input of the profile's purpose.
    LLMTextResponse requestRepair(std::string_view raw, const std::string& expectedPaperID,
                                  const std::vector<ReportModule>& requestedModules,
                                  const LLMProfile& profile, const std::string& apiKey,
                                  bool includeResponseFormat, std::stop_token stop = {}) const override;

    // Sends the minimal request of the connection test through the profile's
    // path (asking for the JSON response format where the path has one, and
    // letting an OpenAI-compatible provider that rejects it be asked once
    // more without) and returns when the reply contains "ok" or "OK". Throws
    // AppError::llm "模型连接测试未返回预期结果。" otherwise, and every
    // failure of the path unchanged. Records nothing; not paced. Blocks.
    void testConnection(const LLMProfile& profile, const std::string& apiKey,
                        std::stop_token stop = {}) const;

    // The chat messages of the cloud and OpenAI-compatible paths: the system
    // text, then the user text; as a part list (the text, then one image
    // part per image, in order) when `userAsParts`, else as plain text.
    static std::vector<OpenAIMessage> chatMessages(const std::string& systemText, const std::string& userText,
                                                   const std::vector<std::string_view>& images,
                                                   bool userAsParts);

    // The content of the Anthropic path: the user text, then one image block
    // per image, in order.
    static std::vector<AnthropicContent> anthropicContent(const std::string& userText,
                                                          const std::vector<std::string_view>& images);

private:
    struct Prompt;

    LLMTextResponse send(const LLMProfile& profile, const std::string& apiKey, const Prompt& prompt,
                         bool includeResponseFormat, bool allowResponseFormatFallback, CloudLLMPhase phase,
                         AnalysisInputMode inputMode, std::stop_token stop) const;
    LLMTextResponse sendSubscription(const LLMProfile& profile, const std::string& apiKey,
                                     const Prompt& prompt, std::stop_token stop) const;

    std::shared_ptr<HttpClient> m_session;
    std::shared_ptr<ChatGPTAuthService> m_chatGPTAuth;
    LLMServiceOptions::CloudGrantProvider m_cloudGrant;
    std::string m_subscriptionEndpoint;
    OpenAICompatibleClient m_openAI;
    AnthropicClient m_anthropic;
    CloudModelGatewayClient m_cloud;
    std::shared_ptr<PageImageBudget> m_pageImageBudget;
};

} // namespace vellicor
