/*
 * Turns analysis, repair and connection-test calls into prompts and passes them to one of four
 * provider clients. Each public call builds a Prompt and hands it to send, which picks the client
 * by the profile's provider id and converts the prompt to the form that client takes. Page images
 * travel as views into the caller's input until that conversion. Full-text calls first take a
 * share of a common image budget and keep it until send returns.
 */
#include "LLM/LLMService.h"

#include "ChatGPT/ChatGPTAuthService.h"
#include "ChatGPT/ChatGPTSubscriptionService.h"
#include "LLM/PromptFactory.h"
#include "Platform/AppError.h"
#include "Platform/HttpClient.h"

namespace vellicor {

namespace {

// Compared with the profile's raw provider id in send; an id that matches none of the three goes
// to the OpenAI client.
constexpr std::string_view cloudProviderID = "mosswick_cloud";
constexpr std::string_view subscriptionProviderID = "chatgpt_subscription";
constexpr std::string_view anthropicProviderID = "anthropic";

// Drops the original abstract from the modules named in the analysis system prompt. The list is
// taken by value, so the caller's input keeps its entry, and the user prompt is still built from
// the full input.
std::vector<ReportModule> llmServiceAnalysisModules(std::vector<ReportModule> modules) {
    std::erase(modules, ReportModule::originalAbstract);
    return modules;
}

} // namespace

// The texts of one request, computed once per call. The images point into
// the caller's input, which outlives the call.
struct LLMService::Prompt {
    std::string systemText;
    std::string userText;
    std::vector<std::string_view> images;
    bool userAsParts = false; // the full-text analysis sends its user text as a part list
};

// The session, the clock and the retry policy are copied because several clients need them;
// options with a single user are moved. The image budget is one object for the whole service, so
// concurrent full-text calls draw on the same bytes.
LLMService::LLMService(std::shared_ptr<HttpClient> session, LLMServiceOptions options)
    : m_session(session)
    , m_chatGPTAuth(std::move(options.chatGPTAuth))
    , m_cloudGrant(std::move(options.cloudGrant))
    , m_subscriptionEndpoint(std::move(options.subscriptionEndpoint))
    , m_openAI(LLMTransport(session, options.now, options.retryPolicy))
    , m_anthropic(LLMTransport(session, options.now, options.retryPolicy))
    , m_cloud(LLMTransport(session, options.now, options.retryPolicy), std::move(options.cloudServiceBaseURL),
              std::move(options.makeRequestID))
    , m_pageImageBudget(std::make_shared<PageImageBudget>(options.pageImageBudgetBytes)) {}

// Carries no images, so it goes straight to send without asking the image budget.
LLMTextResponse LLMService::requestAnalysis(const PaperAnalysisInput& input, const LLMProfile& profile,
                                            const std::string& apiKey, bool includeResponseFormat,
                                            std::stop_token stop) const {
    const Prompt prompt{
        PromptFactory::analysisSystemPrompt(llmServiceAnalysisModules(input.requestedModules)),
        PromptFactory::analysisUserPrompt(input),
        {},
        false};
    return send(profile, apiKey, prompt, includeResponseFormat, false, CloudLLMPhase::analyze,
                AnalysisInputMode::abstract, std::move(stop));
}

// Gathers views of the page images and their total size, waits for room in the budget, then sends.
// The user text goes out as a part list, with the images behind it.
LLMTextResponse LLMService::requestFullTextAnalysis(const FullTextAnalysisInput& input,
                                                    const LLMProfile& profile, const std::string& apiKey,
                                                    bool includeResponseFormat, std::stop_token stop) const {
    Prompt prompt{PromptFactory::analysisSystemPrompt(llmServiceAnalysisModules(input.requestedModules)),
                  PromptFactory::fullTextAnalysisUserPrompt(input),
                  {},
                  true};
    prompt.images.reserve(input.pageAssets.size());
    std::size_t imageBytes = 0;
    for (const auto& asset : input.pageAssets) {
        // Stores a view, not a copy: the input must stay alive and unchanged until send returns.
        prompt.images.emplace_back(asset.dataURL);
        // Counts the length of the data URL text, not of the decoded picture, because the text is
        // what the messages hold. In base64, 3 MB of picture count as about 4 MB.
        imageBytes += asset.dataURL.size();
    }
    // The messages and the body each hold the images until the reply is in.
    const auto permit = m_pageImageBudget->acquire(imageBytes, stop);
    // The permit is a named local so that it lasts through this call and is released on return or
    // exception alike; a temporary would give the bytes back before the request was sent.
    return send(profile, apiKey, prompt, includeResponseFormat, false, CloudLLMPhase::analyze,
                AnalysisInputMode::fullTextPDF, std::move(stop));
}

LLMTextResponse LLMService::requestRepair(std::string_view raw, const std::string& expectedPaperID,
                                          const std::vector<ReportModule>& requestedModules,
                                          const LLMProfile& profile, const std::string& apiKey,
                                          bool includeResponseFormat, std::stop_token stop) const {
    const Prompt prompt{PromptFactory::repairSystemPrompt(requestedModules),
                        PromptFactory::repairUserPrompt(raw, expectedPaperID, requestedModules),
                        {},
                        false};
    // A repair gets only the raw reply text, so the profile's purpose tells which kind of analysis
    // the reply belongs to. A full-text profile is reported as full text although no page images
    // are sent again.
    const AnalysisInputMode inputMode = profile.purpose == LLMProfilePurpose::fullTextAnalysis
                                            ? AnalysisInputMode::fullTextPDF
                                            : AnalysisInputMode::abstract;
    return send(profile, apiKey, prompt, includeResponseFormat, false, CloudLLMPhase::repair, inputMode,
                std::move(stop));
}

void LLMService::testConnection(const LLMProfile& profile, const std::string& apiKey,
                                std::stop_token stop) const {
    const Prompt prompt{
        std::string(connectionTestSystemText), std::string(connectionTestUserText), {}, false};
    // The test asks for the response format and lets the client drop it at
    // once when refused; an analysis leaves that to its next attempt.
    const LLMTextResponse response = send(profile, apiKey, prompt, true, true, CloudLLMPhase::test,
                                          AnalysisInputMode::abstract, std::move(stop));
    // The word may stand anywhere in the reply, so "OK." passes, while "Ok" matches neither
    // spelling and fails the test.
    if (response.text.find("ok") == std::string::npos && response.text.find("OK") == std::string::npos) {
        throw AppError::llm("模型连接测试未返回预期结果。");
    }
}

// The response-format flags reach only the cloud and OpenAI clients, and the phase and input mode
// only the cloud client. The other two branches ignore them, so a caller cannot rely on a JSON
// format being requested there.
LLMTextResponse LLMService::send(const LLMProfile& profile, const std::string& apiKey, const Prompt& prompt,
                                 bool includeResponseFormat, bool allowResponseFormatFallback,
                                 CloudLLMPhase phase, AnalysisInputMode inputMode,
                                 std::stop_token stop) const {
    const std::string& providerID = profile.provider.rawValue;
    if (providerID == cloudProviderID) {
        // A grant lasts minutes and a run longer: ask the account for a
        // current one per request rather than trust the one in the route.
        const std::string key = m_cloudGrant ? m_cloudGrant(stop).textForm() : apiKey;
        // The messages are handed over, not copied: they hold the page images.
        return m_cloud.request(
            profile, key, chatMessages(prompt.systemText, prompt.userText, prompt.images, prompt.userAsParts),
            includeResponseFormat, allowResponseFormatFallback, phase, inputMode, std::move(stop));
    }
    // Gets the key unresolved: sendSubscription turns it into a token first.
    if (providerID == subscriptionProviderID) {
        return sendSubscription(profile, apiKey, prompt, std::move(stop));
    }
    // The system text is passed separately because the Anthropic API takes it as a field of its
    // own, not as a message.
    if (providerID == anthropicProviderID) {
        return m_anthropic.request(profile, apiKey, prompt.systemText,
                                   anthropicContent(prompt.userText, prompt.images), std::move(stop));
    }
    // The default for providers not named above, so a new provider with a different protocol needs
    // its own branch before this line.
    return m_openAI.request(
        profile, apiKey, chatMessages(prompt.systemText, prompt.userText, prompt.images, prompt.userAsParts),
        includeResponseFormat, allowResponseFormatFallback, std::move(stop));
}

LLMTextResponse LLMService::sendSubscription(const LLMProfile& profile, const std::string& apiKey,
                                             const Prompt& prompt, std::stop_token stop) const {
    // The account store turns an account reference into a current token
    // (and takes a hand-entered one too); without a store only a token
    // entered by hand can be used.
    const std::string token = m_chatGPTAuth ? m_chatGPTAuth->accessToken(apiKey, stop)
                                            : ChatGPTSubscriptionService::validatedAccessToken(apiKey);
    // Built anew for each request from the shared session and the endpoint, so no token is kept in
    // it between calls.
    const ChatGPTSubscriptionService subscription(m_session, m_subscriptionEndpoint);
    // Here the views become owned strings, one more copy of each image for the length of the
    // request.
    const std::vector<std::string> images(prompt.images.begin(), prompt.images.end());
    return subscription.request(profile, token, prompt.systemText, prompt.userText, images, std::move(stop));
}

// Builds exactly two messages, system then user. The user message is plain text or a part list,
// depending on userAsParts.
std::vector<OpenAIMessage> LLMService::chatMessages(const std::string& systemText,
                                                    const std::string& userText,
                                                    const std::vector<std::string_view>& images,
                                                    bool userAsParts) {
    std::vector<OpenAIMessage> messages;
    messages.reserve(2);
    messages.push_back({"system", OpenAIMessageContent::text(systemText)});
    // The images are not looked at on this path; the calls that choose it pass none.
    if (!userAsParts) {
        messages.push_back({"user", OpenAIMessageContent::text(userText)});
        return messages;
    }
    std::vector<OpenAIMessagePart> parts;
    parts.reserve(images.size() + 1);
    // The text comes first and the images follow in input order: three pages give one user message
    // of four parts.
    parts.push_back(OpenAIMessagePart::textPart(userText));
    for (const auto image : images) {
        parts.push_back(OpenAIMessagePart::imagePart(std::string(image)));
    }
    // Moved, since the parts already own copies of the image texts and a second copy would double
    // them.
    messages.push_back({"user", OpenAIMessageContent::parts(std::move(parts))});
    return messages;
}

// Has no plain-text form: a request without images becomes a list holding just the text block.
// With images, the text block stays first and they follow in input order, as in chatMessages.
std::vector<AnthropicContent> LLMService::anthropicContent(const std::string& userText,
                                                           const std::vector<std::string_view>& images) {
    std::vector<AnthropicContent> content;
    content.reserve(images.size() + 1);
    content.push_back(AnthropicContent::textBlock(userText));
    for (const auto image : images) {
        content.push_back(AnthropicContent::imageDataURL(image));
    }
    return content;
}

} // namespace vellicor
