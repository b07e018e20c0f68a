/*
 * Connects the minute scheduler's thread with state that belongs to the main thread. A scheduler
 * callback calls Bridge::ask, which queues a request on the main thread and blocks; there a
 * coroutine finishes the bootstrap or performs the run and hands its result back through the
 * bridge, which wakes the scheduler. startScheduler builds the service on first use and restarts
 * the same one later. The next-run texts are worked out from the scheduler, the selected workflow
 * and the last fetch date.
 */
#include "State/SchedulerStart.h"

#include "Pipeline/CoreServices.h"
#include "State/ApplicationSettingsConcern.h"
#include "State/ContentBootstrap.h"
#include "State/PipelineStore.h"
#include "State/RunControl.h"
#include "State/StartupConcern.h"
#include "State/StateContext.h"
#include "State/WorkflowStore.h"
#include "Storage/AppDatabase.h"
#include "Storage/RunRepository.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include <QMetaObject>

namespace vellicor {

// What the scheduler's thread and the main thread share: the requests in
// flight and whether the state is still there. A request is posted to the
// main thread only while the receiver lives (checked under the lock that
// release takes), and its waiter wakes when the answer comes, the run is
// stopped or the state is released.
class SchedulerStart::Bridge {
public:
    explicit Bridge(SchedulerStart* receiver)
        : m_receiver(receiver) {}

    // The slot for one answer, shared by the waiter and the answer callback, so an answer that
    // arrives after the waiter has given up still has somewhere to go.
    template <class Answer>
    struct Request {
        std::optional<Answer> answer;
    };

    // Runs `start(answer)` on the main thread and waits for `answer` to be
    // called; `fallback` when the state is gone or `stop` is requested first.
    template <class Answer>
    Answer ask(std::function<void(SchedulerStart&, std::function<void(Answer)>)> start, Answer fallback,
               std::stop_token stop = {}) {
        auto request = std::make_shared<Request<Answer>>();
        std::unique_lock lock(m_mutex);
        // The lock stays held from this check through the posting, so release cannot slip in
        // between.
        if (m_receiver == nullptr) {
            return fallback;
        }
        auto self = m_self.lock();
        std::function<void(Answer)> answer = [self, request](Answer value) {
            if (self) {
                self->answered(*request, value);
            }
        };
        // Queued, so `start` runs from the main thread's event loop and not inside this call,
        // which holds the mutex. For the same reason ask must not be called on the main thread,
        // which would wait for itself.
        QMetaObject::invokeMethod(
            m_receiver,
            [receiver = m_receiver, start = std::move(start), answer]() { start(*receiver, answer); },
            Qt::QueuedConnection);
        // Waiting gives up the mutex, which answered and release both need. A default stop token
        // never fires, so canExecute waits until an answer or the release.
        m_changed.wait(lock, stop, [&] { return request->answer.has_value() || m_receiver == nullptr; });
        // An answer that has arrived wins even when a stop or the release came as well.
        return request->answer.value_or(fallback);
    }

    void release() {
        const std::lock_guard lock(m_mutex);
        m_receiver = nullptr;
        m_changed.notify_all();
    }

    // A bridge cannot obtain a shared pointer to itself while it is being constructed, so its
    // owner passes one in afterwards. It is kept weak, or the bridge would keep itself alive.
    void setSelf(const std::shared_ptr<Bridge>& self) { m_self = self; }

private:
    template <class Answer>
    void answered(Request<Answer>& request, Answer value) {
        const std::lock_guard lock(m_mutex);
        request.answer = value;
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    SchedulerStart* m_receiver; // guarded by m_mutex; null once released
    std::weak_ptr<Bridge> m_self;
};

namespace {

// Runs a scheduled run and hands its outcome back to the waiting scheduler.
QCoro::Task<> answerScheduledRun(QCoro::Task<ScheduledRunOutcome> run,
                                 std::function<void(ScheduledRunOutcome)> answer) {
    answer(co_await std::move(run));
}

QCoro::Task<> answerCanExecute(ContentBootstrap& bootstrap, const StartupConcern& startup,
                               SchedulerStart& scheduler, std::function<void(bool)> answer) {
    // The answer is read from the startup state after this wait, so the scheduler is told no as
    // long as the bootstrap is not marked finished.
    co_await bootstrap.finishContentBootstrapIfNeeded(false);
    // A tick begins: what was next may have come due.
    scheduler.refreshNextRunDescriptions();
    answer(startup.state().didFinishContentBootstrap);
}

} // namespace

SchedulerStart::SchedulerStart(StateContext& context, const ApplicationSettingsConcern& settings,
                               const StartupConcern& startup, ContentBootstrap& bootstrap,
                               RunControl& runControl, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_settings(settings)
    , m_startup(startup)
    , m_bootstrap(bootstrap)
    , m_runControl(runControl)
    , m_bridge(std::make_shared<Bridge>(this)) {
    m_bridge->setSelf(m_bridge);
    // The texts follow the selection and the selected workflow's last fetch.
    connect(&m_context.workflowStore(), &StateObject::changed, this,
            &SchedulerStart::refreshNextRunDescriptions);
    // Refreshing writes to this same store; the cycle ends because unchanged texts announce
    // nothing.
    connect(&m_context.pipelineStore(), &StateObject::changed, this,
            &SchedulerStart::refreshNextRunDescriptions);
}

SchedulerStart::~SchedulerStart() {
    release();
}

void SchedulerStart::release() {
    // The order matters: the scheduler's thread may be blocked in ask, waiting for this very
    // thread, and must be woken before the scheduler is destroyed.
    m_bridge->release();
    m_scheduler.reset();
}

SchedulerService::Services SchedulerStart::schedulerServices() {
    SchedulerService::Services services;
    services.runs = sharedPart(m_context.services().database.shared(), &AppDatabase::runs);
    services.now = m_context.environment().now;
    services.calendar = m_context.environment().calendar;
    services.sleep = timerSleep;
    // Captures the bridge instead of `this`, so the callback can still be called once this object
    // is gone.
    services.canExecute = [bridge = m_bridge] {
        return bridge->ask<bool>(
            [](SchedulerStart& start, std::function<void(bool)> answer) {
                auto task = answerCanExecute(start.m_bootstrap, start.m_startup, start, std::move(answer));
                // Dropping a QCoro task does not cancel it; the coroutine goes on and answers when
                // it is done.
                static_cast<void>(task);
            },
            false);
    };
    auto scheduled = [bridge = m_bridge](bool fetch) {
        return [bridge, fetch](const std::string& workflowID, std::stop_token stop) {
            // The stop token ends only the wait, with `handled` as the outcome; it is not passed
            // on to the run.
            return bridge->ask<ScheduledRunOutcome>(
                [workflowID, fetch](SchedulerStart& start, std::function<void(ScheduledRunOutcome)> answer) {
                    auto& runs = start.m_runControl;
                    auto task = answerScheduledRun(fetch ? runs.runFetchNow(workflowID)
                                                         : runs.runDigestNow(workflowID),
                                                   std::move(answer));
                    static_cast<void>(task);
                },
                ScheduledRunOutcome::handled, std::move(stop));
        };
    };
    services.onFetch = scheduled(true);
    services.onDigest = scheduled(false);
    return services;
}

void SchedulerStart::startScheduler(bool runImmediately,
                                    SchedulerService::ImmediateRunPolicy immediateRunPolicy) {
    if (!m_scheduler) {
        m_scheduler = std::make_unique<SchedulerService>(schedulerServices());
    }
    m_scheduler->start(m_context.workflowStore().state().workflows,
                       m_settings.state().localExecutionStartedAt, runImmediately, immediateRunPolicy);
    refreshNextRunDescriptions();
}

void SchedulerStart::refreshNextRunDescriptions() {
    if (!m_scheduler) {
        return;
    }
    const auto& workflows = m_context.workflowStore().state();
    // Stays empty when nothing is selected or the selected ID is not in the list.
    std::optional<WorkflowRecord> selected;
    if (workflows.selectedWorkflowID) {
        for (const auto& workflow : workflows.workflows) {
            if (workflow.id == *workflows.selectedWorkflowID) {
                selected = workflow;
                break;
            }
        }
    }
    const auto texts = m_scheduler->nextTriggerDescriptions(
        selected, m_context.pipelineStore().state().dashboardMetrics.latestFetchRunDate);
    m_context.pipelineStore().updateInPlace([&](PipelineStoreState& state) {
        bool changed = replaceIfChanged(state.nextFetchDescription, texts.fetch);
        // `|=` does not short-circuit, so the second text is replaced even when the first has
        // already changed.
        changed |= replaceIfChanged(state.nextDigestDescription, texts.digest);
        return changed;
    });
}

} // namespace vellicor
