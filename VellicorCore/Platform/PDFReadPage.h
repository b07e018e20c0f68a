#pragma once

#include "Platform/PDFDocument.h"

#include <optional>
#include <string>

namespace vellicor {

// One selected page as the PDF reader answers it. A plain value.
struct PDFReadPage {
    int index = 0; // 0-based
    PDFPageSize size;
    // Valid UTF-8, "" for a page without a text layer; absent when no text
    // was asked for or the text could not be extracted.
    std::optional<std::string> text;
    // Absent when no image was asked for or the page could not be drawn.
    std::optional<std::string> pngData;

    bool operator==(const PDFReadPage&) const = default;
};

} // namespace vellicor
