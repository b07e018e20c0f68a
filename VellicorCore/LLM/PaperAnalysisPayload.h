#pragma once

#include <optional>
#include <string>

namespace vellicor {

// A model's analysis object as read, before any check: one text per key the
// prompts ask for, each absent when its key is missing or its value gives no
// text (JSON null included). Keys are exactly the field names. A plain value.
struct PaperAnalysisPayload {
    std::optional<std::string> paperId;
    std::optional<std::string> shortHook;
    std::optional<std::string> apaCitation;
    std::optional<std::string> abstractTranslation;
    std::optional<std::string> plainExplanation;
    std::optional<std::string> researchQuestion;
    std::optional<std::string> methodAndEvidence;
    std::optional<std::string> keyFindings;
    std::optional<std::string> contribution;
    std::optional<std::string> detailedArgument;
    std::optional<std::string> limitations;
    std::optional<std::string> relevanceStatus;
    std::optional<std::string> relevanceText;

    bool operator==(const PaperAnalysisPayload&) const = default;
};

} // namespace vellicor
