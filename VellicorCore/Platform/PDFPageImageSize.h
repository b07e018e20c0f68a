#pragma once

#include "Platform/PDFDocument.h"

#include <optional>

namespace vellicor {

// The pixel size of a page image drawn at a given width. However odd the
// page's shape, the image is at least a tenth and at most ten times as high
// as it is wide, at most 10,000 pixels wide, and at most four million pixels
// in all (a larger box is scaled down to that, proportions kept). A plain value.
struct PDFPageImageSize {
    int width = 0;
    int height = 0;

    static constexpr double maximumWidth = 10'000;
    // A standard page at the live width (1400 × 1981 for A4) stays below it.
    static constexpr double maximumPixels = 4'000'000;

    // The size for a page of `page` points drawn `width` pixels wide (rounded,
    // at least 1); nothing for a width that is not a finite number.
    static std::optional<PDFPageImageSize> fitting(const PDFPageSize& page, double width);

    bool operator==(const PDFPageImageSize&) const = default;
};

} // namespace vellicor
