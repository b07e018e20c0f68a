#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

namespace vellicor {

// Spreads the schedule times of workflows over the day. Times are minutes of
// the day (hour * 60 + minute, 0 to 1439). Pure functions; any thread.
namespace WorkflowScheduleDefaults {

// djb2 over the text's Unicode scalars in wrapping signed 64-bit arithmetic,
// made non-negative. "" gives 5381, "abc" 193485963.
std::int64_t stableHash(std::string_view text);

// `preferredMinute` when it is free; otherwise the lowest free minute of the
// inclusive range when one is given and has one; otherwise the first free
// minute after the preferred one, wrapping past midnight; when every minute
// is used, the preferred minute modulo 1440.
int resolveAvailableMinute(int preferredMinute, const std::set<int>& usedMinutes,
                           std::optional<std::pair<int, int>> preferredRange = std::nullopt);

// 06:00 plus the seed's hash modulo 300 minutes.
int defaultFetchMinute(std::string_view seed);

// 12:00 plus the seed's hash modulo 540 minutes, moved to a free minute of
// 12:00 to 20:59 when another workflow reports at that minute.
int defaultDigestMinute(std::string_view seed, const std::set<int>& usedMinutes);

} // namespace WorkflowScheduleDefaults

} // namespace vellicor
