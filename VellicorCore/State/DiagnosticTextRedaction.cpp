#include "State/DiagnosticTextRedaction.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Platform/Base64.h"
#include "Platform/UnicodeText.h"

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

bool isAsciiUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

bool isAsciiLower(char c) {
    return c >= 'a' && c <= 'z';
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isAsciiLetter(char c) {
    return isAsciiUpper(c) || isAsciiLower(c);
}

bool isAsciiAlnum(char c) {
    return isAsciiLetter(c) || isAsciiDigit(c);
}

bool isKeyNameCharacter(char c) {
    return isAsciiAlnum(c) || c == '_' || c == '-' || c == '.';
}

// The ':' or '=' between a name and its value.
bool isValueMark(char c) {
    return c == ':' || c == '=';
}

// Where a run of marks that starts at `from` ends: "token := abc" and
// "password:=abc" give their value after both marks.
std::size_t valueMarksEnd(std::string_view word, std::size_t from) {
    while (from < word.size() && isValueMark(word[from])) {
        ++from;
    }
    return from;
}

bool isOneOf(std::string_view word, std::span<const std::string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Words that name a credential as a whole part of a name ("access_token",
// "client_secret", "Password"), never as a piece of a longer word: the
// counts "max_tokens" and "tokenizer" are no credentials.
constexpr std::array<std::string_view, 16> secretWords{
    "token",  "secret",        "secrets", "password", "passwords",  "passwd",      "pwd",       "passphrase",
    "bearer", "authorization", "cookie",  "cookies",  "credential", "credentials", "signature", "sig"};

// Endings that name a credential in a name run together in one part
// ("accesstoken", "clientsecret", "dbpassword").
constexpr std::array<std::string_view, 4> secretEndings{"token", "secret", "password", "passwd"};

// "key" is a database's and a map's word as often as a credential's. It
// names a credential unless the part before it says which kind of data key
// it is ("primary_key", "sortKey"); a part that fails to say ("api_key",
// "SessionKey", "key") keeps it a credential, so an unknown kind is removed
// rather than sent.
constexpr std::array<std::string_view, 18> dataKeyKinds{
    "primary", "foreign", "unique", "sort",   "partition", "hash",    "range",       "composite", "cache",
    "public",  "lookup",  "index",  "object", "row",       "routing", "idempotency", "dedup",     "map"};

// Run together with "key", these make a credential's name ("apikey",
// "secretkey"); "monkey" and "primarykey" stay words.
constexpr std::array<std::string_view, 13> credentialKeyKinds{
    "api",    "access", "secret",  "private", "session",    "auth",        "app",
    "client", "master", "license", "signing", "encryption", "subscription"};

// One part of a name, lower-cased, after the part before it ("" for the first).
bool partNamesSecret(std::string_view part, std::string_view previous) {
    if (part == "key") {
        return !isOneOf(previous, dataKeyKinds);
    }
    if (isOneOf(part, secretWords)) {
        return true;
    }
    if (std::any_of(secretEndings.begin(), secretEndings.end(), [&](std::string_view ending) {
            return part.size() > ending.size() && part.ends_with(ending);
        })) {
        return true;
    }
    return part.size() > 3 && part.ends_with("key") &&
           isOneOf(part.substr(0, part.size() - 3), credentialKeyKinds);
}

// Calls `visit(from, to)` for each part of a name: split at '_', '-' and
// '.', where a lower-case letter meets a capital ("apiKey", "SessionKey"),
// before the last capital of a run that goes on in lower case ("APIKey"),
// and where letters meet digits ("token2").
template <typename Visit>
void forEachNamePart(std::string_view name, Visit visit) {
    std::size_t start = 0;
    for (std::size_t index = 0; index < name.size(); ++index) {
        const char c = name[index];
        if (c == '_' || c == '-' || c == '.') {
            if (start < index) {
                visit(start, index);
            }
            start = index + 1;
            continue;
        }
        if (index == start) {
            continue;
        }
        const char before = name[index - 1];
        const bool camelHump = isAsciiLower(before) && isAsciiUpper(c);
        const bool acronymEnd = isAsciiUpper(before) && isAsciiUpper(c) && index + 1 < name.size() &&
                                isAsciiLower(name[index + 1]);
        const bool digitEdge =
            (isAsciiLetter(before) && isAsciiDigit(c)) || (isAsciiDigit(before) && isAsciiLetter(c));
        if (camelHump || acronymEnd || digitEdge) {
            visit(start, index);
            start = index;
        }
    }
    if (start < name.size()) {
        visit(start, name.size());
    }
}

bool namesSecret(std::string_view name) {
    const std::string lowered = asciiLowercased(name);
    bool secret = false;
    std::string_view previous;
    forEachNamePart(name, [&](std::size_t from, std::size_t to) {
        const std::string_view part = std::string_view(lowered).substr(from, to - from);
        secret = secret || partNamesSecret(part, previous);
        previous = part;
    });
    return secret;
}

bool equalsIgnoringCase(std::string_view word, std::string_view lowerCase) {
    return word.size() == lowerCase.size() &&
           std::equal(word.begin(), word.end(), lowerCase.begin(),
                      [](char c, char lower) { return asciiLowercasedByte(c) == lower; });
}

bool isAuthorizationScheme(std::string_view word) {
    return equalsIgnoringCase(word, "bearer") || equalsIgnoringCase(word, "basic") ||
           equalsIgnoringCase(word, "token");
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
    return std::any_of(word.begin(), word.end(), isAsciiDigit) &&
           std::any_of(word.begin(), word.end(), isAsciiLetter);
}

// A Basic credential is "user:password" in Base64, so the word after an
// English "Basic" is one only when it has that shape: it decodes to text
// with a ':', or, written by a client that does not pad or encode quite
// right, it is as long as a short credential and mixes letters with digits
// or Base64's symbols. "Basic usage", "Basic auth" and "Basic 设置" stay.
bool looksLikeBasicCredential(std::string_view word) {
    std::size_t padding = 0;
    while (padding < word.size() && padding < 2 && word[word.size() - 1 - padding] == '=') {
        ++padding;
    }
    const std::string_view body = word.substr(0, word.size() - padding);
    if (body.size() < 4 || !std::all_of(body.begin(), body.end(), [](char c) {
            return isAsciiAlnum(c) || c == '+' || c == '/' || c == '-' || c == '_';
        })) {
        return false;
    }
    if (const auto decoded = base64URLDecoded(word)) {
        const bool printable = std::all_of(decoded->begin(), decoded->end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte >= 0x20 && byte != 0x7f;
        });
        if (printable && decoded->find(':') != std::string::npos) {
            return true;
        }
    }
    const bool letters = std::any_of(body.begin(), body.end(), isAsciiLetter);
    const bool digitsOrSymbols = padding > 0 || std::any_of(body.begin(), body.end(), [](char c) {
                                     return isAsciiDigit(c) || c == '+' || c == '/';
                                 });
    return word.size() >= 8 && letters && digitsOrSymbols;
}

// Chinese names a message may give a credential ("密钥：…", "API 令牌=…").
constexpr std::array<std::string_view, 8> chineseSecretNames{"密钥", "秘钥", "令牌", "密码",
                                                             "口令", "凭据", "凭证", "授权码"};

bool endsWithChineseSecretName(std::string_view text) {
    return std::any_of(chineseSecretNames.begin(), chineseSecretNames.end(),
                       [&](std::string_view name) { return text.ends_with(name); });
}

// Where a secret's value starts inside the word ("api_key=abc", "token:abc",
// "https://x/y?access_token=abc", "密钥:abc", "password:=abc"): just after
// the marks that follow a secret's name. The value may be empty
// ("Authorization:").
std::optional<std::size_t> secretValueStart(std::string_view word) {
    for (std::size_t index = 0; index < word.size(); ++index) {
        if (!isValueMark(word[index])) {
            continue;
        }
        std::size_t nameStart = index;
        while (nameStart > 0 && isKeyNameCharacter(word[nameStart - 1])) {
            --nameStart;
        }
        if ((nameStart < index && namesSecret(word.substr(nameStart, index - nameStart))) ||
            endsWithChineseSecretName(word.substr(0, index))) {
            return valueMarksEnd(word, index);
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

// A stretch [from, to) of the text the rules read.
struct Span {
    std::size_t from = 0;
    std::size_t to = 0;
};

// The text the rules read. A credential can be spelled so that a reader sees
// "token=abc" while the bytes say otherwise: percent-encoded ("token%3Dabc"),
// escaped inside a JSON string ("{\"token\":\"abc\"}"), as HTML entities,
// with full-width or look-alike punctuation ("密钥：abc", "token＝abc",
// "token∶abc"), with spaces of other widths ("Bearer\u00a0abc") or with
// invisible characters between. The rules run on a decoded copy in which
// each such spelling becomes its plain ASCII form; `origin` leads every byte
// of the copy back to where its character starts in the original, so
// whatever is kept is copied from the original byte for byte and ordinary
// text never changes.
struct DiagnosticTextReading {
    std::string text;
    // One entry per byte of `text`, plus one for its end; empty while
    // `text` is the original itself.
    std::vector<std::size_t> origin;
    // Spellings in `text` that would still decode when the bound on layers
    // is reached, in order.
    std::vector<Span> stillEncoded;

    std::size_t originOf(std::size_t offset) const { return origin.empty() ? offset : origin[offset]; }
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
// punctuation can hide behind. The longest ("&#x10FFFF;", "&#1114111;") has
// ten characters, so the ';' is looked for no further: a text of '&' with
// no ';' behind them is read once, not once for every '&'.
std::optional<DecodedCharacter> htmlEntityAt(std::string_view text, std::size_t position) {
    constexpr std::size_t longestEntity = 10;
    if (position + 1 >= text.size() || !(isAsciiLetter(text[position + 1]) || text[position + 1] == '#')) {
        return std::nullopt;
    }
    const std::size_t end =
        text.substr(0, std::min(text.size(), position + longestEntity)).find(';', position);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string name = asciiLowercased(text.substr(position + 1, end - position - 1));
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
        } else if (name.size() <= 8 && std::all_of(name.begin() + 1, name.end(), isAsciiDigit)) {
            value = static_cast<char32_t>(std::stoul(name.substr(1)));
        }
        if (value && *value > 0 && *value <= 0x10ffff && !(*value >= 0xd800 && *value <= 0xdfff)) {
            return DecodedCharacter{*value, length};
        }
    }
    return std::nullopt;
}

// The ASCII punctuation the rules read: the marks, the separators, what
// starts an escape, the parts of a name, a URL and a key. A character that
// looks like one of them is read as it.
constexpr std::string_view punctuationTheRulesRead = ":=\"',;&{}()[]<>%\\#/@?_-.+";

// How the rules read one non-ASCII character.
struct CharacterReading {
    bool invisible = false;
    // Nothing when the character is read as itself.
    std::optional<std::string> plain;
};

// Readings of the characters met in one text, so that a character asks ICU
// once however often it occurs. A text of more distinct characters than any
// message holds asks again for the rest rather than growing the memory.
using CharacterReadings = std::unordered_map<char32_t, CharacterReading>;
constexpr std::size_t rememberedReadings = 4096;

CharacterReading readingOf(char32_t c, CharacterReadings& readings) {
    const auto found = readings.find(c);
    if (found != readings.end()) {
        return found->second;
    }
    CharacterReading reading;
    if (isInvisibleCharacter(c)) {
        reading.invisible = true;
    } else if (isWhiteSpaceCharacter(c)) {
        reading.plain = " ";
    } else if (const auto lookalike = confusableASCIICharacter(c, punctuationTheRulesRead)) {
        reading.plain = std::string(1, *lookalike);
    } else if (auto compatible = asciiCompatibilityForm(c)) {
        reading.plain = std::move(compatible); // full-width ASCII ("ｔｏｋｅｎ", "："), "﹕", "⁼"
    } else if (isWordEndingPunctuation(c)) {
        reading.plain = ","; // "。", "、", "「", "“"
    }
    if (readings.size() < rememberedReadings) {
        readings.emplace(c, reading);
    }
    return reading;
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

struct DecodedLayer {
    std::string text;
    // Points into the layer's input.
    std::vector<std::size_t> origin;
    // The spellings of the input that were decoded, in order.
    std::vector<Span> decoded;
};

// One layer of decoding. Nothing is written until the first spelling that
// decodes: a layer that changes nothing (the last one, and the only one for
// most messages) costs no copy of the text.
DecodedLayer decodedOnce(std::string_view text, CharacterReadings& readings) {
    DecodedLayer layer;
    bool writing = false;
    // Until the first change, the layer is the input's first bytes.
    const auto startWriting = [&](std::size_t position) {
        layer.text.reserve(text.size());
        layer.text.assign(text.substr(0, position));
        layer.origin.reserve(text.size() + 1);
        layer.origin.resize(position);
        std::iota(layer.origin.begin(), layer.origin.end(), std::size_t{0});
        writing = true;
    };
    // The first input byte not yet led to: an invisible character's bytes
    // go with the character after it.
    std::size_t pending = 0;
    std::size_t position = 0;
    const auto copyByte = [&] {
        if (writing) {
            layer.text.push_back(text[position]);
            layer.origin.push_back(pending);
        }
        pending = ++position;
    };
    while (position < text.size()) {
        const char byte = text[position];
        std::optional<DecodedCharacter> character;
        switch (byte) {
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
        const bool literal = !character;
        if (literal && static_cast<unsigned char>(byte) < 0x80) {
            copyByte();
            continue;
        }
        if (literal) {
            character = utf8CharacterAt(text, position, false);
        }
        if (!character) {
            // A byte that is no UTF-8 stays as it is.
            copyByte();
            continue;
        }
        const std::size_t next = position + character->length;
        const CharacterReading reading =
            character->codePoint < 0x80 ? CharacterReading{} : readingOf(character->codePoint, readings);
        if (literal && !reading.invisible && !reading.plain) {
            // A character read as itself.
            if (writing) {
                layer.text.append(text.substr(position, character->length));
                layer.origin.resize(layer.text.size(), pending);
            }
            position = next;
            pending = next;
            continue;
        }
        if (!writing) {
            startWriting(position);
        }
        layer.decoded.push_back({position, next});
        if (reading.invisible) {
            position = next;
            continue;
        }
        if (reading.plain) {
            layer.text.append(*reading.plain);
        } else {
            appendUTF8(layer.text, character->codePoint);
        }
        layer.origin.resize(layer.text.size(), pending);
        position = next;
        pending = next;
    }
    layer.origin.push_back(text.size());
    return layer;
}

// Layers decoded before the rules read the text. Anything a message holds
// ("%253D", a JSON string inside a JSON string, "&amp;quot;") needs two or
// three; each layer reads the whole text once, so a bound keeps the work
// linear in the text's length however deep a hostile text nests.
constexpr int decodingLayers = 8;

// Decoded until nothing changes or the bound is reached; what the bound
// leaves encoded is marked in `stillEncoded`.
DiagnosticTextReading diagnosticTextReading(std::string_view text) {
    CharacterReadings readings;
    DiagnosticTextReading reading{std::string(text), {}, {}};
    for (int layer = 0;; ++layer) {
        DecodedLayer next = decodedOnce(reading.text, readings);
        if (next.decoded.empty()) {
            break;
        }
        if (layer == decodingLayers) {
            reading.stillEncoded = std::move(next.decoded);
            break;
        }
        if (!reading.origin.empty()) {
            for (auto& offset : next.origin) {
                offset = reading.origin[offset];
            }
        }
        reading.text = std::move(next.text);
        reading.origin = std::move(next.origin);
    }
    return reading;
}

bool isURLAuthorityCharacter(char c) {
    static constexpr std::string_view punctuation = "-._~!$&'()*+,;=:%@";
    return isAsciiAlnum(c) || punctuation.find(c) != std::string_view::npos;
}

// The user part of every URL ("https://user:password@host/…",
// "//user:password@host/…"). It goes whole, the user name with the
// password: services take a key as the user name with an empty or dummy
// password ("https://KEY:@host", "https://TOKEN@host"), and a plain account
// name tells nothing about a fault in this program.
std::vector<Span> urlUserParts(const DiagnosticTextReading& reading, std::string_view original) {
    const std::string_view text = reading.text;
    const auto spellingLength = [&](std::size_t index) {
        return reading.originOf(index + 1) - reading.originOf(index);
    };
    // The last byte of a character's spelling: the character itself when it
    // is written plainly, after any invisible characters before it.
    const auto spelledWith = [&](std::size_t index) -> std::optional<char> {
        const std::size_t end = reading.originOf(index + 1);
        return end > reading.originOf(index) ? std::optional(original[end - 1]) : std::nullopt;
    };
    std::vector<Span> spans;
    std::size_t searchFrom = 0;
    for (std::size_t at = text.find("//"); at != std::string_view::npos; at = text.find("//", searchFrom)) {
        searchFrom = at + 1;
        if (at > 0 && text[at - 1] != ':' && !isRedactionSeparator(text[at - 1])) {
            continue;
        }
        // A '/', '?', '#' or '@' spelled as the URL spells its own slashes
        // is the URL's; spelled otherwise, as "%2F" or "%40" in a plainly
        // written URL, it is part of the password.
        const bool plainURL = spelledWith(at + 1) == '/';
        const std::size_t slashLength = spellingLength(at + 1);
        const auto isTheURLs = [&](std::size_t index) {
            return plainURL ? spelledWith(index) == text[index] : spellingLength(index) == slashLength;
        };
        const std::size_t from = at + 2;
        std::size_t lastAt = std::string_view::npos;
        std::size_t index = from;
        for (; index < text.size(); ++index) {
            const char c = text[index];
            if (c == '/' || c == '?' || c == '#') {
                if (isTheURLs(index)) {
                    break;
                }
                continue;
            }
            if (c == '@') {
                if (isTheURLs(index)) {
                    lastAt = index;
                }
                continue;
            }
            // The "，" or "；" of a sentence around the URL ends it too.
            const bool sentencePunctuation =
                (c == ',' || c == ';') && static_cast<unsigned char>(spelledWith(index).value_or(c)) >= 0x80;
            if (!isURLAuthorityCharacter(c) || sentencePunctuation) {
                break;
            }
        }
        if (lastAt != std::string_view::npos && lastAt > from) {
            spans.push_back({from, lastAt});
        }
        // A "//" inside the stretch just read is the password's, and reading
        // on from its end keeps the work linear.
        searchFrom = index - 1;
    }
    return spans;
}

// The credentials the word rules find, in order. The words are read around
// the URLs' user parts, which go whole by their own rule.
std::vector<Span> secretWordSpans(const DiagnosticTextReading& reading, const std::vector<Span>& userParts) {
    const std::string_view text = reading.text;
    std::vector<Span> spans;
    const auto redact = [&](std::size_t from, std::size_t to) {
        if (from < to) {
            spans.push_back({from, to});
        }
    };
    // Set when the next word is a secret's value ("Authorization: Bearer abc").
    bool valueFollows = false;
    // Set when the last word was a secret's name alone ("token" in "token": "abc").
    bool secretNamed = false;
    // Set when the last word was "Basic" alone.
    bool basicNamed = false;
    std::size_t encoded = 0;
    std::size_t user = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        while (user < userParts.size() && userParts[user].to <= position) {
            ++user;
        }
        if (user < userParts.size() && userParts[user].from <= position) {
            position = userParts[user].to;
            continue;
        }
        if (isRedactionSeparator(text[position])) {
            ++position;
            continue;
        }
        const std::size_t start = position;
        const std::size_t wordLimit = user < userParts.size() ? userParts[user].from : text.size();
        std::size_t end = position;
        while (end < wordLimit && !isRedactionSeparator(text[end])) {
            ++end;
        }
        const std::string_view word = text.substr(start, end - start);
        position = end;
        const bool afterSecretName = std::exchange(secretNamed, false);
        const bool afterBasic = std::exchange(basicNamed, false);

        while (encoded < reading.stillEncoded.size() && reading.stillEncoded[encoded].to <= start) {
            ++encoded;
        }
        if (encoded < reading.stillEncoded.size() && reading.stillEncoded[encoded].from < end) {
            // Still encoded after every layer: it may hide a name, its mark
            // or a value, so it goes, and how far its spelling reaches is
            // unknown, so the word after it goes too.
            redact(start, end);
            valueFollows = true;
            continue;
        }
        if (valueFollows) {
            if (isAuthorizationScheme(word) || valueMarksEnd(word, 0) == word.size()) {
                continue;
            }
            valueFollows = false;
            redact(start, end);
            continue;
        }
        if (afterBasic && looksLikeBasicCredential(word)) {
            redact(start, end);
            continue;
        }
        if (equalsIgnoringCase(word, "bearer")) {
            valueFollows = true;
            continue;
        }
        if (equalsIgnoringCase(word, "basic")) {
            basicNamed = true;
            continue;
        }
        if (afterSecretName && isValueMark(word.front())) {
            const std::size_t valueStart = valueMarksEnd(word, 0);
            if (valueStart < word.size()) {
                redact(start + valueStart, end);
            } else {
                valueFollows = true;
            }
            continue;
        }
        if (const auto valueStart = secretValueStart(word)) {
            const std::string_view value = word.substr(*valueStart);
            if (value.empty() || isAuthorizationScheme(value)) {
                valueFollows = true;
            } else {
                redact(start + *valueStart, end);
            }
            continue;
        }
        if (looksLikeAccessKey(word)) {
            redact(start, end);
            continue;
        }
        secretNamed = isSecretNameWord(word);
    }
    return spans;
}

} // namespace

std::string diagnosticTextWithoutSecrets(std::string_view original) {
    const DiagnosticTextReading reading = diagnosticTextReading(original);
    const std::vector<Span> userParts = urlUserParts(reading, original);
    const std::vector<Span> words = secretWordSpans(reading, userParts);
    std::vector<Span> secrets;
    secrets.reserve(words.size() + userParts.size());
    std::merge(words.begin(), words.end(), userParts.begin(), userParts.end(), std::back_inserter(secrets),
               [](const Span& left, const Span& right) { return left.from < right.from; });

    std::string result;
    result.reserve(original.size());
    // The original's bytes before `done` are dealt with. It starts at 0, not
    // at origin[0]: a text of invisible characters alone is read as nothing,
    // and its origin[0] is its end.
    std::size_t done = 0;
    const auto keepUpTo = [&](std::size_t to) {
        const std::size_t until = reading.originOf(to);
        result.append(original.substr(done, until - done));
        done = until;
    };
    for (std::size_t index = 0; index < secrets.size();) {
        Span secret = secrets[index++];
        // Secrets that overlap or touch become one mark.
        while (index < secrets.size() && secrets[index].from <= secret.to) {
            secret.to = std::max(secret.to, secrets[index++].to);
        }
        keepUpTo(secret.from);
        result.append(redactedMark);
        done = reading.originOf(secret.to);
    }
    keepUpTo(reading.text.size());
    return result;
}

} // namespace vellicor
