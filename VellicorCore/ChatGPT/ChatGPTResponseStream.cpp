/*
 * Turns the events of one streamed reply into a finished answer or a thrown failure. consume
 * parses each payload and branches on its type: deltas gather in m_deltaText, failure events go to
 * throwUnfinished, and the completed event yields the result. The text inside the completed event
 * wins; the gathered deltas stand in when it has none, so payloads must arrive in stream order,
 * with one object per reply.
 */
#include "ChatGPT/ChatGPTResponseStream.h"

#include "Domain/LLMProvider.h"
#include "Domain/LLMRequestFailure.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"

#include <cstdint>
#include <limits>

namespace vellicor {

namespace {

// Characters of the answer kept with the attempt record; line breaks stay.
constexpr std::size_t responseExcerptCharacters = 240;

LLMRequestFailure streamFailure(std::string message, LLMErrorKind kind = LLMErrorKind::invalidResponse) {
    return {LLMProvider::chatGPTSubscription().displayName(), std::move(message), kind, false};
}

// The pointer leads into `object` and is good only while that JSON lives unchanged. A member
// holding JSON null gives a real pointer, not nullptr, so callers that care must test for it.
const Json* objectMember(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> textMember(const Json& object, std::string_view key) {
    const Json* value = objectMember(object, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

// One element that is not an object disqualifies the whole array; an empty array passes.
bool isArrayOfObjects(const Json* value) {
    if (value == nullptr || !value->is_array()) {
        return false;
    }
    for (const auto& element : *value) {
        if (!element.is_object()) {
            return false;
        }
    }
    return true;
}

// A count of another type, such as 12.0 or "12", comes out as unknown, so odd usage figures do not
// cost the user a finished answer.
std::optional<std::int64_t> tokenCount(const Json& usage, std::string_view key) {
    const Json* value = objectMember(usage, key);
    if (value == nullptr || !value->is_number_integer()) {
        return std::nullopt;
    }
    if (value->is_number_unsigned()) {
        const auto count = value->get<std::uint64_t>();
        // A value above 9223372036854775807 would turn negative in the cast, so it is dropped.
        if (count > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(count);
    }
    return value->get<std::int64_t>();
}

// The concatenated "output_text" parts of every output item, in order.
std::string completedOutputText(const Json& response) {
    std::string text;
    const Json* output = objectMember(response, "output");
    if (!isArrayOfObjects(output)) {
        // Empty text here sends consume back to the collected deltas.
        return text;
    }
    for (const auto& item : *output) {
        const Json* content = objectMember(item, "content");
        if (!isArrayOfObjects(content)) {
            continue;
        }
        for (const auto& part : *content) {
            if (textMember(part, "type") != "output_text") {
                continue;
            }
            if (auto partText = textMember(part, "text")) {
                text += *partText;
            }
        }
    }
    return text;
}

// Looks for an error code in the response's error, then in the event's error, then on the event
// itself. An event such as {"type":"error","code":"subscription_sharing_usage_unavailable"} has no
// error object and is matched by the last step.
[[noreturn]] void throwUnfinished(const Json& event) {
    // The response's own error, else the event's.
    const Json* error = nullptr;
    if (const Json* response = objectMember(event, "response")) {
        error = objectMember(*response, "error");
    }
    // An "error" that is present but null counts as absent, so the event's own error still gets
    // its turn.
    if (error == nullptr || error->is_null()) {
        error = objectMember(event, "error");
    }
    std::optional<std::string> code;
    if (error != nullptr) {
        code = textMember(*error, "code");
    }
    if (!code) {
        code = textMember(event, "code");
    }
    if (code == "subscription_sharing_usage_limit_exceeded" ||
        code == "subscription_sharing_usage_unavailable") {
        throw streamFailure("ChatGPT 订阅额度已用尽或暂不可用，请在 ChatGPT 中管理用量。",
                            LLMErrorKind::rateLimited);
    }
    throw streamFailure("订阅模型未完成响应，请重试。");
}

} // namespace

std::optional<LLMTextResponse> ChatGPTResponseStream::consume(std::string_view payload,
                                                              const std::string& model) {
    if (payload == "[DONE]") {
        return std::nullopt;
    }
    const auto event = parseJSON(payload);
    // A lone number, text or literal is no event stream's payload.
    if (!event || !(event->is_object() || event->is_array())) {
        throw JSONDecodeError("not JSON");
    }
    const auto type = textMember(*event, "type");
    // An array passes the test above but has no "type", so it ends here rather than as a JSON
    // error.
    if (!type) {
        throw streamFailure("订阅模型返回了无法解析的流事件。");
    }
    if (*type == "response.output_text.delta") {
        if (auto delta = textMember(*event, "delta")) {
            m_deltaText += *delta;
        }
        return std::nullopt;
    }
    if (*type == "error" || *type == "response.failed" || *type == "response.incomplete") {
        throwUnfinished(*event);
    }
    if (*type != "response.completed") {
        return std::nullopt;
    }

    const Json* response = objectMember(*event, "response");
    if (response == nullptr || !response->is_object() || textMember(*response, "status") != "completed") {
        throw streamFailure("订阅模型未确认响应完成。");
    }
    std::string text = completedOutputText(*response);
    // With deltas "Hel" and "lo" and no output text in the event, the answer is "Hello". The
    // choice is made before trimming, so output text of spaces alone is kept and then refused as
    // empty.
    if (text.empty()) {
        text = m_deltaText;
    }
    text = trimmed(text);
    if (text.empty()) {
        throw streamFailure("订阅模型返回了空内容。");
    }

    LLMTextResponse result;
    result.providerName = LLMProvider::chatGPTSubscription().displayName();
    result.model = model;
    // Payloads do not carry the reply's status, so it is fixed here;
    // ChatGPTSubscriptionService::request checks the real one before it returns this result.
    result.httpStatus = 200;
    if (const Json* usage = objectMember(*response, "usage"); usage != nullptr && usage->is_object()) {
        result.usage = LLMUsage{tokenCount(*usage, "input_tokens"), tokenCount(*usage, "output_tokens"),
                                tokenCount(*usage, "total_tokens")};
    }
    // The excerpt must be cut before the next line moves the text away.
    result.sanitizedExcerpt = graphemePrefix(text, responseExcerptCharacters);
    result.text = std::move(text);
    return result;
}

} // namespace vellicor
