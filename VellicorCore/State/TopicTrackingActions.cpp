/*
 * Turns the tracking page's actions into cloud agent requests. The plain actions build a path and
 * a body and pass them to one shared runner, while the save follows the same course on its own, as
 * it may send two requests and reports the topic it created. Both claim the busy flag first,
 * collect a failure as text, and release the flag after failure and success alike. After a success
 * the tracking state is refreshed before the flag is released.
 */
#include "State/TopicTrackingActions.h"

#include "Domain/TrackingCreated.h"
#include "Domain/TrackingOK.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "State/StateContext.h"
#include "State/TopicTrackingSync.h"
#include "State/TrackingCalls.h"
#include "State/WorkflowStore.h"

#include <exception>
#include <utility>

namespace vellicor {

Json TopicTrackingActions::requestKeyBody() const {
    return Json{{"request_key", m_context.environment().makeUUID()}};
}

QCoro::Task<> TopicTrackingActions::setInterval(TrackingTopic topic, std::int64_t intervalHours) {
    // Named: GCC 12 cannot keep a braced list inside a co_await expression.
    std::vector<std::string> path{"topics", topic.id, "schedule"};
    Json body{{"interval_hours", intervalHours}};
    co_await runAction(std::move(path), std::move(body), false);
}

QCoro::Task<> TopicTrackingActions::archive(TrackingTopic topic) {
    std::vector<std::string> path{"topics", topic.id, "archive"};
    auto body = Json::object();
    co_await runAction(std::move(path), std::move(body), false);
}

QCoro::Task<> TopicTrackingActions::start(TrackingTopic topic) {
    // The resume path reads latestRun without a check of its own, so latestRunCanContinue may be
    // true only for a topic that has a run.
    auto path = latestRunCanContinue(topic) ? std::vector<std::string>{"runs", topic.latestRun->id, "resume"}
                                            : std::vector<std::string>{"topics", topic.id, "runs"};
    auto body = requestKeyBody();
    co_await runAction(std::move(path), std::move(body), true);
}

QCoro::Task<> TopicTrackingActions::runAction(std::vector<std::string> path, Json body,
                                              bool createsSomething) {
    // Returning here must not release the flag, since it belongs to the action that is still
    // running.
    if (!m_calls.beginTrackingAction()) {
        co_return;
    }
    std::optional<std::string> failure;
    try {
        // The argument only selects the type the reply is read as; path and body are sent the same
        // way.
        if (createsSomething) {
            co_await m_calls.trackingAPI<TrackingCreated>(std::move(path), std::move(body), {});
        } else {
            co_await m_calls.trackingAPI<TrackingOK>(std::move(path), std::move(body), {});
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) {
        m_calls.setTrackingErrorMessage(failure);
        m_calls.finishTrackingAction();
        co_return;
    }
    // The flag stays held during the refresh, so a second action cannot begin on the state from
    // before this one.
    co_await m_sync.refreshTopicTracking();
    m_calls.finishTrackingAction();
}

QCoro::Task<TrackingTopicConfigurationLoad>
TopicTrackingActions::loadTopicConfiguration(std::string topicID) {
    TrackingTopicConfigurationLoad loaded;
    try {
        // Named: GCC 12 cannot keep a braced list inside a co_await expression.
        std::vector<std::string> path{"topics", topicID};
        loaded.configuration =
            co_await m_calls.trackingAPI<TrackingTopicConfiguration>(std::move(path), std::nullopt, {});
    } catch (const std::exception& error) {
        // The failure goes only into the returned value; the busy flag and the store's error text
        // are not involved.
        loaded.error = error.what();
    }
    co_return loaded;
}

QCoro::Task<TrackingTopicSaveOutcome> TopicTrackingActions::saveTopic(std::optional<TrackingTopic> topic,
                                                                      std::optional<std::string> savedTopicID,
                                                                      TrackingTopicConfiguration draft) {
    auto created = savedTopicID;
    if (!m_calls.beginTrackingAction()) {
        // Unsaved, but an id given by the editor is handed back, so the next attempt need not
        // create the topic again.
        co_return TrackingTopicSaveOutcome{false, topic ? std::nullopt : created};
    }
    std::optional<std::string> failure;
    try {
        if (topic) {
            // Checked before any request; the throw lands in the catch below and ends as an
            // ordinary failed save.
            if (topic->workflowId != m_context.workflowStore().state().selectedWorkflowID) {
                throw AppError::configuration("请返回此追踪所属的工作流后再编辑。");
            }
            Json body{{"name", draft.name},
                      {"question", draft.question},
                      {"include", draft.include},
                      {"exclude", draft.exclude},
                      {"interval_hours", draft.intervalHours}};
            std::vector<std::string> path{"topics", topic->id, "edit"};
            co_await m_calls.trackingAPI<TrackingOK>(std::move(path), std::move(body), {});
        } else {
            if (!created) {
                const auto topicCreated = co_await m_calls.createTrackingTopic(
                    draft.name, draft.question, draft.include, draft.exclude, draft.intervalHours);
                // Kept before the run is requested: if that request fails, the outcome is unsaved
                // with this id, and a save given the id goes straight to the run request.
                created = topicCreated.id;
            }
            std::vector<std::string> path{"topics", *created, "runs"};
            auto body = requestKeyBody();
            co_await m_calls.trackingAPI<TrackingCreated>(std::move(path), std::move(body), {});
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) {
        m_calls.setTrackingErrorMessage(failure);
        m_calls.finishTrackingAction();
        co_return TrackingTopicSaveOutcome{false, topic ? std::nullopt : created};
    }
    co_await m_sync.refreshTopicTracking();
    m_calls.finishTrackingAction();
    co_return TrackingTopicSaveOutcome{true, created};
}

} // namespace vellicor
