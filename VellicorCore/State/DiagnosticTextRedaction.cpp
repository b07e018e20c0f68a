#include "State/DiagnosticTextRedaction.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// Chinese names a message may give a credential ("密钥：…", "API 令牌=…").
constexpr std::array<std::string_view, 8> chineseSecretNames{"密钥", "秘钥", "令牌", "密码",
                                                             "口令", "凭据", "凭证", "授权码"};

bool endsWithChineseSecretName(std::string_view text) {
    return std::any_of(chineseSecretNames.begin(), chineseSecretNames.end(),
                       [&](std::string_view name) { return text.ends_with(name); });
}

// Where a secret's value starts inside the word ("api_key=abc", "token:abc",
// "https://x/y?access_token=abc", "密钥:abc"): just after the ':' or '=' that
// follows a secret's name. The value may be empty ("Authorization:").
std::optional<std::size_t> secretValueStart(std::string_view word) {
    for (std::size_t index = 0; index < word.size(); ++index) {
        if (word[index] != ':' && word[index] != '=') {
            continue;
        }
        std::size_t nameStart = index;
        while (nameStart > 0 && isKeyNameCharacter(word[nameStart - 1])) {
            --nameStart;
        }
        if ((nameStart < index && namesSecret(word.substr(nameStart, index - nameStart))) ||
            endsWithChineseSecretName(word.substr(0, index))) {
            return index + 1;
        }
    }
    return std::nullopt;
}

// A word that names a secret on its own, its value to follow after a
// separator ("token" in "token": "abc", "密钥" in 密钥 ： abc).
bool isSecretNameWord(std::string_view word) {
    return (std::all_of(word.begin(), word.end(), isKeyNameCharacter) && namesSecret(word)) ||
           endsWithChineseSecretName(word);
}

// The text the rules read. A credential can be spelled so that a reader sees
// "token=abc" while the bytes say otherwise: percent-encoded ("token%3Dabc"),
// escaped inside a JSON string ("{\"token\":\"abc\"}"), as HTML entities,
// with full-width or look-alike punctuation ("密钥：abc", "token＝abc"), with
// spaces of other widths ("Bearer\u00a0abc") or with invisible characters
// between. The rules run on a decoded copy in which each such spelling
// becomes its plain ASCII form; `origin` leads every byte of the copy back
// to where its character starts in the original, so whatever is kept is
// copied from the original byte for byte and ordinary text never changes.
struct DecodedDiagnosticText {
    std::string text;
    // One entry per byte of `text`, plus one for its end.
    std::vector<std::size_t> origin;
};

std::optional<unsigned> hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned>(c - 'A' + 10);
    }
    return std::nullopt;
}

std::optional<char32_t> hexNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 6) {
        return std::nullopt;
    }
    char32_t value = 0;
    for (const char c : digits) {
        const auto digit = hexDigitValue(c);
        if (!digit) {
            return std::nullopt;
        }
        value = value * 16 + *digit;
    }
    return value;
}

struct DecodedCharacter {
    char32_t codePoint = 0;
    std::size_t length = 0;
};

std::size_t utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xc2 && lead <= 0xdf) {
        return 2;
    }
    if (lead >= 0xe0 && lead <= 0xef) {
        return 3;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        return 4;
    }
    return 0;
}

// The code point of well-formed UTF-8 bytes, or nothing.
std::optional<char32_t> utf8CodePoint(const std::array<unsigned char, 4>& bytes, std::size_t length) {
    if (length == 1) {
        return bytes[0];
    }
    char32_t value = bytes[0] & (0x7fu >> length);
    for (std::size_t index = 1; index < length; ++index) {
        if ((bytes[index] & 0xc0u) != 0x80u) {
            return std::nullopt;
        }
        value = (value << 6) | (bytes[index] & 0x3fu);
    }
    const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (value < smallest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) {
        return std::nullopt;
    }
    return value;
}

// A character written as UTF-8, either plainly or byte by byte as "%XX".
std::optional<DecodedCharacter> utf8CharacterAt(std::string_view text, std::size_t position,
                                                bool percentEncoded) {
    const std::size_t step = percentEncoded ? 3 : 1;
    const auto byteAt = [&](std::size_t index) -> std::optional<unsigned char> {
        const std::size_t at = position + index * step;
        if (!percentEncoded) {
            return at < text.size() ? std::optional<unsigned char>(static_cast<unsigned char>(text[at]))
                                    : std::nullopt;
        }
        if (at + 2 >= text.size() || text[at] != '%') {
            return std::nullopt;
        }
        const auto high = hexDigitValue(text[at + 1]);
        const auto low = hexDigitValue(text[at + 2]);
        if (!high || !low) {
            return std::nullopt;
        }
        return static_cast<unsigned char>(*high * 16 + *low);
    };
    const auto lead = byteAt(0);
    if (!lead) {
        return std::nullopt;
    }
    const std::size_t length = utf8SequenceLength(*lead);
    if (length == 0) {
        return std::nullopt;
    }
    std::array<unsigned char, 4> bytes{*lead, 0, 0, 0};
    for (std::size_t index = 1; index < length; ++index) {
        const auto next = byteAt(index);
        if (!next) {
            return std::nullopt;
        }
        bytes[index] = *next;
    }
    const auto codePoint = utf8CodePoint(bytes, length);
    if (!codePoint) {
        return std::nullopt;
    }
    return DecodedCharacter{*codePoint, length * step};
}

// "\"", "\u0022", "\x22" and the other escapes of JSON and C strings.
std::optional<DecodedCharacter> backslashEscapeAt(std::string_view text, std::size_t position) {
    if (position + 1 >= text.size()) {
        return std::nullopt;
    }
    switch (text[position + 1]) {
    case '"':
    case '\'':
    case '\\':
    case '/':
        return DecodedCharacter{static_cast<char32_t>(text[position + 1]), 2};
    case 'n':
        return DecodedCharacter{U'\n', 2};
    case 't':
        return DecodedCharacter{U'\t', 2};
    case 'r':
        return DecodedCharacter{U'\r', 2};
    case 'f':
        return DecodedCharacter{U'\f', 2};
    case 'b':
        return DecodedCharacter{U' ', 2};
    case 'x': {
        const auto value =
            position + 4 <= text.size() ? hexNumber(text.substr(position + 2, 2)) : std::nullopt;
        return value ? std::optional(DecodedCharacter{*value, 4}) : std::nullopt;
    }
    case 'u': {
        const auto value =
            position + 6 <= text.size() ? hexNumber(text.substr(position + 2, 4)) : std::nullopt;
        if (!value) {
            return std::nullopt;
        }
        if (*value >= 0xd800 && *value <= 0xdbff && position + 12 <= text.size() &&
            text[position + 6] == '\\' && text[position + 7] == 'u') {
            const auto low = hexNumber(text.substr(position + 8, 4));
            if (low && *low >= 0xdc00 && *low <= 0xdfff) {
                return DecodedCharacter{0x10000 + ((*value - 0xd800) << 10) + (*low - 0xdc00), 12};
            }
        }
        if (*value >= 0xd800 && *value <= 0xdfff) {
            return std::nullopt;
        }
        return DecodedCharacter{*value, 6};
    }
    default:
        return std::nullopt;
    }
}

// "&quot;", "&#58;", "&#x3D;" and the few named entities a credential's
// punctuation can hide behind.
std::optional<DecodedCharacter> htmlEntityAt(std::string_view text, std::size_t position) {
    const std::size_t end = text.find(';', position);
    if (end == std::string_view::npos || end - position > 10) {
        return std::nullopt;
    }
    const std::string name = asciiLowered(text.substr(position + 1, end - position - 1));
    const std::size_t length = end - position + 1;
    static constexpr std::array<std::pair<std::string_view, char32_t>, 9> named{{{"quot", U'"'},
                                                                                 {"apos", U'\''},
                                                                                 {"amp", U'&'},
                                                                                 {"lt", U'<'},
                                                                                 {"gt", U'>'},
                                                                                 {"nbsp", U' '},
                                                                                 {"colon", U':'},
                                                                                 {"equals", U'='},
                                                                                 {"bsol", U'\\'}}};
    for (const auto& [entity, codePoint] : named) {
        if (name == entity) {
            return DecodedCharacter{codePoint, length};
        }
    }
    if (name.size() >= 2 && name[0] == '#') {
        std::optional<char32_t> value;
        if (name[1] == 'x') {
            value = hexNumber(std::string_view(name).substr(2));
        } else if (name.size() <= 8 &&
                   std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            value = static_cast<char32_t>(std::stoul(name.substr(1)));
        }
        if (value && *value > 0 && *value <= 0x10ffff && !(*value >= 0xd800 && *value <= 0xdfff)) {
            return DecodedCharacter{*value, length};
        }
    }
    return std::nullopt;
}

// The plain ASCII form the rules read for a character, nothing for an
// invisible one, or the character itself.
std::optional<char32_t> plainFormOf(char32_t c) {
    if (c >= 0xff01 && c <= 0xff5e) {
        return c - 0xfee0; // full-width ASCII ("：", "＝", "＂", "ｔｏｋｅｎ")
    }
    switch (c) {
    case 0x00a0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202f:
    case 0x205f:
    case 0x3000:
    case 0x0085:
        return U' ';
    case 0x200b:
    case 0x200c:
    case 0x200d:
    case 0x2060:
    case 0xfeff:
    case 0x00ad:
        return std::nullopt;
    case 0xfe13:
    case 0xfe55:
    case 0x2236:
    case 0xa789:
    case 0x02d0:
    case 0x05c3:
        return U':';
    case 0xfe66:
    case 0x207c:
    case 0x208c:
    case 0x30a0:
    case 0x2e40:
        return U'=';
    case 0x201c:
    case 0x201d:
    case 0x201e:
    case 0x201f:
    case 0x2018:
    case 0x2019:
    case 0x201a:
    case 0x201b:
    case 0x00ab:
    case 0x00bb:
    case 0x2039:
    case 0x203a:
    case 0x300c:
    case 0x300d:
    case 0x300e:
    case 0x300f:
    case 0x3010:
    case 0x3011:
        return U'"';
    case 0x3001:
    case 0x3002:
    case 0xff64:
        return U',';
    default:
        break;
    }
    if (c >= 0x2000 && c <= 0x200a) {
        return U' ';
    }
    return c;
}

void appendUTF8(std::string& text, char32_t c) {
    if (c < 0x80) {
        text.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        text.push_back(static_cast<char>(0xc0 | (c >> 6)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        text.push_back(static_cast<char>(0xe0 | (c >> 12)));
        text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else {
        text.push_back(static_cast<char>(0xf0 | (c >> 18)));
        text.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
        text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
}

// One layer of decoding; `origin` points into `text`.
DecodedDiagnosticText decodedOnce(std::string_view text) {
    DecodedDiagnosticText decoded;
    decoded.text.reserve(text.size());
    decoded.origin.reserve(text.size() + 1);
    // The first original byte not yet led to: an invisible character's bytes
    // go with the character after it.
    std::size_t pending = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        std::optional<DecodedCharacter> character;
        bool literal = false;
        switch (text[position]) {
        case '%':
            character = utf8CharacterAt(text, position, true);
            break;
        case '\\':
            character = backslashEscapeAt(text, position);
            break;
        case '&':
            character = htmlEntityAt(text, position);
            break;
        default:
            break;
        }
        if (!character) {
            character = utf8CharacterAt(text, position, false);
            literal = true;
        }
        if (!character) {
            // A byte that is no UTF-8 stays as it is.
            decoded.text.push_back(text[position]);
            decoded.origin.push_back(pending);
            pending = ++position;
            continue;
        }
        const auto plain = plainFormOf(character->codePoint);
        const std::size_t next = position + character->length;
        if (!plain) {
            position = next;
            continue;
        }
        if (literal && *plain == character->codePoint) {
            decoded.text.append(text.substr(position, character->length));
        } else {
            appendUTF8(decoded.text, *plain);
        }
        decoded.origin.resize(decoded.text.size(), pending);
        position = next;
        pending = next;
    }
    decoded.origin.push_back(text.size());
    return decoded;
}

// Decoded until nothing changes, so that layers ("%253D", "\\\"") fall away
// too; a few layers are plenty for anything a message holds.
DecodedDiagnosticText decodedDiagnosticText(std::string_view text) {
    DecodedDiagnosticText decoded{std::string(text), {}};
    decoded.origin.resize(text.size() + 1);
    for (std::size_t index = 0; index <= text.size(); ++index) {
        decoded.origin[index] = index;
    }
    for (int layer = 0; layer < 4; ++layer) {
        DecodedDiagnosticText next = decodedOnce(decoded.text);
        if (next.text == decoded.text) {
            break;
        }
        for (auto& offset : next.origin) {
            offset = decoded.origin[offset];
        }
        decoded = std::move(next);
    }
    return decoded;
}

} // namespace

std::string diagnosticTextWithoutSecrets(std::string_view original) {
    const DecodedDiagnosticText decoded = decodedDiagnosticText(original);
    const std::string_view text = decoded.text;
    std::string result;
    result.reserve(original.size());
    // Copies the original of decoded bytes [from, to).
    const auto keep = [&](std::size_t from, std::size_t to) {
        result.append(original.substr(decoded.origin[from], decoded.origin[to] - decoded.origin[from]));
    };
    // Set when the next word is a secret's value ("Authorization: Bearer abc").
    bool valueFollows = false;
    // Set when the last word was a secret's name alone ("token" in "token": "abc").
    bool secretNamed = false;
    std::size_t position = 0;
    while (position < text.size()) {
        if (isRedactionSeparator(text[position])) {
            keep(position, position + 1);
            ++position;
            continue;
        }
        const std::size_t start = position;
        std::size_t end = position;
        while (end < text.size() && !isRedactionSeparator(text[end])) {
            ++end;
        }
        const std::string_view word = text.substr(start, end - start);
        position = end;
        const bool afterSecretName = std::exchange(secretNamed, false);

        if (valueFollows) {
            if (isAuthorizationScheme(word)) {
                keep(start, end);
                continue;
            }
            valueFollows = false;
            result.append(redactedMark);
            continue;
        }
        if (isAuthorizationScheme(word) && asciiLowered(word) != "token") {
            keep(start, end);
            valueFollows = true;
            continue;
        }
        if (afterSecretName && (word.front() == ':' || word.front() == '=')) {
            keep(start, start + 1);
            if (word.size() > 1) {
                result.append(redactedMark);
            } else {
                valueFollows = true;
            }
            continue;
        }
        if (const auto valueStart = secretValueStart(word)) {
            keep(start, start + *valueStart);
            const std::string_view value = word.substr(*valueStart);
            if (value.empty() || isAuthorizationScheme(value)) {
                keep(start + *valueStart, end);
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
        secretNamed = isSecretNameWord(word);
        keep(start, end);
    }
    return result;
}

} // namespace vellicor
