/*
 * Builds the fonts, sizes, spacing and colours for the report PDF's text, and turns raw strings
 * into text the layout can take. A theme passes through makeStyle once per style, which also picks
 * the Latin face. Content either goes straight to text, or first through trimmedText, which bounds
 * and trims it; text then repairs the encoding, replaces NULs and adds break points, in that
 * order. Nothing here keeps state between calls, and measuring is left to the caller's canvas.
 */
#include "Reports/ReportPDFTextStyles.h"

#include "Platform/UnicodeText.h"

#include <cmath>

namespace vellicor {
namespace detail::report_pdf_styles {

constexpr std::string_view serifFamily = "Noto Serif CJK SC, serif";
constexpr std::string_view sansFamily = "Noto Sans CJK SC, sans-serif";
constexpr std::string_view brandItalicFamily = "P052, Noto Serif CJK SC, serif";
// Latin text is set in the Latin faces of the same designs (fonts-noto-core),
// the CJK face taking what they lack.
constexpr std::string_view latinSerifFamily = "Noto Serif, Noto Serif CJK SC, serif";
constexpr std::string_view latinSansFamily = "Noto Sans, Noto Sans CJK SC, sans-serif";

using Weight = ReportCanvas::FontWeight;

ReportCanvas::TextStyle makeStyle(std::string_view family, double size, Weight weight,
                                  const ReportCanvas::Color& color, double lineSpacing, double kerning = 0) {
    ReportCanvas::TextStyle style;
    style.fontFamily = std::string(family);
    // The family constants double as keys here: a style gets a Latin face only when its family
    // equals one of these two strings. The brand italic matches neither, so its latinFontFamily
    // stays at the default.
    if (family == serifFamily) {
        style.latinFontFamily = std::string(latinSerifFamily);
    } else if (family == sansFamily) {
        style.latinFontFamily = std::string(latinSansFamily);
    }
    style.fontSize = size;
    style.weight = weight;
    style.color = color;
    style.lineSpacing = lineSpacing;
    style.kerning = kerning;
    return style;
}

// Pango breaks a word wider than the line in time that grows with the
// square of the word's length, so a hostile row of one 50,000-letter word
// would hold a render for minutes. Real words and addresses are far shorter
// than this; a longer run without white space gets an invisible break
// opportunity (U+200B) after every so many characters.
constexpr std::size_t longestUnbrokenRun = 256;

// Walks whole UTF-8 characters, so the limit counts characters, not bytes, and a break never lands
// inside one. A 600-letter word gets breaks before its 257th and 513th letters.
void breakOverlongRuns(std::string& text) {
    std::string result;
    std::size_t run = 0;
    bool changed = false;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t next = at + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) {
            ++next;
        }
        const std::string_view character(text.data() + at, next - at);
        // Only these five characters end a run. U+200B is among them, so running this again over
        // its own output adds nothing.
        const bool breaks = character == " " || character == "\n" || character == "\t" ||
                            character == "\u3000" || character == "\u200B";
        run = breaks ? 0 : run + 1;
        if (run > longestUnbrokenRun) {
            // The copy starts at the first insertion, taking everything before this character;
            // text without an overlong run is left untouched.
            if (!changed) {
                result.assign(text, 0, at);
                changed = true;
            }
            result += "\u200B";
            // The current character follows the break, so it is already the first of the new run.
            run = 1;
        }
        if (changed) {
            result += character;
        }
        at = next;
    }
    if (changed) {
        text = std::move(result);
    }
}

} // namespace detail::report_pdf_styles

ReportPDFTextStyles ReportPDFTextStyles::make(const ReportPDFRenderer::Theme& theme) {
    using namespace detail::report_pdf_styles;
    ReportPDFTextStyles styles;
    styles.coverTitle = makeStyle(serifFamily, 25, Weight::semibold, theme.ink, 6);
    styles.tagline = makeStyle(sansFamily, 10.8, Weight::regular, theme.inkSoft, 4);
    styles.metadataLine = makeStyle(sansFamily, 9.5, Weight::medium, theme.accent, 3);
    auto brandColor = theme.inkMuted;
    // Replaces the alpha of the theme's muted ink for this line only; theme.inkMuted itself is
    // unchanged.
    brandColor.alpha = 0.92;
    styles.brandLine = makeStyle(brandItalicFamily, 9.6, Weight::regular, brandColor, 2, 0.45);
    styles.brandLine.italic = true;
    styles.logoFallback = makeStyle(serifFamily, 22, Weight::semibold, theme.ink, 0);
    styles.pageNumber = makeStyle(sansFamily, 9, Weight::medium, theme.inkMuted, 0);
    styles.pageNumber.alignment = ReportCanvas::Alignment::right;
    styles.kicker = makeStyle(sansFamily, 9.2, Weight::semibold, theme.accent, 0, 1.8);
    styles.entryTitle = makeStyle(serifFamily, 19.5, Weight::semibold, theme.ink, 6);
    styles.sourceLine = makeStyle(sansFamily, 9.5, Weight::medium, theme.accent, 2);
    styles.sectionHeading = makeStyle(sansFamily, 10.6, Weight::semibold, theme.accent, 0);
    styles.hookHeading = makeStyle(sansFamily, 9.8, Weight::semibold, theme.accent, 0);
    styles.hookText = makeStyle(serifFamily, 12.2, Weight::regular, theme.ink, 7);
    styles.linkLine = makeStyle(sansFamily, 9.6, Weight::regular, theme.accent, 4);
    styles.readingBody = makeStyle(serifFamily, 11.6, Weight::regular, theme.ink, 8);
    styles.citationBody = makeStyle(sansFamily, 10.2, Weight::regular, theme.inkSoft, 4.5);
    return styles;
}

ReportCanvas::Text ReportPDFTextStyles::text(std::string_view content, const ReportCanvas::TextStyle& style) {
    std::string clean = repairUTF8(content);
    // U+FFFD takes three bytes, none of them NUL, so searching again from the same position moves
    // on.
    for (auto nul = clean.find('\0'); nul != std::string::npos; nul = clean.find('\0', nul)) {
        clean.replace(nul, 1, "\xEF\xBF\xBD");
    }
    detail::report_pdf_styles::breakOverlongRuns(clean);
    ReportCanvas::Text result{{}, style};
    // Empty content yields a text with a style but no spans.
    if (!clean.empty()) {
        result.spans.push_back({std::move(clean), false, false});
    }
    return result;
}

ReportCanvas::Text ReportPDFTextStyles::trimmedText(std::string_view content,
                                                    const ReportCanvas::TextStyle& style) {
    // The first cut bounds the work of trimming, so leading white space counts towards the limit.
    return text(cappedForBlock(trimmed(cappedForBlock(content))), style);
}

std::string_view ReportPDFTextStyles::cappedForBlock(std::string_view content) {
    if (content.size() <= maximumBlockBytes) {
        return content;
    }
    std::size_t length = maximumBlockBytes;
    // Reading content[length] is in range because the content is longer than the limit. If a
    // three-byte character starts at byte 16,383, the cut backs up from 16,384 to 16,383 and drops
    // it whole.
    while (length > 0 && (static_cast<unsigned char>(content[length]) & 0xC0) == 0x80) {
        --length;
    }
    return content.substr(0, length);
}

double ReportPDFTextStyles::blockHeight(ReportCanvas& canvas, const ReportCanvas::Text& text, double width) {
    const double height = canvas.textHeight(text, width);
    // Pango's units are 1/1024 point; a height a hair above a whole point
    // from that rounding is not another point.
    return std::ceil(height - 1e-6);
}

} // namespace vellicor
