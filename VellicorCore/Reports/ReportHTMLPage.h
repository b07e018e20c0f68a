#pragma once

#include "Platform/BrandAssetBundle.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

struct BuiltReportEntry;

// Writes a report as one self-contained, printable HTML page: its own
// stylesheet, a masthead with the brand lockup, title and summary chips, and
// one card per paper. Every text from data is HTML-escaped (titles keep their
// italic and bold); links are made only for http and https addresses.
// Building never fails. Copies share the cached lockup; thread-safe.
class ReportHTMLPage {
public:
    // Brand images from the program's resource folders.
    ReportHTMLPage();
    explicit ReportHTMLPage(BrandAssetBundle brandAssets);

    // The whole document for the report title, the workflow name (no chip
    // when blank) and the entries in display order.
    std::string buildHTML(std::string_view title, const std::optional<std::string>& workflowName,
                          const std::vector<BuiltReportEntry>& entries) const;

    // The masthead's brand element, the first that works of: the
    // "logo-reference" PNG as a data URL, the "logo-lockup" SVG inline, the
    // "logo-mark" SVG inline, the text mark "TL". Looked up and encoded on
    // first use, then reused for every page.
    const std::string& brandLockupHTML() const;

    // A titled section: label, then the body's paragraphs (`emphasis` sets
    // the quieter citation style).
    static std::string sectionBlock(std::string_view title, std::string_view body, bool emphasis);
    // One <p class="body-paragraph"> per paragraph, line feeds as <br>.
    static std::string formattedSectionHTML(std::string_view body);
    // Line ends unified (CR LF and CR become LF), split at blank lines, long
    // paragraphs chunked; trimmed, without empty ones.
    static std::vector<std::string> normalizedParagraphs(std::string_view text);
    // A paragraph of 181 or more characters cut after sentence marks
    // ("。！？；!?;") once a piece has 120 characters; a paragraph with no
    // such cut stays whole, and so does a long piece between two cuts.
    // Lengths count user-perceived characters.
    static std::vector<std::string> chunkParagraph(std::string_view paragraph);
    // The card's source link; the empty text for a blank address, and the
    // address as plain text (no link) unless it is http or https.
    static std::string sourceLink(std::string_view link);

    // The page's stylesheet (the content of its <style> element).
    static std::string_view stylesheet();

private:
    struct LockupCache;

    BrandAssetBundle m_brandAssets;
    std::shared_ptr<LockupCache> m_lockup;
};

} // namespace vellicor
