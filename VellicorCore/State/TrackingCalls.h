#pragma once

#include "Cloud/AccountService.h"
#include "Cloud/TopicTrackingService.h"
#include "Cloud/TopicTrackingState.h"
#include "Domain/TrackingCreated.h"
#include "Pipeline/CoreServices.h"
#include "Platform/AppError.h"
#include "Platform/JsonFwd.h"
#include "State/StateContext.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace vellicor {

class TopicTrackingStore;
class WorkflowAutosave;

// The calls of the cloud service's tracking agent: one generic request that
// the topic sync and the tracking views use for every call, and the creation
// of a tracked topic for the selected workflow with its local binding.
// Failures are thrown to the caller, which decides what to show. Owned by
// AppModel; main thread only.
class TrackingCalls {
public:
    using QueryItems = TopicTrackingService::QueryItems;

    TrackingCalls(StateContext& context, TopicTrackingStore& store, WorkflowAutosave& autosave)
        : m_context(context)
        , m_store(store)
        , m_autosave(autosave) {}
    TrackingCalls(const TrackingCalls&) = delete;
    TrackingCalls& operator=(const TrackingCalls&) = delete;

    // One call below "v1/tracking/": the path's segments (each sent as one
    // segment, so an id the agent gave can never add a segment or a query),
    // a JSON body (a POST; an empty object counts) or none (a GET), and the
    // query items. The reply is decoded as `Reply`. "未配置云端服务。"
    // (AppError::configuration) without a cloud service address, before the
    // account is asked; the account's authorisation failure ("请先登录账户。")
    // and the tracking client's failures unchanged. `stop` cancels the
    // request; without one the state's release does.
    template <class Reply>
    QCoro::Task<Reply> trackingAPI(std::vector<std::string> path, std::optional<Json> body, QueryItems query,
                                   std::stop_token stop = {}) {
        const auto& base = m_context.services().cloudServiceBaseURL;
        if (!base) {
            throw AppError::configuration("未配置云端服务。");
        }
        auto bodyText = serializedBody(body);
        auto call = [account = m_context.services().accountService,
                     service = m_context.services().topicTrackingService, base = *base,
                     path = std::move(path), bodyText = std::move(bodyText),
                     query = std::move(query)](std::stop_token workStop) {
            const auto authorization = account->cloudAuthorization(workStop);
            return service->template request<Reply>(path, bodyText ? "POST" : "GET", bodyText, query, base,
                                                    authorization, workStop);
        };
        if (stop.stop_possible()) {
            co_return co_await m_context.run(std::move(stop), std::move(call));
        }
        co_return co_await m_context.run(std::move(call));
    }

    // Creates a tracked topic for the workflow selected when the call
    // begins, under the account of the agent snapshot loaded then: refuses
    // with "请先选择工作流并连接云端服务。" without either, flushes a pending
    // autosave, refuses a workflow that already follows a question or has
    // saved subscriptions (the database's texts), posts "topics" and records
    // the binding. Neither reloads the snapshot nor starts a run.
    QCoro::Task<TrackingCreated> createTrackingTopic(std::string name, std::string question,
                                                     std::string include, std::string exclude,
                                                     std::int64_t interval);

    // The tracking store as the tracking views read and write it: its
    // fields, the busy flag of their agent actions and their error text.
    TopicTrackingState trackingState() const;
    // False (and nothing changes) while another agent action holds the flag.
    bool beginTrackingAction();
    void finishTrackingAction();
    void setTrackingErrorMessage(std::optional<std::string> message);

    // The body as sent: compact JSON text, or none. A body holding text that
    // is not UTF-8 throws AppError::configuration.
    static std::optional<std::string> serializedBody(const std::optional<Json>& body);
    // The body of a topic's creation (with "seeds" always empty); ill-formed
    // UTF-8 in the texts becomes U+FFFD.
    static Json topicCreationBody(const std::string& name, const std::string& question,
                                  const std::string& include, const std::string& exclude,
                                  std::int64_t interval, const std::string& workflowID);

private:
    StateContext& m_context;
    TopicTrackingStore& m_store;
    WorkflowAutosave& m_autosave;
};

} // namespace vellicor
