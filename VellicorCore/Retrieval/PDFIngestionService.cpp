#include "Retrieval/PDFIngestionService.h"

#include "Domain/CollapsedWhitespace.h"
#include "Platform/AppError.h"
#include "Platform/Base64.h"
#include "Platform/PDFReaderProtocol.h"
#include "Platform/UnicodeText.h"

#include <algorithm>

namespace vellicor {
namespace {

constexpr std::string_view unreadableMessage = "无法读取论文 PDF。";
constexpr std::string_view unrenderableMessage = "无法渲染论文 PDF 页面。";
// Raw page text asked of the reader: sixteen bytes per kept character, at
// least a megabyte. The first characters of any real page lie far inside;
// a page with more text is a data dump or hostile, and only its start counts.
constexpr std::size_t rawTextBytesPerCharacter = 16;
constexpr std::size_t minimumRawPageTextBytes = 1024 * 1024;

std::size_t rawPageTextBytes(std::size_t maximumCharacters) {
    const std::size_t ceiling = PDFReaderProtocol::maximumPageTextBytes;
    if (maximumCharacters > ceiling / rawTextBytesPerCharacter) {
        return ceiling;
    }
    return std::clamp(maximumCharacters * rawTextBytesPerCharacter, minimumRawPageTextBytes, ceiling);
}

} // namespace

PDFPageSelection PDFIngestionService::sampledPages() {
    // Pages 1 to 4, the pages nearest 33, 50, 66 and 80 percent, and the last two.
    PDFPageSelection selection;
    selection.everyPageUpTo = 12;
    selection.picks = {{0, 1},   {0, 2},    {0, 3},   {0, 4},  {0.33, 0},
                       {0.5, 0}, {0.66, 0}, {0.8, 0}, {1, -1}, {1, 0}};
    return selection;
}

std::vector<int> PDFIngestionService::selectedPageIndices(int pageCount) {
    return sampledPages().indices(pageCount);
}

std::string PDFIngestionService::normalizedText(const std::optional<std::string>& text) {
    return text ? collapsedWhitespace(*text) : std::string();
}

PDFIngestionResult PDFIngestionService::ingest(const std::filesystem::path& pdfAt,
                                               std::stop_token stop) const {
    PDFReadOptions options;
    options.pages = sampledPages();
    options.imageWidth = renderWidth;
    options.maximumTextBytes = rawPageTextBytes(maxExtractedCharactersPerPage);
    const PDFReadResult read = reader.readFile(pdfAt, options, std::move(stop));
    if (!read.isRead()) {
        throw AppError::rendering(std::string(unreadableMessage));
    }

    PDFIngestionResult result;
    result.pageCount = read.reading.pageCount;
    for (const PDFReadPage& page : read.reading.pages) {
        if (!page.pngData) {
            throw AppError::rendering(std::string(unrenderableMessage));
        }
        FullTextPageAsset asset;
        asset.pageNumber = page.index + 1;
        asset.extractedText = graphemePrefix(normalizedText(page.text), maxExtractedCharactersPerPage);
        asset.dataURL = "data:image/png;base64," + base64Encoded(*page.pngData);
        result.pageAssets.push_back(std::move(asset));
    }

    // A document that lists pages but yields none of them has nothing to
    // analyse: it is as unreadable as one that does not open.
    if (result.pageCount > 0 && result.pageAssets.empty()) {
        throw AppError::rendering(std::string(unreadableMessage));
    }

    std::string combined;
    for (const auto& asset : result.pageAssets) {
        if (asset.extractedText.empty()) {
            continue;
        }
        if (!combined.empty()) {
            combined += "\n\n";
        }
        combined += "[Page " + std::to_string(asset.pageNumber) + "]\n" + asset.extractedText;
    }
    result.textContext = graphemePrefix(combined, maxCombinedTextCharacters);
    return result;
}

} // namespace vellicor
