#pragma once

#include "Platform/JsonFwd.h"

#include <string>

namespace vellicor {

// Settings of a PDF output: the folder report PDFs are written to.
struct PDFOutputSettings {
    std::string directoryPath;

    bool operator==(const PDFOutputSettings&) const = default;
};

// {"directoryPath": ...}; the key is required.
void to_json(Json& json, const PDFOutputSettings& value);
void from_json(const Json& json, PDFOutputSettings& value);

} // namespace vellicor
