/*
 * Checks TopicTrackingService endpoint by endpoint: the method, target, body and headers it sends,
 * the paths it refuses to send, and how it reports refusals and unreadable replies. Calls go
 * through the fake cloud, so a test first registers an answer under the decoded path and
 * afterwards reads the recorded request. Served answers remain for repeated calls, while scripted
 * ones are used once. A counter stands in for the maker of request keys, which makes the keys in
 * the bodies predictable.
 */
#include "Cloud/TopicTrackingService.h"

#include "Platform/AppError.h"
#include "Platform/HttpClient.h"
#include "Platform/Json.h"

#include "FakeCloudService.h"
#include "Support/ThrownError.h"

#include <gtest/gtest.h>

#include <functional>

namespace vellicor {
namespace {

using test::CloudAnswer;

const CloudLLMAuthorizationContext trackingAuth{"grant-1", "device-1", "0.1.0"};

class TopicTrackingServiceTest : public ::testing::Test {
protected:
    test::FakeCloudService m_cloud;
    // Declared before m_service because the key maker passed to it counts up this member.
    int m_keys = 0;
    TopicTrackingService m_service{m_cloud.httpClient(),
                                   [this] { return "KEY-" + std::to_string(++m_keys); }};
    const std::string m_base = test::FakeCloudService::baseURL;
};

TEST_F(TopicTrackingServiceTest, EndpointsSendTheirMethodPathQueryAndBody) {
    // The first half of the test sets up one answer per endpoint, each just complete enough to
    // decode; the table then makes the calls.
    m_cloud.serve("GET", "/v1/tracking/agent", {200, R"({"account_id":"acct","topics":[]})"});
    m_cloud.serve(
        "GET", "/v1/tracking/library",
        {200,
         R"({"account_id":"a","topic_id":"T1","workflow_id":"w","entries":[],"next_cursor":0,"has_more":false})"});
    const std::string configuration =
        R"({"name":"n","question":"q","include":"i","exclude":"e","interval_hours":12})";
    m_cloud.serve("GET", "/v1/tracking/topics/T1", {200, configuration});
    for (const char* path : {"/v1/tracking/topics/T1/workflow", "/v1/tracking/topics/T1/edit",
                             "/v1/tracking/topics/T1/schedule", "/v1/tracking/topics/T1/archive"}) {
        m_cloud.serve("POST", path, {200, R"({"ok":true})"});
    }
    for (const char* path :
         {"/v1/tracking/topics", "/v1/tracking/topics/T1/runs", "/v1/tracking/runs/R1/resume"}) {
        m_cloud.serve("POST", path, {201, R"({"id":"new-1"})"});
    }
    const TrackingTopicConfiguration topic{"城市热岛", "问题？", "heat", "cold", 12};

    // The rows run in order and share the key counter: start takes KEY-1 and resume KEY-2, so a
    // new row that uses a key shifts those after it. The large cursor is 2^53 + 1, which a double
    // cannot hold; passing through one would turn the final 3 into a 2.
    const struct {
        const char* name;
        std::function<void()> call;
        const char* method;
        const char* target;
        // Absent for GET rows, which is different from the empty object that archive sends.
        std::optional<Json> body;
    } cases[] = {
        {"agent", [&] { EXPECT_EQ(m_service.agentSnapshot(m_base, trackingAuth).accountId, "acct"); }, "GET",
         "/v1/tracking/agent", std::nullopt},
        {"bind", [&] { (void)m_service.bindTopic("T1", "wf-1", m_base, trackingAuth); }, "POST",
         "/v1/tracking/topics/T1/workflow", Json{{"workflow_id", "wf-1"}}},
        {"library without a stored cursor",
         [&] { (void)m_service.libraryPage("T1", 0, m_base, trackingAuth); }, "GET",
         "/v1/tracking/library?topic_id=T1&after=0", std::nullopt},
        {"library after a cursor",
         [&] { (void)m_service.libraryPage("T1", 9007199254740993, m_base, trackingAuth); }, "GET",
         "/v1/tracking/library?topic_id=T1&after=9007199254740993", std::nullopt},
        {"create", [&] { EXPECT_EQ(m_service.createTopic(topic, "wf-1", m_base, trackingAuth).id, "new-1"); },
         "POST", "/v1/tracking/topics",
         Json{{"name", "城市热岛"},
              {"question", "问题？"},
              {"include", "heat"},
              {"exclude", "cold"},
              {"interval_hours", 12},
              {"workflow_id", "wf-1"},
              {"seeds", Json::array()}}},
        {"configuration",
         [&] { EXPECT_EQ(m_service.topicConfiguration("T1", m_base, trackingAuth).intervalHours, 12); },
         "GET", "/v1/tracking/topics/T1", std::nullopt},
        {"edit", [&] { (void)m_service.editTopic("T1", topic, m_base, trackingAuth); }, "POST",
         "/v1/tracking/topics/T1/edit",
         Json{{"name", "城市热岛"},
              {"question", "问题？"},
              {"include", "heat"},
              {"exclude", "cold"},
              {"interval_hours", 12}}},
        {"schedule", [&] { (void)m_service.changeInterval("T1", 48, m_base, trackingAuth); }, "POST",
         "/v1/tracking/topics/T1/schedule", Json{{"interval_hours", 48}}},
        {"archive", [&] { (void)m_service.archiveTopic("T1", m_base, trackingAuth); }, "POST",
         "/v1/tracking/topics/T1/archive", Json::object()},
        {"start", [&] { (void)m_service.startRun("T1", m_base, trackingAuth); }, "POST",
         "/v1/tracking/topics/T1/runs", Json{{"request_key", "KEY-1"}}},
        {"resume", [&] { (void)m_service.resumeRun("R1", m_base, trackingAuth); }, "POST",
         "/v1/tracking/runs/R1/resume", Json{{"request_key", "KEY-2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = m_cloud.requests().size();
        c.call();
        const auto requests = m_cloud.requests();
        // Exactly one request per call; this also makes sure that back() below is the request of
        // this row and not an earlier one.
        ASSERT_EQ(requests.size(), before + 1);
        const auto& request = requests.back();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.target, c.target);
        // For rows without an expected body both sides are nullopt, and the body that was sent is
        // not examined.
        EXPECT_EQ(c.body ? parseJSON(request.body) : std::nullopt, c.body);
        EXPECT_EQ(request.headers.find("Content-Type")->second, "application/json");
        EXPECT_EQ(request.headers.find("Authorization")->second, "Bearer grant-1");
        EXPECT_EQ(request.headers.find("X-Mosswick-Device-ID")->second, "device-1");
        EXPECT_EQ(request.headers.find("X-Mosswick-App-Version")->second, "0.1.0");
    }
}

TEST_F(TopicTrackingServiceTest, ServerIdsStayOneSegment) {
    // Registered in decoded form, since the fake looks answers up by the decoded path.
    m_cloud.serve("GET", "/v1/tracking/topics/a b?c/d",
                  {200, R"({"name":"n","question":"q","include":"","exclude":"","interval_hours":1})"});
    (void)m_service.topicConfiguration("a b?c/d", m_base, trackingAuth);
    const auto request = m_cloud.requests().back();
    // The space becomes %20, the question mark %3F and the slash %2F, so the identifier remains a
    // single path segment.
    EXPECT_EQ(request.target, "/v1/tracking/topics/a%20b%3Fc%2Fd");
    // An unescaped question mark would have moved "c/d" into the query.
    EXPECT_TRUE(request.query.empty());
}

// Two dots in a row or a colon anywhere in a segment are enough: "a..b" is refused just like "..",
// although it is no parent reference.
TEST_F(TopicTrackingServiceTest, PathsWithDotDotOrColonAreRefusedBeforeSending) {
    const auto refused = AppError::configuration("追踪路径无效。");
    EXPECT_EQ(test::thrownAppError([&] { (void)m_service.topicConfiguration("..", m_base, trackingAuth); }),
              refused);
    EXPECT_EQ(test::thrownAppError([&] { (void)m_service.archiveTopic("a..b", m_base, trackingAuth); }),
              refused);
    EXPECT_EQ(test::thrownAppError([&] { (void)m_service.resumeRun("urn:run:1", m_base, trackingAuth); }),
              refused);
    // The check also covers segments handed straight to the generic request, not just those from
    // the named endpoints.
    EXPECT_EQ(test::thrownAppError([&] {
                  (void)m_service.request<TrackingOK>({"topics", "x:y"}, "GET", std::nullopt, {}, m_base,
                                                      trackingAuth);
              }),
              refused);
    // An unusable base address is refused the same way.
    EXPECT_EQ(test::thrownAppError([&] { (void)m_service.agentSnapshot("http://cloud.test", trackingAuth); }),
              refused);
    // Covers all the calls above: none of them got as far as the server.
    EXPECT_TRUE(m_cloud.requests().empty());
}

// The slash at the end of the base address must not be doubled, and an empty query must not leave
// a question mark at the end of the target.
TEST_F(TopicTrackingServiceTest, BaseAddressPathAndEmptyQuery) {
    m_cloud.serve("GET", "/prefix/v1/tracking/agent", {200, R"({"account_id":"acct","topics":[]})"});
    (void)m_service.agentSnapshot("https://cloud.test/prefix/", trackingAuth);
    EXPECT_EQ(m_cloud.requests().back().target, "/prefix/v1/tracking/agent");
}

// A text "detail" is taken first, even when it is empty, then a text "message", and otherwise a
// general message with the status. Unlike the pool service, this one does not look inside a detail
// list and gives 404 no message of its own, so {} with 404 ends in （404）.
TEST_F(TopicTrackingServiceTest, RefusalMessages) {
    const struct {
        const char* name;
        CloudAnswer answer;
        std::string message;
    } cases[] = {
        {"detail text", {400, R"({"detail":"主题不存在。"})"}, "主题不存在。"},
        {"message text", {409, R"({"message":"检查正在进行。"})"}, "检查正在进行。"},
        {"detail list without message", {422, R"({"detail":[{"msg":"bad"}]})"}, "云端追踪暂不可用（422）。"},
        {"empty detail wins", {500, R"({"detail":"","message":"m"})"}, ""},
        {"empty body", {503, ""}, "云端追踪暂不可用（503）。"},
        {"not JSON", {502, "Bad Gateway", "text/plain"}, "云端追踪暂不可用（502）。"},
        {"401 is like any other", {401, R"({"detail":"未授权。"})"}, "未授权。"},
        {"404 is like any other", {404, "{}"}, "云端追踪暂不可用（404）。"},
        {"invalid UTF-8", {500, "{\"detail\":\"\xc3\"}"}, "云端追踪暂不可用（500）。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Scripted instead of served, so that the answer of one case cannot leak into the next.
        m_cloud.script("GET", "/v1/tracking/agent", c.answer);
        EXPECT_EQ(test::thrownAppError([&] { (void)m_service.agentSnapshot(m_base, trackingAuth); }),
                  AppError::llm(c.message));
    }
}

TEST_F(TopicTrackingServiceTest, SuccessfulRepliesThatDoNotDecode) {
    // 10,000 nested arrays in 20,000 bytes: well-formed brackets, but the depth must end in an
    // ordinary error and not exhaust the stack.
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    // No content, a topic without its required fields, cut-off JSON, invalid UTF-8, extreme
    // nesting and a bare null all lead to the same message.
    const CloudAnswer answers[] = {
        {204, "", "text/plain"},
        {200, R"({"account_id":"a","topics":[{"id":"t"}]})"},
        {200, R"({"account_id":"a","topics":)"},
        {200, "{\"account_id\":\"\xff\",\"topics\":[]}"},
        {200, deep},
        {200, "null"},
    };
    for (const auto& answer : answers) {
        // Cut to 40 characters because the nested body would flood the trace.
        SCOPED_TRACE(answer.body.substr(0, 40));
        m_cloud.script("GET", "/v1/tracking/agent", answer);
        const auto unreadable = AppError::llm("云端追踪服务返回的数据无法读取，请稍后再试。");
        EXPECT_EQ(test::thrownAppError([&] { (void)m_service.agentSnapshot(m_base, trackingAuth); }),
                  unreadable);
        // Queued a second time under the other path, since each script entry serves a single
        // request. This call expects a different reply type, and none of the answers fits that one
        // either.
        m_cloud.script("POST", "/v1/tracking/topics/T/archive", answer);
        EXPECT_EQ(test::thrownAppError([&] { (void)m_service.archiveTopic("T", m_base, trackingAuth); }),
                  unreadable);
    }
}

// One bad entry must not cost the reader the whole page. The first entry has only an "id" and is
// dropped, the second is complete.
TEST_F(TopicTrackingServiceTest, ALibraryPageWithABadEntryStillArrives) {
    m_cloud.serve(
        "GET", "/v1/tracking/library",
        {200, R"({"account_id":"a","topic_id":"T1","workflow_id":"w","next_cursor":5,"has_more":true,
                            "entries":[{"id":"broken"},
                                       {"id":5,"run_id":"r","paper":{"id":"W5","title":"t","url":"u","abstract":"",
                                        "abstract_source":"none","authors":[],"venue":"v"},
                                        "judgment":{"category":"useful","reason":"r","evidence":[],"limitation":""}}]})"});
    const auto page = m_service.libraryPage("T1", 4, m_base, trackingAuth);
    // Stops the test here if the count is wrong, because the next line indexes the first entry.
    ASSERT_EQ(page.entries.size(), 1u);
    EXPECT_EQ(page.entries[0].paper.id, "W5");
    // Two entries came and one decoded, so one is reported as skipped.
    EXPECT_EQ(page.skippedEntryCount, 1);
    EXPECT_TRUE(page.hasMore);
    // Taken from the page itself and not from the entries, so the next page starts after the
    // skipped entry as well.
    EXPECT_EQ(page.nextCursor, 5);
}

} // namespace
} // namespace vellicor
