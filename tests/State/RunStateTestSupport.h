#pragma once

#include "FakeRunEngine.h"
#include "WorkflowEditingTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace vellicor::test {

// A loaded state whose runs and prefetch go to a fake engine, whose
// scheduler timer never fires, and whose follow-up hooks record what they
// were asked for ("zotero W auto", "tracking", "papers").
class RunStateTest : public WorkflowEditingTest {
protected:
    void SetUp() override;

    // A new workflow (the list reloaded; the selection unchanged).
    std::string addWorkflow(const std::string& name);
    // Full-text analysis on, an enabled full-text profile and a contact e-mail.
    void enableFullTextAnalysis(const std::string& workflowID);
    // The banner texts of a workflow (empty when none).
    std::string statusOf(const std::string& workflowID) const;
    std::string errorOf(const std::string& workflowID) const;

    std::unique_ptr<AppModel> m_model;
    std::shared_ptr<FakeRunEngine> m_engine = std::make_shared<FakeRunEngine>();
    std::vector<std::string> m_followUps;
    std::string m_firstID;
};

} // namespace vellicor::test
