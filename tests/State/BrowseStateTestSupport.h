#pragma once

#include "AppModelTestSupport.h"

#include "Storage/SQLiteDatabase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vellicor::test {

// The state after its first reload, with a way to write papers, reports and
// raw rows into the selected workflow's database.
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
    // Lets one worker run the state's reads, so they finish (and resume) in
    // the order they started.
    void useOneWorker();

    std::unique_ptr<AppModel> m_model;

private:
    std::string m_workflowID;
};

} // namespace vellicor::test
