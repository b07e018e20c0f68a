#pragma once

#include "Views/Settings/ReportCustomizationOperations.h"
#include "Views/Settings/ReportCustomizationPresenter.h"

#include <QPointer>

namespace vellicor {

class AppModel;
class RootFrame;

// The report settings page's operations on the live state: the editor
// fields of the selected workflow through the research profile editing
// (which keeps the structures producible), the contact e-mail and the
// full-text backfill through the background prefetch, and the run plan
// sheet through the window. Does nothing once the state or the window is
// gone. Main thread only.
class AppModelReportCustomizationOperations final : public ReportCustomizationOperations {
public:
    AppModelReportCustomizationOperations(AppModel& model, RootFrame& frame);

    // What the page reads now.
    static ReportCustomizationSnapshot snapshot(AppModel& model);

    void setBatchSize(std::int64_t batchSize) override;
    void setFullTextAnalysisEnabled(bool enabled) override;
    void setReportModule(ReportModule module, bool enabled) override;
    void setFullTextReportModule(ReportModule module, bool enabled) override;
    void setResearchTopicDraft(const std::string& draft) override;
    void addResearchTopic() override;
    void removeResearchTopic(const std::string& topic) override;
    QCoro::Task<> savePDFContactEmail(std::string email) override;
    void retryMissingFullText() override;
    void prefetchSelectedWorkflowBacklog() override;
    void retryWorkflowSave() override;
    void openModelSettings() override;
    void editSchedule() override;

private:
    QPointer<AppModel> m_model;
    QPointer<RootFrame> m_frame;
};

} // namespace vellicor
