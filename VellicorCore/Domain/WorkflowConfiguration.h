#pragma once

#include "Domain/JournalSource.h"
#include "Domain/LLMProfile.h"
#include "Domain/OutputConfig.h"
#include "Domain/WorkflowRecord.h"
#include "Domain/ZoteroWorkflowSettings.h"

#include <optional>
#include <vector>

namespace vellicor {

// Everything of one workflow that the settings pages load and save
// together; every list keeps its stored order. No JSON form.
struct WorkflowConfiguration {
    WorkflowRecord workflow;
    std::vector<JournalSource> journalSources;
    // Model routes of both purposes.
    std::vector<LLMProfile> llmProfiles;
    std::vector<OutputConfig> outputConfigs;
    ZoteroWorkflowSettings zoteroSettings;

    // The first output of the kind in stored order; absent when there is none.
    std::optional<OutputConfig> config(OutputKind kind) const;

    // The full-text routes in stored order (not re-sorted by priority).
    std::vector<LLMProfile> fullTextLLMProfiles() const;

    bool operator==(const WorkflowConfiguration&) const = default;
};

} // namespace vellicor
