#pragma once

#include "StateSupport/AppModelTestSupport.h"

#include "Storage/SQLiteDatabase.h"

#include <cstdint>
#include <future>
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
    // Holds the worker at the place of the queue where it was made: work
    // queued after it waits until it opens (or is destroyed).
    class WorkerGate {
    public:
        explicit WorkerGate(AppModel& model);
        ~WorkerGate() { open(); }
        WorkerGate(const WorkerGate&) = delete;
        WorkerGate& operator=(const WorkerGate&) = delete;
        void open();

    private:
        std::shared_ptr<std::promise<void>> m_opened = std::make_shared<std::promise<void>>();
        bool m_isOpen = false;
    };

    std::unique_ptr<AppModel> m_model;

private:
    void useOneWorker();

    std::string m_workflowID;
};

} // namespace vellicor::test
