/*
 * Chooses a whole-pixel image size with a page's proportions from a wanted width, shrinking both
 * sides when the area passes the pixel limit.
 */
#include "Platform/PDFPageImageSize.h"

#include <algorithm>
#include <cmath>

namespace vellicor {
namespace {

constexpr double minimumPageImageAspect = 0.1;
constexpr double maximumPageImageAspect = 10;

} // namespace

std::optional<PDFPageImageSize> PDFPageImageSize::fitting(const PDFPageSize& page, double width) {
    if (!std::isfinite(width)) {
        return std::nullopt;
    }
    const double aspect =
        std::clamp(page.height / std::max(page.width, 1.0), minimumPageImageAspect, maximumPageImageAspect);
    double pixelsWide = std::clamp(std::round(width), 1.0, maximumWidth);
    double pixelsHigh = std::max(std::round(pixelsWide * aspect), 1.0);
    // A NaN page size passes through the clamp and max calls above and is caught here.
    if (!std::isfinite(pixelsHigh)) {
        return std::nullopt;
    }
    if (pixelsWide * pixelsHigh > maximumPixels) {
        // Both sides shrink, so each takes the square root of the excess; rounding down keeps the
        // area within the limit.
        const double scale = std::sqrt(maximumPixels / (pixelsWide * pixelsHigh));
        pixelsWide = std::max(std::floor(pixelsWide * scale), 1.0);
        pixelsHigh = std::max(std::floor(pixelsHigh * scale), 1.0);
    }
    return PDFPageImageSize{static_cast<int>(pixelsWide), static_cast<int>(pixelsHigh)};
}

} // namespace vellicor
