#pragma once

#include "Cloud/CloudLLMAuthorizationContext.h"
#include "Cloud/SnakeCaseKeys.h"
#include "Domain/TrackingAgentSnapshot.h"
#include "Domain/TrackingCreated.h"
#include "Domain/TrackingLibraryPage.h"
#include "Domain/TrackingOK.h"
#include "Domain/TrackingTopicConfiguration.h"
#include "Platform/Uuid.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellicor {

class HttpClient;

// The client of the cloud service's tracking API (under "v1/tracking/"):
// the agent snapshot, topics, check runs and the library pages that are
// imported into the local database. Every request, GET included, carries
// the authorisation context's three values and "Content-Type:
// application/json". Never retries, changes no stored state, holds no
// mutable state; calls may run on several threads at once and each blocks
// until its reply.
//
// Failures: AppError::configuration "追踪路径无效。" for a path containing ".."
// or ":" or an unusable base address (nothing is sent); AppError::llm
// "云端未返回有效响应。" for a reply that is not HTTP; for any status outside
// 200-299, AppError::llm with the reply's "detail" text, else its "message"
// text (its serverTextExcerpt), else "云端追踪暂不可用（<status>）。";
// AppError::llm "云端追踪服务返回的数据无法读取，请稍后再试。" for a 2xx reply
// that does not decode (an empty one included); the
// transport's HttpError; CancellationError when stopped.
class TopicTrackingService {
public:
    using QueryItems = std::vector<std::pair<std::string, std::string>>;

    explicit TopicTrackingService(std::shared_ptr<HttpClient> session,
                                  UUIDFunction makeUUID = makeUUIDString);

    // One request. `pathSegments` are joined below "v1/tracking/", each
    // percent-encoded as one segment, so an id the service sent ("a/b", "x?y")
    // stays one segment and never starts a query. The query items follow in
    // order when there are any. The 2xx reply is decoded as T after its
    // snake-case keys are converted.
    template <class T>
    T request(const std::vector<std::string>& pathSegments, std::string_view method,
              const std::optional<std::string>& body, const QueryItems& query, const std::string& baseURL,
              const CloudLLMAuthorizationContext& auth, std::stop_token stop = {}) const {
        return decodeSnakeCaseReplyOr<T>(requestBody(pathSegments, method, body, query, baseURL, auth, stop),
                                         AppError::llm("云端追踪服务返回的数据无法读取，请稍后再试。"));
    }

    // GET "agent": the account's tracked topics with their latest runs.
    TrackingAgentSnapshot agentSnapshot(const std::string& baseURL, const CloudLLMAuthorizationContext& auth,
                                        std::stop_token stop = {}) const;

    // POST "topics/<topic>/workflow": binds the topic to a local workflow.
    TrackingOK bindTopic(const std::string& topicID, const std::string& workflowID,
                         const std::string& baseURL, const CloudLLMAuthorizationContext& auth,
                         std::stop_token stop = {}) const;

    // GET "library?topic_id=<topic>&after=<cursor>": one page of the topic's
    // library after the cursor (0 when none is stored). Undecodable entries
    // are skipped and counted in the page.
    TrackingLibraryPage libraryPage(const std::string& topicID, std::int64_t after,
                                    const std::string& baseURL, const CloudLLMAuthorizationContext& auth,
                                    std::stop_token stop = {}) const;

    // POST "topics": a new topic bound to the workflow; its id in the reply.
    TrackingCreated createTopic(const TrackingTopicConfiguration& topic, const std::string& workflowID,
                                const std::string& baseURL, const CloudLLMAuthorizationContext& auth,
                                std::stop_token stop = {}) const;

    // GET "topics/<topic>": the topic's editable configuration.
    TrackingTopicConfiguration topicConfiguration(const std::string& topicID, const std::string& baseURL,
                                                  const CloudLLMAuthorizationContext& auth,
                                                  std::stop_token stop = {}) const;

    // POST "topics/<topic>/edit".
    TrackingOK editTopic(const std::string& topicID, const TrackingTopicConfiguration& topic,
                         const std::string& baseURL, const CloudLLMAuthorizationContext& auth,
                         std::stop_token stop = {}) const;

    // POST "topics/<topic>/schedule": a new check interval.
    TrackingOK changeInterval(const std::string& topicID, std::int64_t intervalHours,
                              const std::string& baseURL, const CloudLLMAuthorizationContext& auth,
                              std::stop_token stop = {}) const;

    // POST "topics/<topic>/archive" with the body "{}".
    TrackingOK archiveTopic(const std::string& topicID, const std::string& baseURL,
                            const CloudLLMAuthorizationContext& auth, std::stop_token stop = {}) const;

    // POST "topics/<topic>/runs" with a new "request_key" (a fresh UUID per call).
    TrackingCreated startRun(const std::string& topicID, const std::string& baseURL,
                             const CloudLLMAuthorizationContext& auth, std::stop_token stop = {}) const;

    // POST "runs/<run>/resume" with a new "request_key".
    TrackingCreated resumeRun(const std::string& runID, const std::string& baseURL,
                              const CloudLLMAuthorizationContext& auth, std::stop_token stop = {}) const;

private:
    // The body of a 2xx reply; throws as the class describes.
    std::string requestBody(const std::vector<std::string>& pathSegments, std::string_view method,
                            const std::optional<std::string>& body, const QueryItems& query,
                            const std::string& baseURL, const CloudLLMAuthorizationContext& auth,
                            std::stop_token stop) const;

    std::shared_ptr<HttpClient> m_session;
    UUIDFunction m_makeUUID;
};

} // namespace vellicor
