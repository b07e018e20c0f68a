#pragma once

#include "Domain/ReportModule.h"

#include <cstdint>
#include <string>

namespace vellicor {

// What the research settings editor asks of the state. Every call returns
// at once and edits only the selected workflow's editor fields: the screen
// that embeds the editor decides when they are saved. The state may refuse
// or reshape a change; what it keeps comes back through the snapshot.
// Tests answer with a recording fake. Main thread only.
class ResearchProfileEditorOperations {
public:
    virtual ~ResearchProfileEditorOperations() = default;

    virtual void setResearchTopicDraft(const std::string& draft) = 0;
    // Adds the typed topic; a refusal is published as the topic error.
    virtual void addResearchTopic() = 0;
    virtual void removeResearchTopic(const std::string& topic) = 0;
    virtual void setReportModule(ReportModule module, bool enabled) = 0;
    virtual void setFullTextAnalysisEnabled(bool enabled) = 0;
    virtual void setFullTextReportModule(ReportModule module, bool enabled) = 0;
    virtual void setBatchSize(std::int64_t batchSize) = 0;
};

} // namespace vellicor
