#include "State/TrackingCalls.h"

#include "Cloud/TopicTrackingStore.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"
#include "State/WorkflowAutosave.h"
#include "State/WorkflowStore.h"
#include "Storage/AppDatabase.h"
#include "Storage/TrackingRepository.h"

namespace vellicor {

std::optional<std::string> TrackingCalls::serializedBody(const std::optional<Json>& body) {
    if (!body) {
        return std::nullopt;
    }
    try {
        return body->dump();
    } catch (const Json::type_error&) {
        // Texts are repaired where they enter; one that slipped through must
        // still end as the state's own error, never the JSON library's.
        throw AppError::configuration("追踪请求含有无法识别的文字编码，未发送。请检查输入的文字后重试。");
    }
}

TopicTrackingState TrackingCalls::trackingState() const {
    return m_store.state();
}

bool TrackingCalls::beginTrackingAction() {
    return m_store.beginAction();
}

void TrackingCalls::finishTrackingAction() {
    m_store.finishAction();
}

void TrackingCalls::setTrackingErrorMessage(std::optional<std::string> message) {
    m_store.setErrorMessage(std::move(message));
}

Json TrackingCalls::topicCreationBody(const std::string& name, const std::string& question,
                                      const std::string& include, const std::string& exclude,
                                      std::int64_t interval, const std::string& workflowID) {
    // The texts come from the user's typing and the stored workflow; a
    // broken sequence becomes U+FFFD here rather than stopping the request.
    return Json{{"name", repairUTF8(name)},       {"question", repairUTF8(question)},
                {"include", repairUTF8(include)}, {"exclude", repairUTF8(exclude)},
                {"interval_hours", interval},     {"workflow_id", repairUTF8(workflowID)},
                {"seeds", Json::array()}};
}

QCoro::Task<TrackingCreated> TrackingCalls::createTrackingTopic(std::string name, std::string question,
                                                                std::string include, std::string exclude,
                                                                std::int64_t interval) {
    // Both are taken now: a change of selection during the call changes nothing.
    const auto selected = m_context.workflowStore().state().selectedWorkflowID;
    const auto snapshot = m_store.state().snapshot;
    if (!selected || !snapshot) {
        throw AppError::configuration("请先选择工作流并连接云端服务。");
    }
    const std::string workflowID = *selected;
    const std::string accountID = snapshot->accountId;

    co_await m_autosave.flushPendingWorkflowAutosave();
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
    m_store.setBoundWorkflowIDs(std::move(bound));
    co_return created;
}

} // namespace vellicor
