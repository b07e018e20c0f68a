/*
 * Turns a chat-completions reply body into answer text and token counts. extractMessageContent()
 * walks from the top object through the choices to the first choice's message and throws a failure
 * naming the provider at the first thing it cannot use. The content itself is read leniently: a
 * recursion flattens texts, numbers, arrays and objects into one string, bounded by a nesting
 * limit. Token usage is optional, so a missing or odd usage object does not cost the caller the
 * answer.
 */
#include "LLM/OpenAICompatibleReply.h"

#include "Domain/LLMRequestFailure.h"
#include "LLM/LLMTransport.h"

#include "Platform/Json.h"
#include "Platform/UnicodeText.h"

#include <array>
#include <utility>
#include <vector>

namespace vellicor {

namespace {

// Deeper content is not an answer; the bound also keeps the recursion
// below and the serialiser's off the end of the stack.
constexpr std::size_t contentNestingLimit = 256;

// The keys whose value stands for a content object, in order of preference.
constexpr std::array<std::string_view, 6> contentTextKeys = {"text",   "value",   "content",
                                                             "reason", "message", "status"};

// Whether no array or object lies deeper than `limit` levels below `root`
// (counted iteratively: the value may be far deeper than the stack allows).
bool contentNestingWithin(const Json& root, std::size_t limit) {
    // The root counts as level 1: with a limit of 1 a flat object passes, while an object holding
    // an array fails because the array is at level 2.
    std::vector<std::pair<const Json*, std::size_t>> pending{{&root, 1}};
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        // Scalars are dropped before the depth test, so only arrays and objects can exceed the
        // limit.
        if (!value->is_structured()) {
            continue;
        }
        if (depth > limit) {
            return false;
        }
        for (const auto& child : *value) {
            pending.emplace_back(&child, depth + 1);
        }
    }
    return true;
}

// depth is the number of containers already entered. With "\n" as separator, [" a ", null, "",
// {"value": "b"}] gives "a\nb": elements are trimmed, and those without text leave no blank line.
std::optional<std::string> normalizedContent(const Json& value, std::string_view separator,
                                             std::size_t depth) {
    switch (value.type()) {
    case Json::value_t::string:
        return value.get<std::string>();
    case Json::value_t::boolean:
        return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return value.dump();
    case Json::value_t::array: {
        // Depths 0 to 255 are read, so 256 nested containers pass and the next one inside them
        // gives nothing.
        if (depth >= contentNestingLimit) {
            return std::nullopt;
        }
        // Stays unset until a part has text, so an array without usable elements gives nothing
        // instead of an empty string, and no separator comes first.
        std::optional<std::string> joined;
        for (const auto& element : value) {
            const auto text = normalizedContent(element, separator, depth + 1);
            if (!text) {
                continue;
            }
            std::string part = trimmed(*text);
            if (part.empty()) {
                continue;
            }
            if (joined) {
                joined->append(separator);
                joined->append(part);
            } else {
                joined = std::move(part);
            }
        }
        return joined;
    }
    case Json::value_t::object: {
        if (depth >= contentNestingLimit) {
            return std::nullopt;
        }
        // A key whose value trims to nothing does not end the search: {"text": " ", "value": "b"}
        // gives "b".
        for (const auto key : contentTextKeys) {
            const auto it = value.find(key);
            if (it == value.end()) {
                continue;
            }
            if (const auto text = normalizedContent(*it, separator, depth + 1)) {
                if (std::string candidate = trimmed(*text); !candidate.empty()) {
                    return candidate;
                }
            }
        }
        // The object is about to be written whole as JSON, and dump() recurses, so its depth is
        // checked first. Subtracting depth counts the levels already entered: at depth 255 only a
        // flat object passes.
        if (!contentNestingWithin(value, contentNestingLimit - depth)) {
            return std::nullopt;
        }
        // The replace handler substitutes invalid UTF-8, where the default handler would throw.
        return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    default:
        // JSON null stands for "no value", never for the text "null".
        return std::nullopt;
    }
}

} // namespace

OpenAICompatibleReply::MessageContent
OpenAICompatibleReply::extractMessageContent(std::string_view body, const std::string& providerName) {
    const auto failure = [&](std::string_view what) {
        return LLMRequestFailure(providerName, providerName + std::string(what),
                                 LLMErrorKind::invalidResponse, false);
    };
    const auto parsed = parseJSON(LLMTransport::replyText(body));
    if (!parsed) {
        throw failure(" 返回了无法解析的 JSON 响应。");
    }
    if (!parsed->is_object()) {
        throw failure(" 返回的响应顶层不是对象。");
    }
    const auto choices = parsed->find("choices");
    // Each choice has to be an object although only the first is read, so a single null entry
    // rejects the reply.
    if (choices == parsed->end() || !choices->is_array() || choices->empty() ||
        !std::all_of(choices->begin(), choices->end(),
                     [](const Json& choice) { return choice.is_object(); })) {
        throw failure(" 返回格式异常：缺少 choices。");
    }
    const Json& firstChoice = choices->front();
    const auto message = firstChoice.find("message");
    if (message == firstChoice.end() || !message->is_object()) {
        throw failure(" 返回格式异常：缺少 message。");
    }
    // A missing content key and an explicit null take the same way: no text, an empty answer, and
    // the failure below.
    const auto content = message->find("content");
    const auto text = normalizedContentString(content == message->end() ? nullptr : &*content, "\n");
    std::string answer = text ? trimmed(*text) : std::string();
    if (answer.empty()) {
        throw failure(" 返回格式异常：content 无法解析。");
    }
    const auto usage = parsed->find("usage");
    return {std::move(answer), usageFromOpenAICompatible(usage == parsed->end() ? nullptr : &*usage)};
}

std::optional<std::string> OpenAICompatibleReply::normalizedContentString(const Json* value,
                                                                          std::string_view separator) {
    return value ? normalizedContent(*value, separator, 0) : std::nullopt;
}

// An object without any counts still gives a usage value with empty fields; {"prompt_tokens": 12}
// gives 12 and two empty counts.
std::optional<LLMUsage> OpenAICompatibleReply::usageFromOpenAICompatible(const Json* value) {
    if (!value || !value->is_object()) {
        return std::nullopt;
    }
    const auto count = [&](std::string_view key) -> std::optional<std::int64_t> {
        const auto it = value->find(key);
        if (it == value->end()) {
            return std::nullopt;
        }
        // Caught per key, so one unreadable count does not discard the other two.
        try {
            return jsonValue<std::int64_t>(*it);
        } catch (const JSONDecodeError&) {
            return std::nullopt; // a count that is no integer is no count
        }
    };
    return LLMUsage{count("prompt_tokens"), count("completion_tokens"), count("total_tokens")};
}

} // namespace vellicor
