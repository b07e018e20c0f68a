#pragma once

#include "Platform/JsonFwd.h"

#include <string>

namespace vellicor {

// Settings of a Markdown output: the folder report Markdown files are written to.
struct MarkdownOutputSettings {
    std::string directoryPath;

    bool operator==(const MarkdownOutputSettings&) const = default;
};

// {"directoryPath": ...}; the key is required.
void to_json(Json& json, const MarkdownOutputSettings& value);
void from_json(const Json& json, MarkdownOutputSettings& value);

} // namespace vellicor
