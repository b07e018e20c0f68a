#include "Retrieval/ISSNParser.h"

#include "Platform/UnicodeText.h"

namespace vellicor {
namespace {

// Only ASCII letters change: an ISSN holds digits and "X", and any other
// character makes the text invalid or unusable whatever its case.
std::string upperCasedASCII(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return result;
}

std::string withoutCharacters(std::string_view text, std::string_view removed) {
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        if (removed.find(c) == std::string_view::npos) {
            result += c;
        }
    }
    return result;
}

} // namespace

bool ISSNParser::isValid(std::string_view text) {
    const std::string compact = withoutCharacters(upperCasedASCII(text), "-");
    if (compact.size() != 8) {
        return false;
    }
    int sum = 0;
    for (int i = 0; i < 7; ++i) {
        const char c = compact[static_cast<std::size_t>(i)];
        if (c < '0' || c > '9') {
            return false;
        }
        sum += (c - '0') * (8 - i);
    }
    const int remainder = sum % 11;
    const char expected = remainder == 1   ? 'X'
                          : remainder == 0 ? '0'
                                           : static_cast<char>('0' + 11 - remainder);
    return compact[7] == expected;
}

std::optional<std::string> ISSNParser::normalized(std::string_view text) {
    // Repaired first: the split below cuts at a character boundary of the
    // text it measured, which must be the same bytes it cuts.
    const std::string compact = withoutCharacters(upperCasedASCII(trimmed(repairUTF8(text))), "- ");
    if (graphemeCount(compact) != 8) {
        return std::nullopt;
    }
    const std::string head = graphemePrefix(compact, 4);
    return head + "-" + compact.substr(head.size());
}

} // namespace vellicor
