#pragma once

#include <map>
#include <string>

namespace vellicor {

// One paper read back from a report's Markdown: its title and its sections
// by title. Every section text is trimmed and non-empty.
struct LegacyMarkdownPaper {
    std::string title;
    std::map<std::string, std::string> sections;

    bool operator==(const LegacyMarkdownPaper&) const = default;
};

} // namespace vellicor
