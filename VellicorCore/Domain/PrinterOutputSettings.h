#pragma once

#include "Platform/JsonFwd.h"

#include <cstdint>
#include <string>

namespace vellicor {

// Settings of a printer output. An empty printer name means the default printer.
struct PrinterOutputSettings {
    std::string printerName;
    std::string paperName;
    bool duplex = false;
    std::int64_t copies = 1;

    bool operator==(const PrinterOutputSettings&) const = default;
};

// Keys are the field names, all four required.
void to_json(Json& json, const PrinterOutputSettings& value);
void from_json(const Json& json, PrinterOutputSettings& value);

} // namespace vellicor
