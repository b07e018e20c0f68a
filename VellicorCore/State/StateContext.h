#pragma once

#include "State/Attempt.h"
#include "State/BannerOwner.h"
#include "State/StateConcern.h"
#include "State/StateEnvironment.h"
#include "State/StateWorkers.h"

#include <concepts>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

namespace vellicor {

class MessagesConcern;
class PipelineStore;
class WorkflowStore;
struct CoreServices;
struct ShellServices;

// What the operations of every concern share: the services, the
// environment, the two sub-stores, the banners and the workers, and the
// runner that carries an operation's skeleton:
//
//     auto busy = context.raise(pipelineStore, &PipelineStoreState::isFetching);
//     if (!busy) co_return;                         // under way: dropped
//     auto fetched = co_await context.attempt(std::move(work));   // on the pool
//     if (context.reportFailure(fetched, workflowID)) co_return;  // banner
//     ... publish what changed ...                  // flag lowered on return
//
// An operation resuming after release ends with StateReleased before it
// touches anything, and its raised flag stays as it was. Owned by AppModel,
// which outlives every concern; main thread only.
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

    // run(), with the value or the failure captured (see Attempt).
    template <class Work>
    requires std::invocable<Work&, std::stop_token>
    auto attempt(Work work) const { return attempted(m_workers.run(std::move(work))); }
    template <class Work>
    requires std::invocable<Work&, std::stop_token>
    auto attempt(std::stop_token stop, Work work) const {
        return attempted(m_workers.run(std::move(stop), std::move(work)));
    }
    // A step of several calls (a coroutine of the operation's own),
    // captured the same way.
    template <class Value>
    static QCoro::Task<Attempt<Value>> attempt(QCoro::Task<Value> task) {
        return attempted(std::move(task));
    }

    // Raises `flag` of `concern` for the operation; absent when it is raised
    // already, so a second request while one runs is dropped.
    template <class Fields>
    std::optional<RaisedFlag> raise(StateConcern<Fields>& concern, bool Fields::*flag) const {
        if (concern.state().*flag) {
            return std::nullopt;
        }
        concern.updateInPlace([flag](Fields& fields) { return replaceIfChanged(fields.*flag, true); });
        return RaisedFlag(m_workers.lifetime(), [&concern, flag] {
            concern.updateInPlace([flag](Fields& fields) { return replaceIfChanged(fields.*flag, false); });
        });
    }
    // Raises `flag` of `concern` whether or not it is raised already and
    // lowers it as raise() does: for a mark that shows work under way
    // without refusing a second request (a save asked for while one runs
    // still writes what the editors hold now).
    template <class Fields>
    RaisedFlag mark(StateConcern<Fields>& concern, bool Fields::*flag) const {
        concern.updateInPlace([flag](Fields& fields) { return replaceIfChanged(fields.*flag, true); });
        return RaisedFlag(m_workers.lifetime(), [&concern, flag] {
            concern.updateInPlace([flag](Fields& fields) { return replaceIfChanged(fields.*flag, false); });
        });
    }
    // Any other mark of work under way (a paper in a set, say): `lower`
    // runs when the returned flag goes out of scope, as for raise.
    RaisedFlag holding(std::function<void()> lower) const {
        return RaisedFlag(m_workers.lifetime(), std::move(lower));
    }

    // Shows the failure of `outcome` as the error banner of the workflow
    // given, else the selected one (see MessagesConcern); true when it failed.
    template <class Value>
    bool reportFailure(const Attempt<Value>& outcome,
                       const std::optional<std::string>& workflowID = std::nullopt) const {
        if (outcome.succeeded()) {
            return false;
        }
        showFailure(outcome.failure, workflowID);
        return true;
    }
    template <class Value>
    bool reportFailure(const Attempt<Value>& outcome, const BannerOwner& owner) const {
        if (outcome.succeeded()) {
            return false;
        }
        showFailure(outcome.failure, owner);
        return true;
    }

private:
    void showFailure(const std::string& failure, const std::optional<std::string>& workflowID) const;
    void showFailure(const std::string& failure, const BannerOwner& owner) const;

    const CoreServices& m_services;
    const ShellServices& m_shellServices;
    const StateEnvironment& m_environment;
    StateWorkers& m_workers;
    WorkflowStore& m_workflowStore;
    PipelineStore& m_pipelineStore;
    MessagesConcern& m_messages;
};

} // namespace vellicor
