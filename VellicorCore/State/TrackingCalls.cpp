#include "State/TrackingCalls.h"

#include "Cloud/TopicTrackingStore.h"
#include "Platform/Json.h"
#include "State/AppModel.h"
#include "Storage/AppDatabase.h"
#include "Storage/TrackingRepository.h"

namespace vellicor {

std::optional<std::string> TrackingCalls::serializedBody(const std::optional<Json>& body) {
    if (!body) {
        return std::nullopt;
    }
    return body->dump();
}

TopicTrackingState TrackingCalls::trackingState() const {
    return m_model.topicTrackingStore().state();
}

bool TrackingCalls::beginTrackingAction() {
    return m_model.topicTrackingStore().beginAction();
}

void TrackingCalls::finishTrackingAction() {
    m_model.topicTrackingStore().finishAction();
}

void TrackingCalls::setTrackingErrorMessage(std::optional<std::string> message) {
    m_model.topicTrackingStore().setErrorMessage(std::move(message));
}

Json TrackingCalls::topicCreationBody(const std::string& name, const std::string& question,
                                      const std::string& include, const std::string& exclude,
                                      std::int64_t interval, const std::string& workflowID) {
    return Json{{"name", name},          {"question", question},       {"include", include},
                {"exclude", exclude},    {"interval_hours", interval}, {"workflow_id", workflowID},
                {"seeds", Json::array()}};
}

QCoro::Task<TrackingCreated> TrackingCalls::createTrackingTopic(std::string name, std::string question,
                                                                std::string include, std::string exclude,
                                                                std::int64_t interval) {
    // Both are taken now: a change of selection during the call changes nothing.
    const auto selected = m_model.workflowStore().state().selectedWorkflowID;
    const auto snapshot = m_model.topicTrackingStore().state().snapshot;
    if (!selected || !snapshot) {
        throw AppError::configuration("请先选择工作流并连接云端服务。");
    }
    const std::string workflowID = *selected;
    const std::string accountID = snapshot->accountId;

    co_await m_model.workflowAutosave().flushPendingWorkflowAutosave();
    auto check = [database = m_context.services().database, workflowID](std::stop_token) {
        database->tracking().requireTrackingRoute(workflowID);
    };
    co_await m_context.run(std::move(check));

    // Named: GCC 12 cannot keep a braced list inside a co_await expression.
    std::vector<std::string> path{"topics"};
    auto body = topicCreationBody(name, question, include, exclude, interval, workflowID);
    auto created = co_await trackingAPI<TrackingCreated>(std::move(path), std::move(body), {});

    auto record = [database = m_context.services().database, accountID, topicID = created.id,
                   workflowID](std::stop_token) {
        database->tracking().registerTrackingTopic(accountID, topicID, workflowID);
        return database->tracking().trackingWorkflowIDs();
    };
    auto bound = co_await m_context.run(std::move(record));
    m_model.topicTrackingStore().setBoundWorkflowIDs(std::move(bound));
    co_return created;
}

} // namespace vellicor
