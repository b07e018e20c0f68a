#pragma once

#include "State/StateReleased.h"

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace vellicor {

// The one way an operation of the state runs a blocking service call: on the
// state's worker pool, resuming the operation on the main thread. Release
// stops and waits for the work. Owned by the state; main thread only.
class StateWorkers {
public:
    explicit StateWorkers(std::shared_ptr<QThreadPool> pool);
    // Releases the workers when the owner did not (see release()).
    ~StateWorkers();
    StateWorkers(const StateWorkers&) = delete;
    StateWorkers& operator=(const StateWorkers&) = delete;

    // Whether the state was released; shared so that work ending after the
    // state is gone can still ask.
    struct Lifetime {
        bool released = false;
    };

    // Stops when the state is released.
    std::stop_token stopToken() const { return m_stop.get_token(); }
    bool isReleased() const { return m_lifetime->released; }
    std::shared_ptr<const Lifetime> lifetime() const { return m_lifetime; }

    // Runs `work(stop)` on the pool and resumes the awaiting operation on the
    // main thread with its result, or rethrows there what it threw. `stop`
    // is the state's token, or the one given. `work` must hold the services
    // it uses by value or shared pointer, never the state's objects: it may
    // still run while the state is being released. When the state was
    // released meanwhile, the operation resumes with StateReleased instead.
    //
    // Name a lambda before the co_await: GCC 12 destroys a lambda written
    // inside a co_await expression twice (scripts/check-coroutines refuses it).
    template <class Work>
    auto run(Work work) {
        return runOnPool(m_lifetime, m_pool.get(), m_stop.get_token(), std::move(work));
    }
    template <class Work>
    auto run(std::stop_token stop, Work work) {
        return runOnPool(m_lifetime, m_pool.get(), std::move(stop), std::move(work));
    }

    // Marks the state released, asks every operation to stop and waits until
    // the pool has finished the work it holds: the only place the main
    // thread waits on workers. Runs once; later calls do nothing.
    void release();

private:
    template <class Result>
    struct Outcome {
        std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> value;
        std::exception_ptr error;
    };

    // A free coroutine: it keeps what it needs in its own frame, since the
    // workers may be gone when it resumes.
    template <class Work, class Result = std::invoke_result_t<Work&, std::stop_token>>
    static QCoro::Task<Result> runOnPool(std::shared_ptr<const Lifetime> lifetime, QThreadPool* pool,
                                         std::stop_token stop, Work work) {
        auto outcome = std::make_shared<Outcome<Result>>();
        auto job = [outcome, stop, work = std::move(work)]() mutable {
            try {
                if constexpr (std::is_void_v<Result>) {
                    work(stop);
                    outcome->value.emplace(true);
                } else {
                    outcome->value.emplace(work(stop));
                }
            } catch (...) {
                outcome->error = std::current_exception();
            }
        };
        QFuture<void> finished = QtConcurrent::run(pool, std::move(job));
        co_await finished;
        if (lifetime->released) {
            throw StateReleased{};
        }
        if (outcome->error) {
            std::rethrow_exception(outcome->error);
        }
        if constexpr (!std::is_void_v<Result>) {
            co_return std::move(*outcome->value);
        }
    }

    std::shared_ptr<QThreadPool> m_pool;
    std::shared_ptr<Lifetime> m_lifetime = std::make_shared<Lifetime>();
    std::stop_source m_stop;
};

} // namespace vellicor
