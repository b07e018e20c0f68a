/*
 * Sends one prompt to the messages service and turns the answer into text with usage. request()
 * chains prepareRequest(), which settles address and headers, and performRequest(), which adds the
 * body from requestBody(), sends it through the transport and reads the reply. An error status
 * goes to the transport to be classified; a success must decode and contain text. The transport is
 * the only member, and the methods that use it are const.
 */
#include "LLM/AnthropicClient.h"

#include "Domain/LLMModelTuning.h"
#include "Domain/SanitizedExcerpt.h"
#include "LLM/AnthropicMessagesRequest.h"
#include "LLM/AnthropicMessagesResponse.h"
#include "LLM/RequestBodyEncoding.h"
#include "LLM/ServiceBaseAddress.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"

namespace vellicor {

namespace {

constexpr std::string_view anthropicMessagesSuffix = "/v1/messages";

// An absent count and one of the wrong type both come back as nothing, so a bad count leaves the
// other one usable.
std::optional<std::int64_t> anthropicTokenCount(const Json& usage, std::string_view key) {
    const auto it = usage.find(key);
    if (it == usage.end()) {
        return std::nullopt;
    }
    try {
        return jsonValue<std::int64_t>(*it);
    } catch (const JSONDecodeError&) {
        return std::nullopt; // a count that is no integer is no count
    }
}

} // namespace

AnthropicClient::AnthropicClient(LLMTransport transport)
    : m_transport(std::move(transport)) {}

std::string AnthropicClient::normalizedURL(const LLMProfile& profile) {
    // A missing and a blank address are treated alike: both fall back to the provider's built-in
    // one.
    std::string base = profile.baseURL ? trimmed(*profile.baseURL) : std::string();
    if (base.empty()) {
        base = profile.provider.defaultBaseURL();
    }
    const auto address = ServiceBaseAddress::parse(base);
    if (!address) {
        throw AppError::llm("Anthropic Base URL 无效。");
    }
    // Tests the parsed path and not the whole address, so a query after the path does not hide the
    // suffix. A path "/proxy" becomes "/proxy/v1/messages".
    if (address->path.ends_with(anthropicMessagesSuffix)) {
        return base;
    }
    // The version segment is always added: the base address is the
    // service's root, not its version path.
    return address->appendingPath(anthropicMessagesSuffix.substr(1));
}

HttpRequest AnthropicClient::prepareRequest(const LLMProfile& profile, const std::string& apiKey) const {
    HttpRequest request = m_transport.jsonPost(normalizedURL(profile));
    if (isBlank(apiKey)) {
        // Nothing secret to protect: the field goes as it is, and the service
        // answers with its own authentication error.
        request.headers.set("x-api-key", apiKey);
    } else {
        // The address is already in the request at this point; a key that would travel in the
        // clear makes this step throw.
        LLMTransport::attachCredential(request, "x-api-key", apiKey);
    }
    request.headers.set("anthropic-version", apiVersion);
    return request;
}

Json AnthropicClient::requestBody(const LLMProfile& profile, const std::string& systemPrompt,
                                  std::vector<AnthropicContent> content) {
    AnthropicMessagesRequest record;
    record.model = profile.model;
    record.maxTokens = profile.maxTokens;
    // A temperature fixed by the model library wins over the profile's: with 1 fixed and 0.3 in
    // the profile, 1 is sent.
    record.temperature =
        LLMModelTuning::guidance(profile.provider, profile.model).fixedValue.value_or(profile.temperature);
    record.system = systemPrompt;
    // The content is moved straight into the body: page images make it
    // megabytes, not worth a copy into the record.
    Json body = toJSON(record);
    // Set after toJSON(record), so this assignment decides what "messages" holds. Json::array
    // keeps the single message inside a list.
    body["messages"] = Json::array({Json{{"role", "user"}, {"content", contentJSON(std::move(content))}}});
    return body;
}

LLMTextResponse AnthropicClient::performRequest(const HttpRequest& request, const LLMProfile& profile,
                                                const std::string& systemPrompt,
                                                std::vector<AnthropicContent> content,
                                                std::stop_token stop) const {
    const std::string providerName = profile.provider.displayName();
    // Works on a copy, so the caller's prepared request stays without a body and can be used
    // again.
    HttpRequest sending = request;
    sending.body =
        httpJSONBody(RequestBodyEncoding::encode(requestBody(profile, systemPrompt, std::move(content))));
    const HttpResponse response = m_transport.performDataRequest(sending, providerName, std::move(stop));

    // Decided before the body is decoded, since an error reply need not have the shape of a
    // messages reply.
    if (!response.isSuccess()) {
        throw m_transport.failureFromHTTPResponse(providerName, response.statusCode, response.body,
                                                  response.header("Retry-After"));
    }
    const std::string body = LLMTransport::replyText(response.body);
    AnthropicMessagesResponse reply;
    try {
        reply = decodeJSONStrict<AnthropicMessagesResponse>(body);
    } catch (const JSONDecodeError&) {
        // The decoder's own words are English and say nothing to the user.
        throw LLMRequestFailure(providerName, providerName + " 返回了无法解析的响应。",
                                LLMErrorKind::invalidResponse, false, response.statusCode, std::nullopt,
                                sanitizedExcerpt(body));
    }
    std::string joined;
    bool first = true;
    for (const auto& block : reply.content) {
        if (!block.text) {
            continue; // thinking and tool blocks carry no text
        }
        // A flag and not joined.empty(), so an empty first text still gets its line break. The
        // texts "A", "" and "B" give "A", an empty line and "B".
        if (!first) {
            joined += '\n';
        }
        joined += *block.text;
        first = false;
    }
    std::string text = trimmed(joined);
    // Also reached when the reply has only blocks without text, or texts that are all whitespace.
    if (text.empty()) {
        throw LLMRequestFailure(providerName, "Anthropic 返回了空内容。", LLMErrorKind::emptyResponse, false);
    }
    // Taken before the return statement, which moves the text away.
    std::string excerpt = sanitizedExcerpt(text);
    return LLMTextResponse{providerName, profile.model,      std::move(text),   response.statusCode,
                           std::nullopt, extractUsage(body), std::move(excerpt)};
}

LLMTextResponse AnthropicClient::request(const LLMProfile& profile, const std::string& apiKey,
                                         const std::string& systemPrompt,
                                         std::vector<AnthropicContent> content, std::stop_token stop) const {
    return performRequest(prepareRequest(profile, apiKey), profile, systemPrompt, std::move(content),
                          std::move(stop));
}

std::optional<LLMUsage> AnthropicClient::extractUsage(std::string_view body) {
    // performRequest() passes text that has already been through replyText(); other callers may
    // pass a body as it arrived.
    const auto parsed = parseJSON(LLMTransport::replyText(body));
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    const auto usage = parsed->find("usage");
    if (usage == parsed->end() || !usage->is_object()) {
        return std::nullopt;
    }
    // From here on a value is always returned: a "usage" object without readable counts gives a
    // usage whose fields are all absent.
    LLMUsage result;
    result.promptTokens = anthropicTokenCount(*usage, "input_tokens");
    result.completionTokens = anthropicTokenCount(*usage, "output_tokens");
    // A single count is enough for a total: 120 and 30 give 150, and 120 alone gives 120. When the
    // sum overflows, the total stays absent and both counts are kept.
    if (result.promptTokens || result.completionTokens) {
        std::int64_t total = 0;
        // Counts from outside may be absurd; a sum that does not fit is no sum.
        if (!__builtin_add_overflow(result.promptTokens.value_or(0), result.completionTokens.value_or(0),
                                    &total)) {
            result.totalTokens = total;
        }
    }
    return result;
}

} // namespace vellicor
