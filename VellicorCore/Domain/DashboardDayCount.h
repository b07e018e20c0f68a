#pragma once

#include "Platform/Clock.h"

#include <cstdint>

namespace vellicor {

// One day of the dashboard's seven-day trend; identified by its day.
struct DashboardDayCount {
    Date day{};             // the start of a local calendar day
    std::int64_t count = 0; // papers first seen within that day

    bool operator==(const DashboardDayCount&) const = default;
};

} // namespace vellicor
