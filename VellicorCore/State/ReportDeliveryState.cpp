/*
 * Turns a report's delivery state into its Chinese label with a switch that has no default case,
 * so compilers can warn about an unhandled enumerator.
 */
#include "State/ReportDeliveryState.h"

namespace vellicor {

std::string_view reportDeliveryStateLabel(ReportDeliveryState state) {
    switch (state) {
    case ReportDeliveryState::generated:
        return "已生成";
    case ReportDeliveryState::delivering:
        return "推送中";
    case ReportDeliveryState::delivered:
        return "已推送";
    case ReportDeliveryState::partiallyDelivered:
        return "部分推送";
    case ReportDeliveryState::deliveryFailed:
        return "推送失败";
    }
    // Reached only by a value that matches no enumerator.
    return {};
}

} // namespace vellicor
