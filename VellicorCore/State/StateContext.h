#pragma once

#include "State/StateEnvironment.h"
#include "State/StateWorkers.h"

#include <stop_token>
#include <utility>

namespace vellicor {

class MessagesConcern;
class PipelineStore;
class WorkflowStore;
struct CoreServices;
struct ShellServices;

// What the operations of every concern share: the services, the
// environment, the two sub-stores, the banners and the workers. Owned by
// AppModel, which outlives every concern; main thread only.
class StateContext {
public:
    StateContext(const CoreServices& services, const ShellServices& shellServices,
                 const StateEnvironment& environment, StateWorkers& workers, WorkflowStore& workflowStore,
                 PipelineStore& pipelineStore, MessagesConcern& messages)
        : m_services(services)
        , m_shellServices(shellServices)
        , m_environment(environment)
        , m_workers(workers)
        , m_workflowStore(workflowStore)
        , m_pipelineStore(pipelineStore)
        , m_messages(messages) {}
    StateContext(const StateContext&) = delete;
    StateContext& operator=(const StateContext&) = delete;

    const CoreServices& services() const { return m_services; }
    const ShellServices& shellServices() const { return m_shellServices; }
    const StateEnvironment& environment() const { return m_environment; }
    Date now() const { return m_environment.now(); }
    WorkflowStore& workflowStore() const { return m_workflowStore; }
    PipelineStore& pipelineStore() const { return m_pipelineStore; }
    MessagesConcern& messages() const { return m_messages; }

    // See StateWorkers::run: blocking work on the pool, resumed on the main
    // thread, StateReleased when the state is gone by then.
    template <class Work>
    auto run(Work work) const {
        return m_workers.run(std::move(work));
    }
    template <class Work>
    auto run(std::stop_token stop, Work work) const {
        return m_workers.run(std::move(stop), std::move(work));
    }
    // Stops when the state is released.
    std::stop_token stopToken() const { return m_workers.stopToken(); }

private:
    const CoreServices& m_services;
    const ShellServices& m_shellServices;
    const StateEnvironment& m_environment;
    StateWorkers& m_workers;
    WorkflowStore& m_workflowStore;
    PipelineStore& m_pipelineStore;
    MessagesConcern& m_messages;
};

} // namespace vellicor
