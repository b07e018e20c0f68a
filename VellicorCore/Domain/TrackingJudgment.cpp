/*
 * Turns a judgment into display text and converts it to and from JSON. The stored category stays
 * the service's raw word; it becomes a Chinese label only while the text is built, so changing a
 * label does not touch stored data.
 */
#include "Domain/TrackingJudgment.h"

#include "Platform/Json.h"
#include "Platform/UnicodeText.h"

namespace vellicor {

std::string TrackingJudgment::recommendationText() const {
    // An unknown category is shown as it stands; for example "other" with reason " x " gives
    // "other：x".
    std::string label = category;
    if (category == "direct") {
        label = "直接相关";
    } else if (category == "useful") {
        label = "可借鉴";
    }
    std::string text = label + "：" + trimmed(reason);
    if (!evidence.empty()) {
        // Evidence items are quoted passages: kept exactly, empty ones included.
        text += "\n\n原文依据：";
        for (std::size_t i = 0; i < evidence.size(); ++i) {
            // The separator goes before every item but the first, so two items get one "；" and
            // none trails.
            if (i > 0) {
                text += "；";
            }
            text += evidence[i];
        }
    }
    if (const auto limit = trimmedOrNil(limitation)) {
        text += "\n\n判断限度：" + *limit;
    }
    return text;
}

void to_json(Json& json, const TrackingJudgment& judgment) {
    json = Json::object();
    json["category"] = judgment.category;
    json["reason"] = judgment.reason;
    json["evidence"] = toJSON(judgment.evidence);
    json["limitation"] = judgment.limitation;
}

void from_json(const Json& json, TrackingJudgment& judgment) {
    // Decoded aside first, so a failing key does not leave the caller with half a judgment.
    TrackingJudgment result;
    result.category = jsonRequired<std::string>(json, "category");
    result.reason = jsonRequired<std::string>(json, "reason");
    result.evidence = jsonRequired<std::vector<std::string>>(json, "evidence");
    result.limitation = jsonRequired<std::string>(json, "limitation");
    judgment = std::move(result);
}

} // namespace vellicor
