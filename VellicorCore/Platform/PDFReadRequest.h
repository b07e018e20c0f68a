#pragma once

#include "Platform/PDFReadOptions.h"

#include <filesystem>
#include <string_view>

namespace vellicor {

// One request to the PDF reader program: the document (a file, or bytes)
// and what to read of it. A plain value that borrows `documentBytes`: the
// bytes must outlive every use of the request.
struct PDFReadRequest {
    // The document's file; when empty, `documentBytes` are the document.
    std::filesystem::path documentPath;
    std::string_view documentBytes;
    PDFReadOptions options;

    bool operator==(const PDFReadRequest&) const = default;
};

} // namespace vellicor
