#include "State/DiagnosticTextRedaction.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>

namespace vellicor {

namespace {

constexpr std::string_view redactedMark = "[已隐去]";

bool isRedactionSeparator(char c) {
    switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '\f':
    case '\v':
    case '"':
    case '\'':
    case ',':
    case ';':
    case '&':
    case '{':
    case '}':
    case '(':
    case ')':
    case '[':
    case ']':
    case '<':
    case '>':
        return true;
    default:
        return false;
    }
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string asciiLowered(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), asciiLower);
    return lowered;
}

bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isKeyNameCharacter(char c) {
    return isAsciiAlnum(c) || c == '_' || c == '-' || c == '.';
}

bool namesSecret(std::string_view name) {
    static constexpr std::array<std::string_view, 9> secretNames{
        "token", "key", "secret", "password", "passwd", "authorization", "cookie", "credential", "signature"};
    const std::string lowered = asciiLowered(name);
    return std::any_of(secretNames.begin(), secretNames.end(),
                       [&](std::string_view secret) { return lowered.find(secret) != std::string::npos; });
}

bool isAuthorizationScheme(std::string_view word) {
    const std::string lowered = asciiLowered(word);
    return lowered == "bearer" || lowered == "basic" || lowered == "token";
}

bool isUUIDShaped(std::string_view word) {
    if (word.size() != 36) {
        return false;
    }
    for (std::size_t index = 0; index < word.size(); ++index) {
        const char c = word[index];
        const bool dash = index == 8 || index == 13 || index == 18 || index == 23;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex) {
            return false;
        }
    }
    return true;
}

bool looksLikeAccessKey(std::string_view word) {
    static constexpr std::array<std::string_view, 6> keyPrefixes{"sk-",  "ntn_", "secret_",
                                                                 "ghp_", "xox",  "eyJ"};
    const bool keyCharactersOnly = std::all_of(word.begin(), word.end(), [](char c) {
        return isAsciiAlnum(c) || c == '_' || c == '-' || c == '.' || c == '+' || c == '=';
    });
    if (!keyCharactersOnly) {
        return false;
    }
    if (word.size() >= 12 && std::any_of(keyPrefixes.begin(), keyPrefixes.end(),
                                         [&](std::string_view prefix) { return word.starts_with(prefix); })) {
        return true;
    }
    if (word.size() < 32 || isUUIDShaped(word)) {
        return false;
    }
    const bool hasDigit = std::any_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
    const bool hasLetter = std::any_of(
        word.begin(), word.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
    return hasDigit && hasLetter;
}

// Where a secret's value starts inside the word ("api_key=abc", "token:abc",
// "https://x/y?access_token=abc"): just after the ':' or '=' that follows a
// secret's name. The value may be empty ("Authorization:").
std::optional<std::size_t> secretValueStart(std::string_view word) {
    for (std::size_t index = 0; index < word.size(); ++index) {
        if (word[index] != ':' && word[index] != '=') {
            continue;
        }
        std::size_t nameStart = index;
        while (nameStart > 0 && isKeyNameCharacter(word[nameStart - 1])) {
            --nameStart;
        }
        if (nameStart < index && namesSecret(word.substr(nameStart, index - nameStart))) {
            return index + 1;
        }
    }
    return std::nullopt;
}

} // namespace

std::string diagnosticTextWithoutSecrets(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    // Set when the next word is a secret's value ("Authorization: Bearer abc").
    bool valueFollows = false;
    // Set when the last word was a secret's name alone ("token" in "token": "abc").
    bool secretNamed = false;
    std::size_t position = 0;
    while (position < text.size()) {
        if (isRedactionSeparator(text[position])) {
            result.push_back(text[position]);
            ++position;
            continue;
        }
        std::size_t end = position;
        while (end < text.size() && !isRedactionSeparator(text[end])) {
            ++end;
        }
        const std::string_view word = text.substr(position, end - position);
        position = end;
        const bool afterSecretName = std::exchange(secretNamed, false);

        if (valueFollows) {
            if (isAuthorizationScheme(word)) {
                result.append(word);
                continue;
            }
            valueFollows = false;
            result.append(redactedMark);
            continue;
        }
        if (isAuthorizationScheme(word) && asciiLowered(word) != "token") {
            result.append(word);
            valueFollows = true;
            continue;
        }
        if (afterSecretName && (word.front() == ':' || word.front() == '=')) {
            result.push_back(word.front());
            if (word.size() > 1) {
                result.append(redactedMark);
            } else {
                valueFollows = true;
            }
            continue;
        }
        if (const auto valueStart = secretValueStart(word)) {
            result.append(word.substr(0, *valueStart));
            const std::string_view value = word.substr(*valueStart);
            if (value.empty() || isAuthorizationScheme(value)) {
                result.append(value);
                valueFollows = true;
            } else {
                result.append(redactedMark);
            }
            continue;
        }
        if (looksLikeAccessKey(word)) {
            result.append(redactedMark);
            continue;
        }
        secretNamed = std::all_of(word.begin(), word.end(), isKeyNameCharacter) && namesSecret(word);
        result.append(word);
    }
    return result;
}

} // namespace vellicor
