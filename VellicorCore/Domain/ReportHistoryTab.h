#pragma once

#include "Platform/EnumText.h"

#include <string_view>
#include <utility>

namespace vellicor {

// The tabs of the report history page. Their texts are the tab labels.
enum class ReportHistoryTab { reports, runs };

template <>
struct EnumTextTable<ReportHistoryTab> {
    static constexpr std::pair<ReportHistoryTab, std::string_view> entries[] = {
        {ReportHistoryTab::reports, "报告"},
        {ReportHistoryTab::runs, "运行记录"},
    };
};

} // namespace vellicor
