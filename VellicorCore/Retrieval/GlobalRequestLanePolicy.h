#pragma once

namespace vellicor {

// The pacing budgets of outgoing requests: every request to the OpenAlex API,
// and the full-text resolution of one paper. A holder of a `fullText` slot may
// take an `openAlex` slot, never the reverse, so the lanes cannot deadlock.
enum class GlobalRequestLane { openAlex, fullText };

// A closed range of seconds; `lowerBound` <= `upperBound`.
struct SecondsRange {
    double lowerBound = 0;
    double upperBound = 0;

    bool operator==(const SecondsRange&) const = default;
};

// How one lane paces its holders.
struct GlobalRequestLanePolicy {
    // Most holders at once; values below 1 count as 1.
    int maxConcurrent = 1;
    // After each start, the next start of the lane waits a delay drawn from this range.
    SecondsRange interRequestDelayRange;

    bool operator==(const GlobalRequestLanePolicy&) const = default;
};

struct GlobalRequestCoordinatorPolicies {
    GlobalRequestLanePolicy openAlex;
    GlobalRequestLanePolicy fullText;

    // One OpenAlex request at a time, four full-text resolutions; starts 1 to 2 s apart.
    static GlobalRequestCoordinatorPolicies live() { return {{1, {1.0, 2.0}}, {4, {1.0, 2.0}}}; }
    // No pacing to speak of: 1000 holders per lane, no spacing.
    static GlobalRequestCoordinatorPolicies unthrottled() { return {{1000, {0.0, 0.0}}, {1000, {0.0, 0.0}}}; }

    const GlobalRequestLanePolicy& policy(GlobalRequestLane lane) const {
        return lane == GlobalRequestLane::openAlex ? openAlex : fullText;
    }

    bool operator==(const GlobalRequestCoordinatorPolicies&) const = default;
};

} // namespace vellicor
