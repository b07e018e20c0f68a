#pragma once

#include "Platform/EnumText.h"

#include <string_view>
#include <utility>

namespace vellicor {

// The report history's filter. Its stored values are the labels shown.
enum class ReportDeliveryFilter { all, completed, incomplete };

template <>
struct EnumTextTable<ReportDeliveryFilter> {
    static constexpr std::pair<ReportDeliveryFilter, std::string_view> entries[] = {
        {ReportDeliveryFilter::all, "全部"},
        {ReportDeliveryFilter::completed, "已推送"},
        {ReportDeliveryFilter::incomplete, "待完成"},
    };
};

} // namespace vellicor
