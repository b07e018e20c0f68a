/*
 * Runs the tracking page's requests as coroutines that outlive the call that started them. Changes
 * to a topic or a run first claim one shared busy flag, then send the request, then either store
 * the error text or refresh the tracking state, and release the flag last. Plain refreshes and
 * configuration loads do not claim it. The model is held through a QPointer and tested again after
 * a wait, because it may be destroyed in between. Loading and saving report back through a
 * callback, the other actions through the model's state.
 */
#include "Views/Sources/AppModelTopicTrackingOperations.h"

#include "Domain/TrackingCreated.h"
#include "Domain/TrackingOK.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "State/AppModel.h"
#include "State/TopicTrackingSync.h"
#include "State/TrackingCalls.h"
#include "Views/Sources/TopicTrackingPresenter.h"

#include <exception>
#include <utility>
#include <vector>

namespace vellicor {

namespace {

// Must be called with a live model, as the UUID comes from its environment. Each call makes a new
// key, so a body built once and reused would carry the same one.
Json requestKeyBody(AppModel& model) {
    return Json{{"request_key", model.context().environment().makeUUID()}};
}

// One agent action of the page: claims the busy flag, sends the request,
// refreshes the tracking state after a success or keeps the failure's text.
QCoro::Task<> runTrackingAction(QPointer<AppModel> model, std::vector<std::string> path, Json body,
                                bool createsSomething) {
    // A refused claim drops the action without a request or a message. Once the claim succeeds, a
    // new exit added below must call finishTrackingAction while the model lives, or later actions
    // stay refused.
    if (!model || !model->trackingCalls().beginTrackingAction()) {
        co_return;
    }
    std::optional<std::string> failure;
    try {
        // The flag only picks the reply type to parse, TrackingCreated or TrackingOK; path and
        // body are sent the same way.
        if (createsSomething) {
            co_await model->trackingCalls().trackingAPI<TrackingCreated>(std::move(path), std::move(body),
                                                                         {});
        } else {
            co_await model->trackingCalls().trackingAPI<TrackingOK>(std::move(path), std::move(body), {});
        }
    } catch (const std::exception& error) {
        // Only the text leaves the handler, so the single model check below serves both success
        // and failure.
        failure = error.what();
    }
    if (!model) {
        co_return;
    }
    if (failure) {
        model->trackingCalls().setTrackingErrorMessage(failure);
        model->trackingCalls().finishTrackingAction();
        co_return;
    }
    // The flag is still held during the refresh, so another action cannot start until the page's
    // data has caught up with this one.
    co_await model->topicTrackingSync().refreshTopicTracking();
    if (model) {
        model->trackingCalls().finishTrackingAction();
    }
}

QCoro::Task<> refreshTracking(QPointer<AppModel> model) {
    if (model) {
        co_await model->topicTrackingSync().refreshTopicTracking();
    }
}

// The ID is copied into the coroutine because the caller's string may be gone after the first
// suspension. The callback gets either a configuration or an error text, and is not called once
// the model is gone.
QCoro::Task<> loadTrackingConfiguration(QPointer<AppModel> model, std::string topicID,
                                        TopicTrackingOperations::ConfigurationLoaded done) {
    if (!model) {
        co_return;
    }
    std::optional<TrackingTopicConfiguration> configuration;
    std::optional<std::string> failure;
    try {
        // Named: GCC 12 cannot keep a braced list inside a co_await expression.
        std::vector<std::string> path{"topics", topicID};
        configuration = co_await model->trackingCalls().trackingAPI<TrackingTopicConfiguration>(
            std::move(path), std::nullopt, {});
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // Called outside the try block, so an exception thrown by the callback is not mistaken for a
    // failed load.
    if (model) {
        done(std::move(configuration), std::move(failure));
    }
}

// With a topic this edits it; without one it creates a topic and starts its first run.
// savedTopicID carries the ID from an earlier attempt that created the topic but failed to start
// the run, so a retry goes straight to the run instead of creating a second topic.
QCoro::Task<> saveTrackingTopic(QPointer<AppModel> model, std::optional<TrackingTopic> topic,
                                std::optional<std::string> savedTopicID, TrackingTopicConfiguration draft,
                                std::function<void(TrackingTopicSaveOutcome)> done) {
    if (!model || !model->trackingCalls().beginTrackingAction()) {
        co_return;
    }
    auto created = savedTopicID;
    std::optional<std::string> failure;
    try {
        if (topic) {
            // The selected workflow may have changed since the editor opened. Throwing here,
            // inside the try, sends the mismatch through the normal failure path, which also
            // releases the flag.
            if (topic->workflowId != model->workflowStore().state().selectedWorkflowID) {
                throw AppError::configuration("请返回此追踪所属的工作流后再编辑。");
            }
            Json body{{"name", draft.name},
                      {"question", draft.question},
                      {"include", draft.include},
                      {"exclude", draft.exclude},
                      {"interval_hours", draft.intervalHours}};
            std::vector<std::string> path{"topics", topic->id, "edit"};
            co_await model->trackingCalls().trackingAPI<TrackingOK>(std::move(path), std::move(body), {});
        } else {
            if (!created) {
                const auto topicCreated = co_await model->trackingCalls().createTrackingTopic(
                    draft.name, draft.question, draft.include, draft.exclude, draft.intervalHours);
                // Recorded before the run request, so the ID survives if that request throws.
                created = topicCreated.id;
            }
            // Creating the topic may have suspended, and requestKeyBody below dereferences the
            // model.
            if (!model) {
                co_return;
            }
            std::vector<std::string> path{"topics", *created, "runs"};
            auto body = requestKeyBody(*model);
            co_await model->trackingCalls().trackingAPI<TrackingCreated>(std::move(path), std::move(body),
                                                                         {});
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!model) {
        co_return;
    }
    if (failure) {
        model->trackingCalls().setTrackingErrorMessage(failure);
        model->trackingCalls().finishTrackingAction();
        // Example: creation returns "t1" and the run request fails, so done gets false with "t1",
        // which the caller can pass back as savedTopicID. A failed edit reports no ID.
        done({false, topic ? std::nullopt : created});
        co_return;
    }
    co_await model->topicTrackingSync().refreshTopicTracking();
    if (!model) {
        co_return;
    }
    // The flag is released before the callback, so the callback itself may start another tracking
    // action.
    model->trackingCalls().finishTrackingAction();
    done({true, created});
}

} // namespace

AppModelTopicTrackingOperations::AppModelTopicTrackingOperations(AppModel& model)
    : m_model(&model) {}

void AppModelTopicTrackingOperations::refreshTopicTracking() {
    auto task = refreshTracking(m_model);
    static_cast<void>(task);
}

void AppModelTopicTrackingOperations::setInterval(const TrackingTopic& topic, std::int64_t intervalHours) {
    // An interval change replies with a plain acknowledgement, hence false; archive below does the
    // same with an empty JSON object as its body.
    auto task = runTrackingAction(m_model, {"topics", topic.id, "schedule"},
                                  Json{{"interval_hours", intervalHours}}, false);
    static_cast<void>(task);
}

void AppModelTopicTrackingOperations::archive(const TrackingTopic& topic) {
    auto task = runTrackingAction(m_model, {"topics", topic.id, "archive"}, Json::object(), false);
    static_cast<void>(task);
}

void AppModelTopicTrackingOperations::start(const TrackingTopic& topic) {
    // Checked here and not left to the coroutine, because the request key is built from the model
    // before the task starts.
    if (!m_model) {
        return;
    }
    // A fresh request key for every press.
    auto body = requestKeyBody(*m_model);
    // A topic that can continue resumes its latest run by the run's ID; otherwise a new run is
    // started under the topic's ID. latestRun is dereferenced on the first branch, so canContinue
    // must be true only when there is one.
    std::vector<std::string> path = TopicTrackingPresenter::canContinue(topic)
                                        ? std::vector<std::string>{"runs", topic.latestRun->id, "resume"}
                                        : std::vector<std::string>{"topics", topic.id, "runs"};
    auto task = runTrackingAction(m_model, std::move(path), std::move(body), true);
    static_cast<void>(task);
}

void AppModelTopicTrackingOperations::showSection(SidebarSection section) {
    if (m_model) {
        m_model->navigation().update([section](NavigationState& state) { state.selectedSection = section; });
    }
}

void AppModelTopicTrackingOperations::loadTopicConfiguration(const std::string& topicID,
                                                             ConfigurationLoaded done) {
    auto task = loadTrackingConfiguration(m_model, topicID, std::move(done));
    static_cast<void>(task);
}

void AppModelTopicTrackingOperations::saveTopic(std::optional<TrackingTopic> topic,
                                                std::optional<std::string> savedTopicID,
                                                TrackingTopicConfiguration draft,
                                                std::function<void(TrackingTopicSaveOutcome)> done) {
    // The arguments are moved into the coroutine's own parameters, so they last across its waits
    // after this method has returned.
    auto task = saveTrackingTopic(m_model, std::move(topic), std::move(savedTopicID), std::move(draft),
                                  std::move(done));
    static_cast<void>(task);
}

} // namespace vellicor
