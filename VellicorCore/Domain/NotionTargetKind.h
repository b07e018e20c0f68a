#pragma once

#include "Platform/EnumText.h"

#include <string_view>
#include <utility>

namespace vellicor {

// The kind of a Notion target. Only data sources are delivered to; a stored
// page target is dropped when Notion settings are read.
enum class NotionTargetKind { dataSource, page };

template <>
struct EnumTextTable<NotionTargetKind> {
    static constexpr std::pair<NotionTargetKind, std::string_view> entries[] = {
        {NotionTargetKind::dataSource, "data_source"},
        {NotionTargetKind::page, "page"},
    };
};

} // namespace vellicor
