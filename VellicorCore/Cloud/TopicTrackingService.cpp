/*
 * Turns each tracking operation into one HTTP exchange with the cloud service and hands back a
 * typed reply. The public methods differ in path segments, verb, body and query; all of them go
 * through request<T>, which calls requestBody for the raw text and then decodes it. requestBody
 * checks the path and address first, sends second and sorts the reply by status last, so a bad
 * path or address costs no network traffic. The members are set once in the constructor and only
 * read afterwards.
 */
#include "Cloud/TopicTrackingService.h"

#include "Cloud/CloudHTTP.h"
#include "Cloud/CloudServiceAddress.h"
#include "Platform/AppError.h"
#include "Platform/HttpClient.h"
#include "Platform/HttpRequest.h"
#include "Platform/Json.h"

namespace vellicor {
namespace {

using namespace std::chrono_literals;

// A library page holds full abstracts; a reply beyond this is not one.
constexpr std::uint64_t trackingReplyLimit = 32 * 1024 * 1024;

// The keys are spelled in snake case by hand because key conversion runs on replies only:
// "interval_hours" is written here, while a reply's "interval_hours" becomes "intervalHours"
// before decoding. createTopic and editTopic share these five keys, so a field added to the
// configuration reaches both requests from here.
Json trackingTopicBody(const TrackingTopicConfiguration& topic) {
    return {{"name", topic.name},
            {"question", topic.question},
            {"include", topic.include},
            {"exclude", topic.exclude},
            {"interval_hours", topic.intervalHours}};
}

} // namespace

// Shares ownership of the HTTP client, so it stays alive as long as this service does. Passing
// another makeUUID makes the request keys of startRun and resumeRun predictable.
TopicTrackingService::TopicTrackingService(std::shared_ptr<HttpClient> session, UUIDFunction makeUUID)
    : m_session(std::move(session))
    , m_makeUUID(std::move(makeUUID)) {}

std::string TopicTrackingService::requestBody(const std::vector<std::string>& pathSegments,
                                              std::string_view method, const std::optional<std::string>& body,
                                              const QueryItems& query, const std::string& baseURL,
                                              const CloudLLMAuthorizationContext& auth,
                                              std::stop_token stop) const {
    // Two forms of the path are built side by side: the plain one is only checked, the encoded one
    // is sent. For {"topics", "a/b", "edit"} they are "topics/a/b/edit" and
    // "v1/tracking/topics/a%2Fb/edit".
    std::string path;
    std::string encodedPath = "v1/tracking/";
    for (std::size_t index = 0; index < pathSegments.size(); ++index) {
        if (index > 0) {
            path += '/';
            encodedPath += '/';
        }
        path += pathSegments[index];
        encodedPath += cloudPathSegment(pathSegments[index]);
    }
    // The check reads the plain text, before encoding could hide a character such as ":". It
    // covers the whole joined path, so an id like "a..b" is refused as well. Query values are not
    // part of it.
    if (path.find("..") != std::string::npos || path.find(':') != std::string::npos) {
        throw AppError::configuration("追踪路径无效。");
    }
    // An unusable base address gives the same message as a bad path, so a caller cannot tell the
    // two apart by text.
    const auto address = CloudServiceAddress::parse(baseURL);
    if (!address) {
        throw AppError::configuration("追踪路径无效。");
    }

    HttpRequest httpRequest;
    httpRequest.method = std::string(method);
    httpRequest.url = address->url(encodedPath, cloudQuery(query));
    httpRequest.connectTimeout = 30s;
    httpRequest.idleTimeout = 30s;
    // The limit applies to every request, not just library pages: 32 * 1024 * 1024 is 33,554,432
    // bytes.
    httpRequest.maximumBodySize = trackingReplyLimit;
    httpRequest.headers.set("Content-Type", "application/json");
    auth.applyTo(httpRequest.headers);
    // An absent body leaves the request without one, as the GET calls do; archiveTopic passes "{}"
    // and therefore does send two bytes.
    if (body) {
        httpRequest.body = HttpBytesBody{*body, "application/json"};
    }

    auto response = m_session->send(httpRequest, stop);
    // This must come before the success test: a status that is not an HTTP one would otherwise
    // fall through to the refusal message below and be reported as an answer from the service.
    if (!isHTTPStatus(response.statusCode)) {
        throw AppError::llm("云端未返回有效响应。");
    }
    if (response.isSuccess()) {
        // A member of a local is not moved implicitly on return, so without std::move a large
        // library page would be copied.
        return std::move(response.body);
    }
    // The text with the status is the fallback for a reply that carries no message of its own; a
    // bare 503 gives "云端追踪暂不可用（503）。".
    throw AppError::llm(cloudRefusalMessage(response.body, "云端追踪暂不可用（" +
                                                               std::to_string(response.statusCode) + "）。"));
}

TrackingAgentSnapshot TopicTrackingService::agentSnapshot(const std::string& baseURL,
                                                          const CloudLLMAuthorizationContext& auth,
                                                          std::stop_token stop) const {
    return request<TrackingAgentSnapshot>({"agent"}, "GET", std::nullopt, {}, baseURL, auth, stop);
}

TrackingOK TopicTrackingService::bindTopic(const std::string& topicID, const std::string& workflowID,
                                           const std::string& baseURL,
                                           const CloudLLMAuthorizationContext& auth,
                                           std::stop_token stop) const {
    // The double braces make an object with one key; a single pair of braces would make an array
    // of two strings.
    const Json body = {{"workflow_id", workflowID}};
    return request<TrackingOK>({"topics", topicID, "workflow"}, "POST", cloudRequestJSON(body), {}, baseURL,
                               auth, stop);
}

TrackingLibraryPage TopicTrackingService::libraryPage(const std::string& topicID, std::int64_t after,
                                                      const std::string& baseURL,
                                                      const CloudLLMAuthorizationContext& auth,
                                                      std::stop_token stop) const {
    // Query items are text pairs, so the cursor is turned into digits. It is sent even when it is
    // 0, as "after=0", and the first page needs no special case.
    return request<TrackingLibraryPage>({"library"}, "GET", std::nullopt,
                                        {{"topic_id", topicID}, {"after", std::to_string(after)}}, baseURL,
                                        auth, stop);
}

TrackingCreated TopicTrackingService::createTopic(const TrackingTopicConfiguration& topic,
                                                  const std::string& workflowID, const std::string& baseURL,
                                                  const CloudLLMAuthorizationContext& auth,
                                                  std::stop_token stop) const {
    // Starts from the five shared keys and adds the two that only a new topic sends. The seeds are
    // an explicit empty array, since a default Json value would go out as null.
    Json body = trackingTopicBody(topic);
    body["workflow_id"] = workflowID;
    body["seeds"] = Json::array();
    return request<TrackingCreated>({"topics"}, "POST", cloudRequestJSON(body), {}, baseURL, auth, stop);
}

TrackingTopicConfiguration TopicTrackingService::topicConfiguration(const std::string& topicID,
                                                                    const std::string& baseURL,
                                                                    const CloudLLMAuthorizationContext& auth,
                                                                    std::stop_token stop) const {
    // Decodes into the same type that editTopic takes, so a caller can read the configuration,
    // change fields and send the whole value back.
    return request<TrackingTopicConfiguration>({"topics", topicID}, "GET", std::nullopt, {}, baseURL, auth,
                                               stop);
}

TrackingOK TopicTrackingService::editTopic(const std::string& topicID,
                                           const TrackingTopicConfiguration& topic,
                                           const std::string& baseURL,
                                           const CloudLLMAuthorizationContext& auth,
                                           std::stop_token stop) const {
    // Sends all five configuration fields, changed or not, and no "workflow_id"; binding to a
    // workflow goes through bindTopic.
    return request<TrackingOK>({"topics", topicID, "edit"}, "POST",
                               cloudRequestJSON(trackingTopicBody(topic)), {}, baseURL, auth, stop);
}

TrackingOK TopicTrackingService::changeInterval(const std::string& topicID, std::int64_t intervalHours,
                                                const std::string& baseURL,
                                                const CloudLLMAuthorizationContext& auth,
                                                std::stop_token stop) const {
    // Carries the interval alone, so the caller needs no full configuration as it would for
    // editTopic.
    const Json body = {{"interval_hours", intervalHours}};
    return request<TrackingOK>({"topics", topicID, "schedule"}, "POST", cloudRequestJSON(body), {}, baseURL,
                               auth, stop);
}

TrackingOK TopicTrackingService::archiveTopic(const std::string& topicID, const std::string& baseURL,
                                              const CloudLLMAuthorizationContext& auth,
                                              std::stop_token stop) const {
    return request<TrackingOK>({"topics", topicID, "archive"}, "POST", std::string("{}"), {}, baseURL, auth,
                               stop);
}

TrackingCreated TopicTrackingService::startRun(const std::string& topicID, const std::string& baseURL,
                                               const CloudLLMAuthorizationContext& auth,
                                               std::stop_token stop) const {
    // The key is made once per call and nothing here resends a request, so each key belongs to one
    // send. A caller that repeats the call sends a different key.
    const Json body = {{"request_key", m_makeUUID()}};
    return request<TrackingCreated>({"topics", topicID, "runs"}, "POST", cloudRequestJSON(body), {}, baseURL,
                                    auth, stop);
}

TrackingCreated TopicTrackingService::resumeRun(const std::string& runID, const std::string& baseURL,
                                                const CloudLLMAuthorizationContext& auth,
                                                std::stop_token stop) const {
    // Addressed by run id, not topic id: run "r9" goes to "runs/r9/resume", whereas startRun for
    // topic "t1" goes to "topics/t1/runs".
    const Json body = {{"request_key", m_makeUUID()}};
    return request<TrackingCreated>({"runs", runID, "resume"}, "POST", cloudRequestJSON(body), {}, baseURL,
                                    auth, stop);
}

} // namespace vellicor
