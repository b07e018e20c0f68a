#include "Retrieval/PDFIngestionService.h"

#include "Domain/CollapsedWhitespace.h"
#include "Platform/AppError.h"
#include "Platform/Base64.h"
#include "Platform/PDFDocument.h"
#include "Platform/UnicodeText.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace vellicor {
namespace {

constexpr std::string_view unreadableMessage = "无法读取论文 PDF。";
constexpr std::string_view unrenderableMessage = "无法渲染论文 PDF 页面。";
// A page's image is at least a tenth and at most ten times as high as it is
// wide, however odd the page's shape.
constexpr double minimumAspect = 0.1;
constexpr double maximumAspect = 10;
// Beyond this width a page image would only exhaust memory.
constexpr double maximumRenderWidth = 10'000;
// The largest page image: a standard page at the live width (1400 × 1981 for
// A4) stays below it; a larger box is scaled down to it, proportions kept.
constexpr double maximumPagePixels = 4'000'000;

struct PageImageSize {
    int width = 0;
    int height = 0;
};

PageImageSize pageImageSize(const PDFPageSize& size, double renderWidth) {
    const double aspect = std::clamp(size.height / std::max(size.width, 1.0), minimumAspect, maximumAspect);
    double width = std::clamp(std::round(renderWidth), 1.0, maximumRenderWidth);
    double height = std::max(std::round(width * aspect), 1.0);
    if (!std::isfinite(width) || !std::isfinite(height)) {
        throw AppError::rendering(std::string(unrenderableMessage));
    }
    if (width * height > maximumPagePixels) {
        const double scale = std::sqrt(maximumPagePixels / (width * height));
        width = std::max(std::floor(width * scale), 1.0);
        height = std::max(std::floor(height * scale), 1.0);
    }
    return {static_cast<int>(width), static_cast<int>(height)};
}

std::string pageDataURL(const PDFDocument& document, int index, const PDFPageSize& size, double renderWidth) {
    const auto [width, height] = pageImageSize(size, renderWidth);
    const auto image = document.renderPage(index, width, height);
    const auto png = image ? image->pngData() : std::nullopt;
    if (!png) {
        throw AppError::rendering(std::string(unrenderableMessage));
    }
    return "data:image/png;base64," + base64Encoded(*png);
}

} // namespace

std::vector<int> PDFIngestionService::selectedPageIndices(int pageCount) {
    if (pageCount <= 0) {
        return {};
    }
    std::vector<int> indices;
    if (pageCount <= 12) {
        for (int index = 0; index < pageCount; ++index) {
            indices.push_back(index);
        }
        return indices;
    }
    const double n = pageCount;
    const std::vector<long long> candidates = {1,
                                               2,
                                               3,
                                               4,
                                               std::llround(0.33 * n),
                                               std::llround(0.5 * n),
                                               std::llround(0.66 * n),
                                               std::llround(0.8 * n),
                                               pageCount - 1,
                                               pageCount};
    std::set<int> unique;
    for (const long long candidate : candidates) {
        const long long page = std::clamp<long long>(candidate, 1, pageCount);
        unique.insert(static_cast<int>(page - 1));
    }
    return {unique.begin(), unique.end()};
}

std::string PDFIngestionService::normalizedText(const std::optional<std::string>& text) {
    return text ? collapsedWhitespace(*text) : std::string();
}

PDFIngestionResult PDFIngestionService::ingest(const std::filesystem::path& pdfAt) const {
    const auto document = PDFDocument::open(pdfAt);
    if (!document) {
        throw AppError::rendering(std::string(unreadableMessage));
    }
    PDFIngestionResult result;
    result.pageCount = document->pageCount();
    for (const int index : selectedPageIndices(document->pageCount())) {
        const auto size = document->pageSize(index);
        if (!size) {
            continue; // a page the document lists but cannot produce is left out
        }
        FullTextPageAsset asset;
        asset.pageNumber = index + 1;
        asset.extractedText =
            graphemePrefix(normalizedText(document->pageText(index)), maxExtractedCharactersPerPage);
        asset.dataURL = pageDataURL(*document, index, *size, renderWidth);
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
