#pragma once

#include "Views/Research/ResearchProfileEditorOperations.h"

#include <QPointer>

namespace vellicor {

class AppModel;

// The research settings editor's operations on the live application state:
// topics and report modules through its research editing rules, the
// full-text switch and the batch size straight into the editor fields.
// Saves nothing. Does nothing once the state is gone. Main thread only.
class AppModelResearchProfileOperations final : public ResearchProfileEditorOperations {
public:
    explicit AppModelResearchProfileOperations(AppModel& model);

    void setResearchTopicDraft(const std::string& draft) override;
    void addResearchTopic() override;
    void removeResearchTopic(const std::string& topic) override;
    void setReportModule(ReportModule module, bool enabled) override;
    void setFullTextAnalysisEnabled(bool enabled) override;
    void setFullTextReportModule(ReportModule module, bool enabled) override;
    void setBatchSize(std::int64_t batchSize) override;

private:
    QPointer<AppModel> m_model;
};

} // namespace vellicor
