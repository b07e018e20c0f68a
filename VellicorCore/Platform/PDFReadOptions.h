#pragma once

#include "Platform/PDFPageSelection.h"

#include <cstddef>
#include <optional>

namespace vellicor {

// What to read of a PDF besides its page count. The default reads only the
// page count (the check that a file is a readable PDF). A plain value.
struct PDFReadOptions {
    PDFPageSelection pages;
    // Each selected page drawn as PNG at this width (PDFPageImageSize); no
    // images when absent.
    std::optional<double> imageWidth;
    // Each selected page's text, cut after at most this many bytes (between
    // characters); no text when 0.
    std::size_t maximumTextBytes = 0;

    bool operator==(const PDFReadOptions&) const = default;
};

} // namespace vellicor
