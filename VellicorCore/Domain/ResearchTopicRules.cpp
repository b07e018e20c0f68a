/*
 * Turns free text into short, unique topics and joins topics into one line. An older profile is
 * cut at separators and its pieces go to normalizeTopics, which runs normalizeTopic on each;
 * summary sends its list down the same path, so the same length and repeat rules hold in both.
 */
#include "Domain/ResearchTopicRules.h"

#include "Domain/CollapsedWhitespace.h"
#include "Platform/UnicodeText.h"

#include <algorithm>

#include <unicode/utf8.h>

namespace vellicor::ResearchTopicRules {

const std::vector<char32_t>& legacySeparators() {
    static const std::vector<char32_t> separators = {U',', U'，', U'、', U';',  U'；',
                                                     U'|', U'/',  U'\n', U'\r', U'\t'};
    return separators;
}

std::optional<std::string> normalizeTopic(std::string_view topic) {
    auto normalized = collapsedWhitespace(topic);
    // Counted after collapsing, so extra blanks don't use up the limit: ten characters pass,
    // eleven give nothing.
    if (normalized.empty() || graphemeCount(normalized) > topicLengthLimit) {
        return std::nullopt;
    }
    return normalized;
}

std::vector<std::string> normalizeTopics(const std::vector<std::string>& topics) {
    std::vector<std::string> result;
    for (const auto& topic : topics) {
        auto normalized = normalizeTopic(topic);
        if (normalized && std::find(result.begin(), result.end(), *normalized) == result.end()) {
            result.push_back(std::move(*normalized));
        }
    }
    return result;
}

std::vector<std::string> topics(std::string_view profile) {
    const auto text = trimmed(profile);
    if (text.empty()) {
        return {};
    }
    const auto& separators = legacySeparators();
    std::vector<std::string> pieces;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t pieceStart = 0;
    int32_t pos = 0;
    while (pos < length) {
        const int32_t start = pos;
        UChar32 c = 0;
        U8_NEXT(bytes, pos, length, c);
        // U8_NEXT gives a negative value for ill-formed bytes; they match no separator and stay in
        // their piece.
        if (c >= 0 &&
            std::find(separators.begin(), separators.end(), static_cast<char32_t>(c)) != separators.end()) {
            pieces.push_back(
                text.substr(static_cast<size_t>(pieceStart), static_cast<size_t>(start - pieceStart)));
            // pos is already past the separator: in "AI，医学" start is 2 and pos is 5, so the
            // comma's three bytes belong to no piece.
            pieceStart = pos;
        }
    }
    pieces.push_back(text.substr(static_cast<size_t>(pieceStart)));
    auto result = normalizeTopics(pieces);
    if (!result.empty()) {
        return result;
    }
    // Reached, for example, by "/", whose two pieces are empty: the whole text is then kept as the
    // single topic.
    if (auto whole = normalizeTopic(text)) {
        return {std::move(*whole)};
    }
    return {};
}

std::string summary(const std::vector<std::string>& topics, std::string_view fallbackProfile) {
    const auto normalized = normalizeTopics(topics);
    if (normalized.empty()) {
        return trimmed(fallbackProfile);
    }
    std::string text;
    for (const auto& topic : normalized) {
        // Normalised topics are never empty, so an empty text means this is the first one.
        if (!text.empty()) {
            text += topicJoiner;
        }
        text += topic;
    }
    return text;
}

} // namespace vellicor::ResearchTopicRules
