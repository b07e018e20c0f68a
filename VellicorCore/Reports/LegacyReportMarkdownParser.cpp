/*
 * Turns stored report Markdown into papers in one pass over its lines. parse decides what each
 * line is and tells PaperCollector, which holds one open paper at a time and adds it to parse's
 * vector when the next paper starts. Nothing marks the end of the last paper, so parse has to call
 * finishPaper once more after the loop.
 */
#include "Reports/LegacyReportMarkdownParser.h"

#include "Platform/UnicodeText.h"

#include <optional>
#include <string>
#include <vector>

namespace vellicor {
namespace detail::legacy_markdown {

constexpr std::string_view paperPrefix = "## 论文：";
constexpr std::string_view sectionMark = "**";

// Drops every pair of asterisks, not just the outer ones, scanning from left to right: "**A**B**"
// gives "AB" and "***A***" gives "*A*".
std::string withoutSectionMarks(std::string_view text) {
    std::string result;
    std::size_t start = 0;
    for (auto found = text.find(sectionMark); found != std::string_view::npos;
         found = text.find(sectionMark, start)) {
        result += text.substr(start, found - start);
        start = found + sectionMark.size();
    }
    result += text.substr(start);
    return trimmed(result);
}

bool isSectionHeading(std::string_view line) {
    // "****" alone is a rule, not a heading: at least one character between
    // the marks (five in all).
    return line.size() >= 2 * sectionMark.size() && line.starts_with(sectionMark) &&
           line.ends_with(sectionMark) && graphemeCount(line) >= 5;
}

class PaperCollector {
public:
    explicit PaperCollector(std::vector<LegacyMarkdownPaper>& papers)
        : m_papers(papers) {}

    bool hasPaper() const { return m_title.has_value(); }

    void startPaper(std::string title) {
        finishPaper();
        m_title = std::move(title);
        m_section.reset();
    }

    // Stores no entry by itself: a heading without lines leaves no section, and a title met again
    // in the same paper adds to its earlier lines.
    void startSection(std::string title) { m_section = std::move(title); }

    void addLine(std::string_view line) {
        if (m_section) {
            m_lines[*m_section].emplace_back(line);
        }
    }
    bool hasSection() const { return m_section.has_value(); }

    // Stores nothing without an open paper, so startPaper can call it before the first one too. A
    // paper whose sections all turn out empty is still stored, with its title alone.
    void finishPaper() {
        if (m_title) {
            LegacyMarkdownPaper paper;
            paper.title = std::move(*m_title);
            for (const auto& [title, lines] : m_lines) {
                std::string joined;
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    joined += (i == 0 ? "" : "\n") + lines[i];
                }
                if (auto text = trimmedOrNil(joined)) {
                    paper.sections.emplace(title, std::move(*text));
                }
            }
            m_papers.push_back(std::move(paper));
        }
        m_title.reset();
        m_section.reset();
        m_lines.clear();
    }

private:
    std::vector<LegacyMarkdownPaper>& m_papers;
    std::optional<std::string> m_title;
    std::optional<std::string> m_section;
    std::map<std::string, std::vector<std::string>> m_lines;
};

} // namespace detail::legacy_markdown

std::vector<LegacyMarkdownPaper> LegacyReportMarkdownParser::parse(std::string_view markdown) {
    using namespace detail::legacy_markdown;
    const std::string text = lineFeedsOnly(markdown);
    std::vector<LegacyMarkdownPaper> papers;
    PaperCollector collector(papers);

    std::size_t start = 0;
    // The bound includes text.size(), where the line is empty: "a\n" has lines starting at 0 and
    // 2, then 3 ends the loop.
    while (start <= text.size()) {
        const auto end = std::min(text.find('\n', start), text.size());
        const std::string_view line = std::string_view(text).substr(start, end - start);
        const std::string content = trimmed(line);
        if (content.starts_with(paperPrefix)) {
            collector.startPaper(trimmed(std::string_view(content).substr(paperPrefix.size())));
        } else if (!collector.hasPaper()) {
            // Text before the first paper (the report's own heading and introduction).
        } else if (isSectionHeading(content)) {
            collector.startSection(withoutSectionMarks(content));
        } else if (collector.hasSection() && !content.empty()) {
            // The untrimmed line is kept, so indentation inside a section survives until the whole
            // text is trimmed.
            collector.addLine(line);
        }
        start = end + 1;
    }
    collector.finishPaper();
    return papers;
}

} // namespace vellicor
