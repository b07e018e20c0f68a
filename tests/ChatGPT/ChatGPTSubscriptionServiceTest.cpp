/*
 * Drives the subscription client against a TLS server on loopback and checks how replies become
 * answers or failures. A test sets status, body and chunk size with answer(), then calls the
 * service, whose client maps api.test to the local port. outcomeOf() turns the result or the
 * exception into one line of text, so that tables can compare successes and failures alike. The
 * server's handlers run on other threads and share the reply settings with the test under one
 * mutex. Token and endpoint checks need no server and stand in tests of their own.
 */
#include "ChatGPT/ChatGPTSubscriptionService.h"

#include "Domain/LLMProfile.h"
#include "Domain/LLMRequestFailure.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Support/Fixtures.h"
#include "Support/LoopbackServer.h"
#include "Support/TestCertificateAuthority.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace vellicor {
namespace {

// This is the bare message, to which the quota cases add the kind and retry parts themselves. The
// three constants after it are whole outcome lines as failureText() writes them.
constexpr const char* quotaMessage = "ChatGPT 订阅额度已用尽或暂不可用，请在 ChatGPT 中管理用量。";
constexpr const char* interrupted = "failure:invalid_response:retryable:订阅模型响应在完成前中断，请重试。";
constexpr const char* unfinished = "failure:invalid_response:final:订阅模型未完成响应，请重试。";
constexpr const char* unparsable = "failure:invalid_response:final:订阅模型返回了无法解析的流事件。";

// Joins kind, retry flag and message with colons, so a table entry checks all three at once. A 429
// reply, for example, gives "failure:rate_limited:retryable:" followed by its message.
std::string failureText(const LLMRequestFailure& failure) {
    return "failure:" + std::string(enumText(failure.errorKind)) +
           (failure.retryable ? ":retryable:" : ":final:") + failure.message;
}

// One line that sums up how a call ended, for tables of cases.
template <class Call>
std::string outcomeOf(const Call& call) {
    // An exception that matches none of the handlers passes through to the calling test.
    try {
        return call();
    } catch (const LLMRequestFailure& failure) {
        return failureText(failure);
    } catch (const AppError& error) {
        return "error:" + error.message();
    } catch (const JSONDecodeError&) {
        // No table expects this text, so a decoding error that gets out of the service shows up as
        // a mismatch in its case.
        return "json";
    }
}

// Builds one server-sent event. dump() without an indent writes a single line, so one data field
// is enough, and the blank line at the end is what completes the event.
std::string event(const Json& payload) {
    return "data: " + payload.dump() + "\n\n";
}

// Makes a piece of answer text, which the service collects and falls back on when the completed
// response has no text of its own.
std::string delta(const std::string& text) {
    return event({{"type", "response.output_text.delta"}, {"delta", text}});
}

Json completedResponse(const Json& output) {
    return {{"status", "completed"}, {"output", output}};
}

// Returns a list with a single message holding a single text part. The outer array is needed
// because "output" must be a list; one case takes element 0 out to mix it with a number.
Json messageOutput(const std::string& text) {
    return Json::array(
        {{{"type", "message"}, {"content", Json::array({{{"type", "output_text"}, {"text", text}}})}}});
}

std::string completed(const std::string& text) {
    return event({{"type", "response.completed"}, {"response", completedResponse(messageOutput(text))}});
}

// Puts a carriage return before every line feed, so "a\n\n" becomes "a\r\n\r\n". The input should
// have bare line feeds, since an existing "\r\n" would get a second carriage return.
std::string withCRLF(const std::string& text) {
    std::string result;
    for (const char c : text) {
        if (c == '\n') {
            result += '\r';
        }
        result += c;
    }
    return result;
}

// The subscription API on loopback TLS, reached as "https://api.test/v1".
// The model list answers what the test sets; the responses endpoint
// streams the body the test sets in chunks of the given size, and can
// stop after the first chunk until the test lets it go.
class ChatGPTSubscriptionServiceTest : public ::testing::Test {
protected:
    // Both handlers are registered before the server starts, and the service is made after it,
    // when the port is known. The handlers take the mutex because they run on server threads while
    // the test may be changing the reply.
    ChatGPTSubscriptionServiceTest() {
        m_server.server().Get("/v1/models", [this](const httplib::Request&, httplib::Response& response) {
            const std::lock_guard lock(m_mutex);
            response.status = m_status;
            response.set_content(m_body, "application/json");
        });
        m_server.server().Post("/v1/responses", [this](const httplib::Request&, httplib::Response& response) {
            const std::lock_guard lock(m_mutex);
            response.status = m_status;
            // The target has no handler here. It gives a client that follows redirects somewhere
            // to go, which would add to the number of recorded requests.
            if (m_status == 302) {
                response.set_header("Location", "https://api.test/v1/elsewhere");
            }
            if (m_status != 200) {
                response.set_content(m_body, "text/event-stream");
                return;
            }
            // The stream is produced after this handler has returned and given up its lock, so it
            // works on copies. A later answer() then can't change a reply that is already under
            // way.
            const std::string body = m_body;
            const std::size_t chunk = m_chunk;
            response.set_chunked_content_provider(
                "text/event-stream", [this, body, chunk](std::size_t offset, httplib::DataSink& sink) {
                    // The offset is the number of bytes sent so far. A body of 10 bytes with chunk
                    // 7 is sent as 7 bytes at offset 0 and 3 at offset 7; the call at offset 10
                    // ends the stream. An empty body ends at once.
                    if (offset >= body.size()) {
                        sink.done();
                        return true;
                    }
                    // A failed write means that the client has closed the connection, as it may do
                    // after the completed event; returning false ends the response.
                    if (!sink.write(body.data() + offset, std::min(chunk, body.size() - offset))) {
                        return false;
                    }
                    // Locked only after the write, so a slow client doesn't keep the test from the
                    // mutex.
                    std::unique_lock lock(m_mutex);
                    if (!m_holdAfterFirstChunk) {
                        return true;
                    }
                    // Tells the test that the first chunk is out, then blocks this server thread.
                    // After the release it returns false rather than going on, so the rest of the
                    // body is never sent.
                    m_firstChunkSent = true;
                    m_changed.notify_all();
                    m_changed.wait(lock, [this] { return m_released; });
                    return false;
                });
        });
        m_server.start();
        m_subscription.emplace(makeTestHttpClient(&m_authority, {m_server.mappingFor("api.test")}),
                               "https://api.test/v1");
    }

    ~ChatGPTSubscriptionServiceTest() override {
        {
            // Nothing else sets this flag, so a held stream waits until the fixture is torn down.
            // Setting it under the mutex keeps the waiting thread from missing the change between
            // its check and its sleep.
            const std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }

    const ChatGPTSubscriptionService& service() const { return *m_subscription; }

    // Replaces status, body and chunk size together, so a handler can't see a mix of old and new.
    // The default of 7 bytes cuts through lines, JSON tokens and multi-byte characters, which
    // makes the service put them together again.
    void answer(int status, std::string body, std::size_t chunk = 7) {
        const std::lock_guard lock(m_mutex);
        m_status = status;
        m_body = std::move(body);
        m_chunk = chunk;
    }

    static LLMProfile profile(std::string model = "gpt-5") {
        LLMProfile profile;
        profile.provider = LLMProvider::chatGPTSubscription();
        profile.model = std::move(model);
        return profile;
    }

    // The default argument needs the class name: inside the parameter list, plain "profile"
    // already means the parameter and not the static function.
    LLMTextResponse ask(const LLMProfile& profile = ChatGPTSubscriptionServiceTest::profile(),
                        std::vector<std::string> images = {}, std::stop_token stop = {}) const {
        return service().request(profile, "tok", "instructions", "text", images, std::move(stop));
    }

    // The "text:" prefix keeps an answer apart from the "failure:" and "error:" lines, even if the
    // answer's text resembled one of them.
    std::string streamOutcome(const std::string& body, std::size_t chunk = 7) {
        answer(200, body, chunk);
        return outcomeOf([&] { return "text:" + ask().text; });
    }

    // Must be declared before the server, which is constructed from it.
    test::TestCertificateAuthority m_authority{{"api.test"}};
    test::LoopbackServer m_server{m_authority};
    // Made once the server listens: the client maps the host to its port.
    std::optional<ChatGPTSubscriptionService> m_subscription;

    // Also the mutex that m_changed waits with, so the reply settings and the hold flags share one
    // lock.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_status = 200;                 // guarded by m_mutex
    std::string m_body;                 // guarded by m_mutex
    std::size_t m_chunk = 7;            // guarded by m_mutex
    bool m_holdAfterFirstChunk = false; // guarded by m_mutex
    bool m_firstChunkSent = false;      // guarded by m_mutex
    bool m_released = false;            // guarded by m_mutex
};

TEST(ChatGPTAccessTokenCheckTest, AcceptsOnlyWhatLooksLikeAnAccessToken) {
    // The string constructor can repeat only a single char; this repeats pieces of several bytes.
    const auto repeated = [](const std::string& piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) {
            text += piece;
        }
        return text;
    };
    // Blanks are trimmed from both ends first, then blanks inside, Unicode ones included, are
    // refused. The limit is 16384 characters as a reader sees them, not bytes: 16384 times "e"
    // with a combining accent is 49152 bytes and still passes. The "sk-" prefix is looked for
    // after trimming and only in lower case, so "SK-abc" is accepted.
    const struct {
        const char* name;
        std::string token;
        std::optional<std::string> expected; // nothing: refused
    } cases[] = {
        {"plain", "eyJ.abc-_", "eyJ.abc-_"},
        {"surrounded by blanks and line breaks", " \n\teyJ.abc \r\n", "eyJ.abc"},
        {"a space inside", "eyJ abc", std::nullopt},
        {"a tab inside", "eyJ\tabc", std::nullopt},
        {"a line break inside", "eyJ\nabc", std::nullopt},
        {"a paragraph separator inside", "eyJ\u2029abc", std::nullopt},
        {"a next-line character inside", "eyJ\u0085abc", std::nullopt},
        {"empty", "", std::nullopt},
        {"blank", " \n ", std::nullopt},
        {"exactly the limit", std::string(16384, 'a'), std::string(16384, 'a')},
        {"one over the limit", std::string(16385, 'a'), std::nullopt},
        {"the limit counts characters", repeated("\u4E2D", 16384), repeated("\u4E2D", 16384)},
        {"one character over, in three-byte characters", repeated("\u4E2D", 16385), std::nullopt},
        {"a letter and its accent are one character", repeated("e\u0301", 16384), repeated("e\u0301", 16384)},
        {"one combined character over", repeated("e\u0301", 16385), std::nullopt},
        {"an API key", "sk-proj-abc", std::nullopt},
        {"an API key after blanks", "  sk-abc", std::nullopt},
        {"the prefix in capitals", "SK-abc", "SK-abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected) {
            EXPECT_EQ(ChatGPTSubscriptionService::validatedAccessToken(c.token), *c.expected);
            continue;
        }
        // Caught by hand because the whole error is compared, which EXPECT_THROW can't do; without
        // an exception the case fails as "accepted".
        try {
            (void)ChatGPTSubscriptionService::validatedAccessToken(c.token);
            ADD_FAILURE() << "accepted";
        } catch (const AppError& error) {
            EXPECT_EQ(error,
                      AppError::configuration("请输入 Sign in with ChatGPT 授权产生的 Access Token。"));
        }
    }
}

TEST(ChatGPTAccessTokenCheckTest, OnlyAnHttpsEndpointIsAccepted) {
    for (const char* endpoint : {"http://api.test/v1", "api.test/v1", "https:///v1", ""}) {
        SCOPED_TRACE(endpoint);
        // The endpoint is checked in the constructor, so a null client is enough here: plain http,
        // a missing scheme and a missing host are refused before anything could be sent.
        EXPECT_THROW(ChatGPTSubscriptionService(nullptr, endpoint), AppError);
    }
    // The default endpoint has to pass the constructor as well.
    EXPECT_NO_THROW(ChatGPTSubscriptionService(nullptr));
}

TEST_F(ChatGPTSubscriptionServiceTest, ModelListKeepsListedModelsInReplyOrder) {
    // Flattens the list to "id=name;" pairs, which makes order and duplicates visible. The blanks
    // around the token are there on purpose: the Authorization header checked at the end must
    // carry it trimmed.
    const auto describe = [this] {
        std::string text = "models:";
        for (const auto& model : service().models("  tok \n")) {
            EXPECT_EQ(model.capabilities, std::nullopt);
            EXPECT_EQ(model.parameters, std::nullopt);
            text += model.id + "=" + model.displayName + ";";
        }
        return text;
    };
    // Two failures are kept apart: a readable reply in which no model is left after filtering, and
    // a reply that can't be read as a model list.
    const std::string none = "failure:invalid_response:final:此账户暂未返回可用的订阅模型。";
    const std::string unreadable = "failure:invalid_response:final:订阅服务返回的模型列表无法解析。";
    // Visibility must be exactly "list", so "LIST" is dropped, as is an empty slug, while an empty
    // name and a repeated slug are kept. One malformed model makes the whole list unreadable, even
    // after a good one. The 100000 open brackets must end in the same failure and not exhaust the
    // stack.
    const struct {
        const char* name;
        std::string body;
        std::string expected;
    } cases[] = {
        {"listed, hidden, capitals, empty slug, empty name, duplicate",
         R"({"models":[{"slug":"gpt-5","display_name":"GPT-5","visibility":"list","extra":1},
                       {"slug":"hidden","display_name":"Hidden","visibility":"hide"},
                       {"slug":"loud","display_name":"Loud","visibility":"LIST"},
                       {"slug":"","display_name":"No slug","visibility":"list"},
                       {"slug":"mini","display_name":"","visibility":"list"},
                       {"slug":"gpt-5","display_name":"GPT-5 again","visibility":"list"}],"other":true})",
         "models:gpt-5=GPT-5;mini=;gpt-5=GPT-5 again;"},
        {"only other visibilities", R"({"models":[{"slug":"a","display_name":"A","visibility":"hide"}]})",
         none},
        {"no models", R"({"models":[]})", none},
        {"no models key", R"({"data":[]})", unreadable},
        {"a model without visibility", R"({"models":[{"slug":"a","display_name":"A"}]})", unreadable},
        {"a malformed model after a good one",
         R"({"models":[{"slug":"a","display_name":"A","visibility":"list"},{"slug":5,"display_name":"B","visibility":"list"}]})",
         unreadable},
        {"models not a list", R"({"models":{}})", unreadable},
        {"not JSON", "<html>", unreadable},
        {"truncated", R"({"models":[{"slug":"a")", unreadable},
        {"not UTF-8", "{\"models\":[{\"slug\":\"a\xFF\",\"display_name\":\"A\",\"visibility\":\"list\"}]}",
         unreadable},
        {"deeply nested", std::string(100000, '['), unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer(200, c.body);
        EXPECT_EQ(outcomeOf(describe), c.expected);
    }
    const auto requests = m_server.requests();
    // Stops the test here if nothing was recorded, because the lines below read element 0.
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/v1/models");
    EXPECT_EQ(requests[0].headers.find("Authorization")->second, "Bearer tok");
    EXPECT_EQ(requests[0].body, "");
}

TEST_F(ChatGPTSubscriptionServiceTest, RefusedRepliesAreClassifiedByStatus) {
    const std::string authentication =
        "failure:authentication:final:ChatGPT 授权已失效或未获订阅用量授权，请重新登录；使用手动 Token "
        "时请更新 Token。";
    // 401 and 403 ask for a new sign-in, 429 and the 5xx codes may be retried, and the remaining
    // codes are final.
    const struct {
        int status;
        std::string expected;
    } cases[] = {
        {401, authentication},
        {403, authentication},
        {404, "failure:server:final:订阅服务请求失败（404）。"},
        {400, "failure:server:final:订阅服务请求失败（400）。"},
        {429, "failure:rate_limited:retryable:订阅服务请求失败（429）。"},
        {500, "failure:server:retryable:订阅服务请求失败（500）。"},
        {503, "failure:server:retryable:订阅服务请求失败（503）。"},
        // Never followed: the token would go along.
        {302, "failure:server:final:订阅服务请求失败（302）。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // The body would be a complete, valid answer, so the status alone must cause the failure.
        answer(c.status, completed("ok"));
        std::optional<int> status;
        const auto outcome = outcomeOf([&]() -> std::string {
            // The inner handler checks the fields that the outcome line leaves out, then rethrows
            // so that outcomeOf() still builds the line. If nothing is thrown, status stays empty
            // and the comparison below fails.
            try {
                return "text:" + ask().text;
            } catch (const LLMRequestFailure& failure) {
                status = failure.statusCode;
                EXPECT_EQ(failure.providerName, "ChatGPT 订阅账户");
                EXPECT_EQ(failure.retryAfterSeconds, std::nullopt);
                EXPECT_EQ(failure.sanitizedExcerpt, std::nullopt);
                throw;
            }
        });
        EXPECT_EQ(outcome, c.expected);
        EXPECT_EQ(status, c.status);
        // The model list must classify a status just as the text request does.
        EXPECT_EQ(outcomeOf([&] { return "models:" + std::to_string(service().models("tok").size()); }),
                  c.expected);
    }
    // Each of the 8 cases sends one POST and one GET, which makes 16; a retry inside the service
    // would raise the count too.
    EXPECT_EQ(m_server.requests().size(), std::size(cases) * 2); // no redirect was followed
}

TEST_F(ChatGPTSubscriptionServiceTest, BlankModelOrMalformedTokenSendsNothing) {
    // The server would answer properly, so the failures below can come only from checks made
    // before sending.
    answer(200, completed("ok"));
    EXPECT_EQ(outcomeOf([&] { return ask(profile(" \n ")).text; }),
              "failure:invalid_response:final:请先获取并选择此订阅账户可用的模型。");
    // A bad token is an AppError, not an LLMRequestFailure, so these outcomes start with "error:"
    // while the blank model gives "failure:".
    for (const char* token : {"sk-abc", "a b", ""}) {
        SCOPED_TRACE(token);
        EXPECT_EQ(outcomeOf([&] { return service().request(profile(), token, "i", "t", {}).text; }),
                  "error:请输入 Sign in with ChatGPT 授权产生的 Access Token。");
        EXPECT_EQ(outcomeOf([&] { return std::to_string(service().models(token).size()); }),
                  "error:请输入 Sign in with ChatGPT 授权产生的 Access Token。");
    }
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(ChatGPTSubscriptionServiceTest, RequestCarriesModelInstructionsTextAndImagesInOrder) {
    answer(200, completed("ok"));
    // The model name keeps its leading space in both request and reply, although the blank check
    // looks past spaces; the token is trimmed.
    const auto reply = service().request(profile(" gpt-5"), " tok\n", "系统说明", "用户文本",
                                         {"data:image/png;base64,AAAA", "data:image/png;base64,BBBB"});
    EXPECT_EQ(reply.model, " gpt-5");
    const auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& sent = requests[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/v1/responses");
    EXPECT_EQ(sent.headers.find("Authorization")->second, "Bearer tok");
    EXPECT_EQ(sent.headers.find("Accept")->second, "text/event-stream");
    EXPECT_EQ(sent.headers.find("Content-Type")->second, "application/json");
    // Both sides are parsed before comparing, so key order and spacing don't matter. The order
    // inside "content" does: the text first, then the images as they were passed.
    EXPECT_EQ(parseJSON(sent.body).value(), parseJSON(R"({
        "model": " gpt-5",
        "instructions": "系统说明",
        "input": [{"role": "user", "content": [
            {"type": "input_text", "text": "用户文本"},
            {"type": "input_image", "image_url": "data:image/png;base64,AAAA"},
            {"type": "input_image", "image_url": "data:image/png;base64,BBBB"}]}],
        "store": false,
        "stream": true})")
                                                .value());

    (void)service().request(profile(), "tok", "i", "t", {});
    // Without images the content holds the text part alone.
    EXPECT_EQ(parseJSON(m_server.requests()[1].body).value()["input"][0]["content"],
              Json::array({{{"type", "input_text"}, {"text", "t"}}}));
}

TEST_F(ChatGPTSubscriptionServiceTest, RecordedStreamGivesTheAnswerWithItsUsage) {
    answer(200, test::readFixture("openai/responses_stream_text.sse"));
    const auto reply = ask(profile("gpt-4o"));
    // The provider name and the model come from this side of the connection, the text and the
    // usage from the stream, where 278 input and 9 output tokens add up to 287. A short answer is
    // also its own excerpt.
    EXPECT_EQ(reply,
              (LLMTextResponse{"ChatGPT 订阅账户", "gpt-4o", "The capital of France is Paris.", 200,
                               std::nullopt, LLMUsage{278, 9, 287}, "The capital of France is Paris."}));
}

TEST_F(ChatGPTSubscriptionServiceTest, UsageAndExcerptOfTheAnswer) {
    std::string longAnswer = "第一行\n";
    for (int i = 0; i < 300; ++i) {
        longAnswer += "字";
    }
    // The blanks added around the answer must be gone from the result, while the line feed inside
    // it stays.
    Json response = completedResponse(messageOutput("  " + longAnswer + "\n"));
    // Each count is read on its own: 1.5 is no whole number and "9" is text, so both are left
    // empty, while 12 is kept.
    response["usage"] = {{"input_tokens", 1.5}, {"output_tokens", "9"}, {"total_tokens", 12}};
    answer(200, event({{"type", "response.completed"}, {"response", response}}));
    const auto reply = ask();
    EXPECT_EQ(reply.text, longAnswer);
    EXPECT_EQ(reply.usage, (LLMUsage{std::nullopt, std::nullopt, 12}));
    // The excerpt is cut by characters, not bytes. The first line has 4 characters with its line
    // feed, and 236 more make 240; in bytes that is 10 + 236 * 3 = 718.
    EXPECT_EQ(reply.sanitizedExcerpt, longAnswer.substr(0, std::string("第一行\n").size() + 236 * 3));

    answer(200, completed("ok"));
    // With no usage in the response the whole value is empty, unlike above, where a usage exists
    // with two of its fields empty.
    EXPECT_EQ(ask().usage, std::nullopt);
}

TEST_F(ChatGPTSubscriptionServiceTest, EventStreamTable) {
    const std::string recorded = test::readFixture("openai/responses_stream_text.sse");
    const std::string answer = "text:The capital of France is Paris.";
    const std::string done = completed("The capital of France is Paris.");
    // Cuts out the bare JSON: the 6 bytes of "data: " in front and the 2 line feeds at the end
    // make the 8 that are subtracted.
    const std::string donePayload = done.substr(std::string("data: ").size(), done.size() - 8);
    const auto failed = [](const Json& payload) { return event(payload); };
    // A single response.completed event decides the result: its status must be "completed", the
    // text in its output comes before collected deltas, and the deltas count only if the output
    // has none. Reading stops there, so broken data after it does no harm. Events of unknown type
    // are skipped, but an event that isn't an object with a text "type" ends the request.
    const struct {
        const char* name;
        // An event takes effect only at its blank line, so a completed event cut short by one line
        // feed counts as an interruption. One space after "data:" is dropped: "data: [DONE]" is
        // the marker, but with two spaces the payload keeps one and fails as JSON. The marker is
        // skipped and doesn't complete an answer by itself.
        std::string body;
        // The two quota codes are recognised at the top of the event, in its "error" and in the
        // "error" of its response. They give a final rate-limit failure; other codes, or none,
        // give the unfinished message.
        std::string expected;
        // The two cases at the line limit use 65536, since 2,000,000 bytes in pieces of 7 would
        // take about 285,715 writes. The limit leaves out the line feed: a colon and 1,999,999
        // letters pass, one more letter fails.
        std::size_t chunk = 7;
    } cases[] = {
        {"recorded stream", recorded, answer},
        {"CRLF line ends", withCRLF(recorded), answer},
        {"data: without a space", "data:" + donePayload + "\n\n", answer},
        {"[DONE] after data: without a space is the marker", "data:[DONE]\n\n" + done, answer},
        {"[DONE] after one space is the marker", "data: [DONE]\n\n" + done, answer},
        {"a second space stays in the payload", "data:  [DONE]\n\n" + done, unparsable},
        {"data spread over lines, with other fields between",
         "event: response.completed\ndata: {\"type\":\"response.completed\",\n: a comment\nid: 7\nretry: 10\n"
         "data: \"response\":{\"status\":\"completed\",\"output\":[{\"content\":[{\"type\":\"output_text\","
         "\"text\":\"joined\"}]}]}}\n\n",
         "text:joined"},
        {"blank lines without data do nothing", "\n\r\n\n" + done, answer},
        {"last event without its blank line", done.substr(0, done.size() - 1), interrupted},
        {"last event without any line end", done.substr(0, done.size() - 2), interrupted},
        {"[DONE] then the end", delta("partial") + "data: [DONE]\n\n", interrupted},
        {"nothing at all", "", interrupted},
        {"empty data", "data:\n\n" + done, unparsable},
        {"a line of exactly 2,000,000 bytes", ":" + std::string(1'999'999, 'x') + "\n" + done, answer, 65536},
        {"a line of 2,000,001 bytes", ":" + std::string(2'000'000, 'x') + "\n" + done,
         "error:订阅流事件过大。", 65536},
        {"a line that is not UTF-8", "data: {\"type\":\"x\xFF\"}\n\n" + done, "error:订阅流编码无效。"},
        {"quota code at the top of an error event",
         failed({{"type", "error"}, {"code", "subscription_sharing_usage_limit_exceeded"}}),
         std::string("failure:rate_limited:final:") + quotaMessage},
        {"quota code in the event's error",
         failed({{"type", "error"}, {"error", {{"code", "subscription_sharing_usage_unavailable"}}}}),
         std::string("failure:rate_limited:final:") + quotaMessage},
        {"quota code in the failed response's error",
         failed(
             {{"type", "response.failed"},
              {"response",
               {{"status", "failed"}, {"error", {{"code", "subscription_sharing_usage_limit_exceeded"}}}}}}),
         std::string("failure:rate_limited:final:") + quotaMessage},
        {"a null error leaves the event's own code",
         failed(
             {{"type", "error"}, {"error", nullptr}, {"code", "subscription_sharing_usage_limit_exceeded"}}),
         std::string("failure:rate_limited:final:") + quotaMessage},
        {"another code",
         failed({{"type", "response.failed"}, {"response", {{"error", {{"code", "server_error"}}}}}}),
         unfinished},
        {"incomplete without a code",
         failed({{"type", "response.incomplete"}, {"response", {{"status", "incomplete"}}}}), unfinished},
        {"output text wins over deltas", delta("draft ") + delta("text") + completed("final text"),
         "text:final text"},
        {"deltas when the output has no text",
         delta("from ") + delta("deltas") +
             event({{"type", "response.completed"}, {"response", completedResponse(Json::array())}}),
         "text:from deltas"},
        {"an output that is not a list of objects counts as empty",
         delta("deltas") + event({{"type", "response.completed"},
                                  {"response", completedResponse(Json::array({1, messageOutput("x")[0]}))}}),
         "text:deltas"},
        {"status other than completed",
         event({{"type", "response.completed"},
                {"response", {{"status", "in_progress"}, {"output", messageOutput("x")}}}}),
         "failure:invalid_response:final:订阅模型未确认响应完成。"},
        {"no status", event({{"type", "response.completed"}, {"response", {{"output", messageOutput("x")}}}}),
         "failure:invalid_response:final:订阅模型未确认响应完成。"},
        {"blank answer", delta(" ") + completed(" \n "),
         "failure:invalid_response:final:订阅模型返回了空内容。"},
        {"a list as event", "data: [1]\n\n", unparsable},
        {"an event without a type", event({{"delta", "x"}}), unparsable},
        {"a type that is not text", event({{"type", 5}}), unparsable},
        {"a lone number", "data: 42\n\n", unparsable},
        {"truncated JSON", "data: {\"type\":\"response.comp\n\n", unparsable},
        {"deeply nested JSON", "data: " + std::string(100000, '[') + "\n\n", unparsable},
        {"the stream is not read past the completed event", done + "data: {broken\n\n", answer},
        {"unknown events are ignored",
         event({{"type", "response.created"}, {"response", {{"status", "x"}}}}) + done, answer},
    };
    // All cases use one fixture and one server; streamOutcome() sets the reply again before each
    // request.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(streamOutcome(c.body, c.chunk), c.expected);
    }
}

TEST_F(ChatGPTSubscriptionServiceTest, StoppingMidStreamEndsTheRequest) {
    {
        const std::lock_guard lock(m_mutex);
        // Has to be set before the request starts, or the stream could run to its end before the
        // stop.
        m_holdAfterFirstChunk = true;
    }
    // The delta event is 63 bytes long, so the first chunk of 64 holds all of it and one byte of
    // the next. The completed event can't have arrived when the stop comes.
    answer(200, delta("partial") + completed("never read"), 64);
    std::stop_source stop;
    // A plain bool is enough: the thread writes it, and the test reads it only after join(). It
    // and the stop source are declared before the thread so that they outlive it.
    bool cancelled = false;
    std::jthread caller([&] {
        try {
            (void)ask(profile(), {}, stop.get_token());
        } catch (const CancellationError&) {
            cancelled = true;
        }
    });
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers the case where the chunk went out before this wait began and the
        // notification has already passed.
        m_changed.wait(lock, [this] { return m_firstChunkSent; });
    }
    // The server still holds the connection open and sends nothing more, so the request can end
    // only through the stop token, not because the stream ran out.
    stop.request_stop();
    // Returns only once the request has ended; if the stop were ignored, the test would hang here.
    caller.join();
    EXPECT_TRUE(cancelled);
}

} // namespace
} // namespace vellicor
