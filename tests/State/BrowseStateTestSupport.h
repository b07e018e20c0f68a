#pragma once

#include "StateSupport/AppModelTestSupport.h"

#include "Storage/SQLiteDatabase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vellicor::test {

// The state after its first reload, on one worker (so its reads finish in
// the order they started and a WorkerGate can hold them), with a way to
// write papers, reports and raw rows into the selected workflow's database.
class BrowseStateTest : public AppModelTest {
protected:
    void SetUp() override;

    AppDatabase& database();
    void execute(const std::string& sql, const SQLiteBindings& bindings = {});
    const std::string& workflowID() const { return m_workflowID; }
    // A queued paper of the selected workflow; returns its id.
    std::int64_t addPaper(const std::string& title);
    // A stored report of the selected workflow with one entry per paper,
    // a minute newer than the one before.
    std::int64_t addReport(const std::vector<std::int64_t>& paperIDs);
    // A second workflow, listed after a reload.
    std::string addWorkflow(const std::string& name);
    using WorkerGate = test::WorkerGate;

    std::unique_ptr<AppModel> m_model;

private:
    void useOneWorker();

    std::string m_workflowID;
};

} // namespace vellicor::test
