#pragma once

#include "Platform/JsonFwd.h"

#include <string>
#include <vector>

namespace vellicor {

// The tracking agent's judgment of one recommended paper. Its JSON form (keys
// "category", "reason", "evidence", "limitation", all required) is what each
// imported library entry keeps beside the paper.
struct TrackingJudgment {
    std::string category; // "direct", "useful" or any other text
    std::string reason;
    std::vector<std::string> evidence;
    std::string limitation;

    bool operator==(const TrackingJudgment&) const = default;

    // The paper's tracking recommendation: "<label>：<reason>", then
    // "原文依据：" with the evidence joined by "；" when there is any, then
    // "判断限度：<limitation>" when it is not blank, joined by blank lines.
    std::string recommendationText() const;
};

void to_json(Json& json, const TrackingJudgment& judgment);
void from_json(const Json& json, TrackingJudgment& judgment);

} // namespace vellicor
