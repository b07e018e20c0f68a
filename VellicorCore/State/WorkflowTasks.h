#pragma once

#include "State/BackgroundTask.h"

#include <cstdint>
#include <map>
#include <stop_token>
#include <string>
#include <utility>

namespace vellicor {

// Which background task of one kind (a prefetch, a Zotero sync) is each
// workflow's: the tasks themselves stay in their map of BackgroundWork,
// passed to each call. Every start takes a new generation, so the finishing
// step of a task cancelled meanwhile can tell that a newer task holds the
// workflow's place and leave it alone. Main thread only.
class WorkflowTasks {
public:
    using Tasks = std::map<std::string, BackgroundTask>;

    // Registers a new generation for the workflow and keeps the task that
    // `start(generation, stop)` returns in `tasks`. Should the task end
    // before it returns, its finishing step has run and it is not kept after
    // the fact.
    template <class Start>
    void start(Tasks& tasks, const std::string& workflowID, Start&& start) {
        const auto generation = m_nextGeneration++;
        m_generations[workflowID] = generation;
        std::stop_source stop;
        auto task = std::forward<Start>(start)(generation, stop.get_token());
        if (isRegistered(workflowID, generation)) {
            tasks.insert_or_assign(workflowID, BackgroundTask(stop, std::move(task)));
        }
    }

    // The task started with `generation` still holds the workflow's place.
    bool isRegistered(const std::string& workflowID, std::uint64_t generation) const {
        const auto found = m_generations.find(workflowID);
        return found != m_generations.end() && found->second == generation;
    }

    // Drops the workflow's task from `tasks`, which asks it to stop, and
    // forgets its generation. The task calling this from its own finishing
    // step runs on to its end; nothing here touches its frame afterwards.
    void drop(Tasks& tasks, const std::string& workflowID) {
        tasks.erase(workflowID);
        m_generations.erase(workflowID);
    }

private:
    std::map<std::string, std::uint64_t> m_generations;
    std::uint64_t m_nextGeneration = 1;
};

} // namespace vellicor
