#pragma once

#include "Platform/EnumText.h"

#include <string_view>
#include <utility>

namespace vellicor {

// The paper browser's filter, stored by its case name. The paper query
// applies it: `pending` is every state but delivered, `recentFetch` the
// papers first seen during the latest completed fetch run, `needsAttention`
// both failure states, the rest one paper state each.
enum class PaperPoolFilter {
    all,
    pending,
    recentFetch,
    needsAttention,
    queued,
    analyzing,
    analysisFailed,
    deliveryFailed,
    delivered
};

template <>
struct EnumTextTable<PaperPoolFilter> {
    static constexpr std::pair<PaperPoolFilter, std::string_view> entries[] = {
        {PaperPoolFilter::all, "all"},
        {PaperPoolFilter::pending, "pending"},
        {PaperPoolFilter::recentFetch, "recentFetch"},
        {PaperPoolFilter::needsAttention, "needsAttention"},
        {PaperPoolFilter::queued, "queued"},
        {PaperPoolFilter::analyzing, "analyzing"},
        {PaperPoolFilter::analysisFailed, "analysisFailed"},
        {PaperPoolFilter::deliveryFailed, "deliveryFailed"},
        {PaperPoolFilter::delivered, "delivered"},
    };
};

} // namespace vellicor
