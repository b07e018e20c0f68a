#pragma once

#include <chrono>
#include <functional>

namespace vellicor {

// An absolute instant. Stored forms keep milliseconds (see Timestamp.h).
using Date = std::chrono::system_clock::time_point;

// Injected wherever code needs "now", so tests never read the wall clock.
using NowFunction = std::function<Date()>;

inline NowFunction systemNow() {
    return [] { return std::chrono::system_clock::now(); };
}

// Milliseconds since 1970-01-01T00:00:00Z, floored.
inline long long millisecondsSinceEpoch(Date date) {
    return std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch()).count();
}

inline Date dateFromMilliseconds(long long milliseconds) {
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::milliseconds(milliseconds)));
}

} // namespace vellicor
