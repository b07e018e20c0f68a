#pragma once

#include "Domain/ReportModule.h"

#include <cstdint>
#include <string>

#include <qcoro/qcorotask.h>

namespace vellicor {

// What the report settings page asks of the state. Every call but the
// e-mail save returns at once and only edits the selected workflow's editor
// fields (the host's delayed autosave stores them); outcomes of the
// full-text backfill reach the user as the state's banners. Tests answer
// with a recording fake. Main thread only.
class ReportCustomizationOperations {
public:
    virtual ~ReportCustomizationOperations() = default;

    virtual void setBatchSize(std::int64_t batchSize) = 0;
    virtual void setFullTextAnalysisEnabled(bool enabled) = 0;
    // The module switch of the abstract report or of the full-text report;
    // the state may refuse or reshape it.
    virtual void setReportModule(ReportModule module, bool enabled) = 0;
    virtual void setFullTextReportModule(ReportModule module, bool enabled) = 0;

    virtual void setResearchTopicDraft(const std::string& draft) = 0;
    // Adds the typed topic; a refusal is published as the topic error.
    virtual void addResearchTopic() = 0;
    virtual void removeResearchTopic(const std::string& topic) = 0;

    // Validates and stores the contact e-mail; throws with the message to show.
    virtual QCoro::Task<> savePDFContactEmail(std::string email) = 0;
    virtual void retryMissingFullText() = 0;
    // Queues a backlog pass of the selected workflow's full-text prefetch.
    virtual void prefetchSelectedWorkflowBacklog() = 0;

    // Schedules the delayed workflow save again after a failure.
    virtual void retryWorkflowSave() = 0;
    virtual void openModelSettings() = 0;
    virtual void editSchedule() = 0;
};

} // namespace vellicor
