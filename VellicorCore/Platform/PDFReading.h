#pragma once

#include "Platform/PDFReadPage.h"

#include <vector>

namespace vellicor {

// What the PDF reader read of one document. A plain value.
struct PDFReading {
    int pageCount = 0;
    // The selected pages in ascending order; a page the document lists but
    // cannot produce is left out.
    std::vector<PDFReadPage> pages;

    bool operator==(const PDFReading&) const = default;
};

} // namespace vellicor
