#pragma once

#include "Domain/NotionOutputSettings.h"
#include "Platform/Clock.h"
#include "Platform/EnumText.h"
#include "Platform/JsonFwd.h"
#include "Platform/Uuid.h"

#include <string>
#include <string_view>
#include <utility>

namespace vellicor {

// The kind of an output; its settings record in `configJSON` is
// PDFOutputSettings, MarkdownOutputSettings, PrinterOutputSettings or
// NotionOutputSettings respectively.
enum class OutputKind { pdf, markdown, printer, notion };

template <>
struct EnumTextTable<OutputKind> {
    static constexpr std::pair<OutputKind, std::string_view> entries[] = {
        {OutputKind::pdf, "pdf"},
        {OutputKind::markdown, "markdown"},
        {OutputKind::printer, "printer"},
        {OutputKind::notion, "notion"},
    };
};

// One output of a workflow (a row of output_configs); at most one per kind.
// Settings texts that differ only in form make different configs.
struct OutputConfig {
    std::string id;
    std::string workflowID;
    OutputKind kind = OutputKind::pdf;
    bool enabled = true;
    std::string configJSON;
    Date createdAt{};
    Date updatedAt{};

    bool operator==(const OutputConfig&) const = default;

    // A new Notion output with the empty Notion settings, created and updated at `now`.
    static OutputConfig notionPlaceholder(std::string workflowID, bool enabled, Date now,
                                          const UUIDFunction& makeID = makeUUIDString);

    // The Notion settings in `configJSON`; the empty settings when the text
    // does not decode. Never fails.
    NotionOutputSettings decodeNotionSettings() const;
};

// Keys are the field names, all required.
void to_json(Json& json, const OutputConfig& value);
void from_json(const Json& json, OutputConfig& value);

} // namespace vellicor
