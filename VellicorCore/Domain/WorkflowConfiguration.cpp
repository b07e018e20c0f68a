/*
 * Picks outputs and model routes out of a loaded workflow by linear search. Both methods return
 * copies, so changing a result does not alter the configuration.
 */
#include "Domain/WorkflowConfiguration.h"

namespace vellicor {

std::optional<OutputConfig> WorkflowConfiguration::config(OutputKind kind) const {
    for (const auto& output : outputConfigs) {
        if (output.kind == kind) {
            return output;
        }
    }
    // Distinguishes no such output from one that exists, whatever its settings.
    return std::nullopt;
}

std::vector<LLMProfile> WorkflowConfiguration::fullTextLLMProfiles() const {
    std::vector<LLMProfile> profiles;
    for (const auto& profile : llmProfiles) {
        if (profile.purpose == LLMProfilePurpose::fullTextAnalysis) {
            profiles.push_back(profile);
        }
    }
    return profiles;
}

} // namespace vellicor
