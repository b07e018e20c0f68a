/*
 * Rewrites the object keys of a JSON tree from snake case to camel case, so that decoders can look
 * up their field names. snakeCaseKeysConverted walks the tree from depth 0 and builds a new one;
 * camelCaseKey handles the single key, and scalar values are copied as they are, underscores
 * included.
 */
#include "Cloud/SnakeCaseKeys.h"
#include "Platform/Json.h"

#include "Platform/UnicodeText.h"

#include <vector>

namespace vellicor {
namespace {

char upperASCIIByte(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

Json convertedKeys(const Json& value, int depth) {
    // Bounds the recursion, so that a deeply nested reply ends in a decoding error, not an
    // exhausted stack.
    if (depth > maximumJSONDepth) {
        throw JSONDecodeError("nested too deeply");
    }
    if (value.is_object()) {
        Json result = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            auto key = camelCaseKey(it.key());
            // Two keys may meet, such as "user_id" and "userId"; the one reached first stays and
            // the other's value is dropped unconverted.
            if (!result.contains(key)) {
                result.emplace(std::move(key), convertedKeys(it.value(), depth + 1));
            }
        }
        return result;
    }
    if (value.is_array()) {
        Json result = Json::array();
        for (const auto& element : value) {
            result.push_back(convertedKeys(element, depth + 1));
        }
        return result;
    }
    return value;
}

} // namespace

std::string camelCaseKey(std::string_view key) {
    const auto first = key.find_first_not_of('_');
    if (first == std::string_view::npos) {
        return std::string(key);
    }
    const auto last = key.find_last_not_of('_');
    const std::string_view core = key.substr(first, last - first + 1);
    // Without an inner underscore the key keeps its case: "balanceNote" passes through, where the
    // loop below would lower it to "balancenote".
    if (core.find('_') == std::string_view::npos) {
        return std::string(key);
    }
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (start <= core.size()) {
        const auto end = core.find('_', start);
        const auto word =
            core.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!word.empty()) {
            words.push_back(word);
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    // Outer underscores are kept and inner runs vanish: "_reset__AT_" gives the words "reset" and
    // "AT", which become "reset" and "At", so the result is "_resetAt_".
    std::string result(key.substr(0, first));
    for (std::size_t index = 0; index < words.size(); ++index) {
        for (std::size_t i = 0; i < words[index].size(); ++i) {
            const char c = words[index][i];
            result += (index > 0 && i == 0) ? upperASCIIByte(c) : asciiLowercasedByte(c);
        }
    }
    result += key.substr(last + 1);
    return result;
}

Json snakeCaseKeysConverted(const Json& value) {
    return convertedKeys(value, 0);
}

} // namespace vellicor
