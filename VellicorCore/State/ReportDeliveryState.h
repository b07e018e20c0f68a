#pragma once

#include <string_view>

namespace vellicor {

// The delivery summary of one stored report, in this order.
enum class ReportDeliveryState {
    generated,          // no delivery recorded
    delivering,         // its run still runs, or some output's latest delivery does
    delivered,          // every output's latest delivery succeeded
    partiallyDelivered, // all finished, at least one succeeded and one failed
    deliveryFailed      // all finished, none succeeded
};

// The label the dashboard and the history show: "已生成", "推送中", "已推送",
// "部分推送", "推送失败".
std::string_view reportDeliveryStateLabel(ReportDeliveryState state);

} // namespace vellicor
