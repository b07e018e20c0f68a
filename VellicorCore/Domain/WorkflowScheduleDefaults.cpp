/*
 * Turns a seed text into a minute of the day and moves it when that minute is taken. The hash
 * depends on the text alone, so a seed yields the same starting minute on every run. The fetch
 * time uses that minute as it is, while the digest time goes through the search for a free one.
 */
#include "Domain/WorkflowScheduleDefaults.h"

#include <unicode/utf8.h>

namespace vellicor::WorkflowScheduleDefaults {

namespace {
constexpr int minutesPerDay = 1440;
}

std::int64_t stableHash(std::string_view text) {
    // Unsigned arithmetic wraps exactly like two's complement signed arithmetic.
    std::uint64_t hash = 5381;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t pos = 0;
    while (pos < length) {
        UChar32 scalar = 0;
        // Moves pos past a whole UTF-8 sequence, so each round hashes one code point and not one
        // byte.
        U8_NEXT(bytes, pos, length, scalar);
        if (scalar < 0) {
            scalar = 0xFFFD; // ill-formed input counts as the replacement character
        }
        hash = hash * 33u + static_cast<std::uint64_t>(scalar);
    }
    const auto signedHash = static_cast<std::int64_t>(hash);
    if (signedHash == INT64_MIN) {
        return INT64_MAX; // no absolute value exists; any non-negative value will do
    }
    return signedHash < 0 ? -signedHash : signedHash;
}

int resolveAvailableMinute(int preferredMinute, const std::set<int>& usedMinutes,
                           std::optional<std::pair<int, int>> preferredRange) {
    if (!usedMinutes.contains(preferredMinute)) {
        return preferredMinute;
    }
    // The scan starts at the range's lower end, not at the preferred minute: with 750 taken and
    // the range 720 to 1259, a free 720 wins.
    if (preferredRange) {
        for (int minute = preferredRange->first; minute <= preferredRange->second; ++minute) {
            if (!usedMinutes.contains(minute)) {
                return minute;
            }
        }
    }
    // The remainder keeps the sign of the dividend, so -10 stays -10 until the addition makes it
    // 1430.
    int start = preferredMinute % minutesPerDay;
    if (start < 0) {
        start += minutesPerDay;
    }
    for (int offset = 1; offset < minutesPerDay; ++offset) {
        const int minute = (start + offset) % minutesPerDay;
        if (!usedMinutes.contains(minute)) {
            return minute;
        }
    }
    return start;
}

int defaultFetchMinute(std::string_view seed) {
    // For "abc" the hash 193485963 leaves 63, which gives minute 423 (07:03).
    return 360 + static_cast<int>(stableHash(seed) % 300);
}

int defaultDigestMinute(std::string_view seed, const std::set<int>& usedMinutes) {
    // For "abc" the remainder is 183, so minute 903 (15:03) is tried first.
    return resolveAvailableMinute(720 + static_cast<int>(stableHash(seed) % 540), usedMinutes,
                                  std::pair{720, 1259});
}

} // namespace vellicor::WorkflowScheduleDefaults
