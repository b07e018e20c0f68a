#include "ChatGPT/ChatGPTLoginBrowser.h"

#include "ChatGPT/ChatGPTOAuth.h"
#include "Platform/AppError.h"
#include "Platform/URLComponents.h"
#include "Support/FakeClock.h"
#include "Support/TCPTestClient.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {
namespace {

using namespace std::chrono_literals;
using test::TCPTestClient;

// The whole reply to any request that is not the callback.
std::string invalidCallbackReply() {
    const std::string page =
        "<!doctype html><meta charset=utf-8><title>Mosswick</title><p>Invalid login callback.</p>";
    return "HTTP/1.1 400 Bad Request\r\n"
           "Content-Type: text/html; charset=utf-8\r\n"
           "Content-Length: " +
           std::to_string(page.size()) +
           "\r\n"
           "Cache-Control: no-store\r\n"
           "Referrer-Policy: no-referrer\r\n"
           "Content-Security-Policy: default-src 'none'\r\n"
           "Connection: close\r\n"
           "\r\n" +
           page;
}

// What the user's browser was asked to open, and the clock and timers the
// browser waits on: the callback timer fires only when the test says so, and
// a wait for request heads' deadlines ends only when the test moves the
// clock on.
class BrowserTestWorld {
public:
    ChatGPTLoginBrowser::OpenURLFunction openURL(bool opens = true) {
        return [this, opens](const std::string& url) {
            const std::lock_guard lock(m_mutex);
            m_opened.push_back(url);
            m_changed.notify_all();
            return opens;
        };
    }

    ChatGPTLoginBrowser::SleepFunction sleep() {
        return [this](std::chrono::nanoseconds duration, std::stop_token stop) {
            std::unique_lock lock(m_mutex);
            if (duration != ChatGPTLoginBrowser::callbackTimeout) {
                m_headWaits.push_back(duration);
                m_changed.notify_all();
                const auto ticket = m_clockMoves;
                m_changed.wait(lock, stop, [&] { return m_clockMoves > ticket; });
                if (m_clockMoves == ticket) {
                    throw CancellationError();
                }
                return;
            }
            m_timeouts.push_back(duration);
            m_changed.notify_all();
            m_changed.wait(lock, stop, [&] { return m_fired; });
            if (!m_fired) {
                throw CancellationError();
            }
        };
    }

    NowFunction now() const { return m_clock.function(); }

    // Moves the clock on and ends the current wait for head deadlines, once
    // one has begun; returns when the browser waits again (or has ended).
    void moveClock(std::chrono::milliseconds by) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_headWaits.empty(); });
        const auto waits = m_headWaits.size();
        m_clock.advance(by);
        ++m_clockMoves;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_headWaits.size() > waits; });
    }

    std::vector<std::chrono::nanoseconds> headWaits() const {
        const std::lock_guard lock(m_mutex);
        return m_headWaits;
    }

    // The address opened for the `count`-th sign-in, once it was opened.
    std::string waitForOpenedURL(std::size_t count = 1) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_opened.size() >= count; });
        return m_opened[count - 1];
    }

    void fireTimeout() {
        const std::lock_guard lock(m_mutex);
        m_fired = true;
        m_changed.notify_all();
    }

    // The callback timers begun so far, once the first has begun.
    std::vector<std::chrono::nanoseconds> timeouts() const {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_timeouts.empty(); });
        return m_timeouts;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable_any m_changed;
    std::vector<std::string> m_opened;                 // guarded by m_mutex
    std::vector<std::chrono::nanoseconds> m_timeouts;  // guarded by m_mutex
    std::vector<std::chrono::nanoseconds> m_headWaits; // guarded by m_mutex
    int m_clockMoves = 0;                              // guarded by m_mutex
    bool m_fired = false;                              // guarded by m_mutex
    test::FakeClock m_clock;
};

// The port and state a browser would take from the opened address.
struct OpenedSignIn {
    int port = 0;
    std::string state;
    std::string redirectURI;
};

OpenedSignIn openedSignIn(const std::string& url) {
    OpenedSignIn opened;
    const auto items = URLComponents::parse(url).value().queryItems().value();
    for (const auto& item : items) {
        if (item.name == "state") {
            opened.state = item.value.value_or("");
        } else if (item.name == "redirect_uri") {
            opened.redirectURI = item.value.value_or("");
            opened.port = URLComponents::parse(opened.redirectURI)->port.value_or(0);
        }
    }
    return opened;
}

std::string getRequest(const std::string& target, const std::string& method = "GET") {
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html\r\n\r\n";
}

// One request on its own connection; everything the listener answered.
std::string answerTo(int port, const std::string& request) {
    TCPTestClient client(port);
    client.send(request);
    return client.readAll();
}

class ChatGPTLoginBrowserTest : public ::testing::Test {
protected:
    // Starts a sign-in on its own thread and waits until the browser was sent off.
    OpenedSignIn start(std::optional<std::string> clientID = std::nullopt) {
        m_result = std::async(std::launch::async, [this, clientID] {
            return m_browser.authorize(clientID, "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e",
                                       m_stop.get_token());
        });
        return openedSignIn(m_world.waitForOpenedURL(++m_started));
    }

    std::string callbackTarget(const OpenedSignIn& opened,
                               const std::string& more = "&code=c1&client_id=app_1") {
        return "/auth/callback?state=" + opened.state + more;
    }

    std::string failureOf(std::future<ChatGPTLoginResult>& result) {
        try {
            (void)result.get();
        } catch (const AppError& error) {
            return error.message();
        } catch (const CancellationError&) {
            return "cancelled";
        }
        return "(succeeded)";
    }

    BrowserTestWorld m_world;
    std::stop_source m_stop;
    ChatGPTLoginBrowser m_browser{m_world.openURL(), {}, m_world.sleep(), m_world.now()};
    std::future<ChatGPTLoginResult> m_result;
    std::size_t m_started = 0;
};

TEST_F(ChatGPTLoginBrowserTest, CallbackEndsTheSignInWithTheAttemptAndTheAddress) {
    const OpenedSignIn opened = start();
    ASSERT_GT(opened.port, 0);
    EXPECT_EQ(opened.redirectURI, "http://127.0.0.1:" + std::to_string(opened.port) + "/auth/callback");
    EXPECT_EQ(m_world.timeouts(), (std::vector<std::chrono::nanoseconds>{180s}));

    const std::string page = "<!doctype html><meta charset=utf-8><title>Mosswick</title>"
                             "<p>授权已收到，请返回 Mosswick 查看登录结果。</p>";
    EXPECT_EQ(answerTo(opened.port, getRequest(callbackTarget(opened))),
              "HTTP/1.1 200 OK\r\n"
              "Content-Type: text/html; charset=utf-8\r\n"
              "Content-Length: " +
                  std::to_string(page.size()) +
                  "\r\n"
                  "Cache-Control: no-store\r\n"
                  "Referrer-Policy: no-referrer\r\n"
                  "Content-Security-Policy: default-src 'none'\r\n"
                  "Connection: close\r\n"
                  "\r\n" +
                  page);

    const ChatGPTLoginResult result = m_result.get();
    EXPECT_EQ(result.callbackURL, "http://127.0.0.1:" + std::to_string(opened.port) + callbackTarget(opened));
    EXPECT_EQ(result.attempt.clientID, "dynamic_agent_client");
    EXPECT_EQ(result.attempt.hostID, "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(result.attempt.redirectURI, opened.redirectURI);
    EXPECT_EQ(result.attempt.state, opened.state);
    EXPECT_EQ(result.attempt.callback(result.callbackURL), (ChatGPTCallbackGrant{"c1", "app_1"}));

    // The sign-in is over: a late browser is refused or closed at once.
    EXPECT_EQ(TCPTestClient::answerIfAccepted(opened.port, getRequest(callbackTarget(opened))), "");
}

TEST_F(ChatGPTLoginBrowserTest, OtherRequestsGetBadRequestAndTheSignInWaits) {
    const OpenedSignIn opened = start();
    const struct {
        const char* name;
        std::string request;
    } refused[] = {
        {"site icon", getRequest("/favicon.ico")},
        {"POST to the callback", getRequest(callbackTarget(opened), "POST")},
        {"callback without a query", getRequest("/auth/callback")},
        {"wrong state", getRequest("/auth/callback?state=forged&code=c1")},
        {"state only later", getRequest("/auth/callback?state=forged&state=" + opened.state)},
        {"method in lower case", getRequest(callbackTarget(opened), "get")},
        {"no protocol", "GET " + callbackTarget(opened) + "\r\n\r\n"},
        {"extra part", "GET " + callbackTarget(opened) + " HTTP/1.1 x\r\n\r\n"},
        {"a path below the callback", getRequest("/auth/callback/x?state=" + opened.state)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(answerTo(opened.port, c.request), invalidCallbackReply());
    }
    // A head that is not UTF-8 is answered too, even when the browser has
    // nothing more to send, and never left hanging.
    for (const std::string& head : {std::string("GET /auth/callback?state=\xFF HTTP/1.1\r\n\r\n"),
                                    "GET " + callbackTarget(opened) + " HTTP/1.1\r\nX: \xC3\x28\r\n\r\n"}) {
        SCOPED_TRACE(head);
        TCPTestClient client(opened.port);
        client.send(head);
        client.finishSending();
        EXPECT_EQ(client.readAll(), invalidCallbackReply());
    }
    EXPECT_EQ(m_result.wait_for(0s), std::future_status::timeout);

    // Runs of spaces separate like one; the head may come in pieces.
    TCPTestClient client(opened.port);
    client.send("GET  " + callbackTarget(opened));
    client.send(" HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    client.send("\r\n");
    EXPECT_NE(client.readAll().find("HTTP/1.1 200 OK\r\n"), std::string::npos);
    EXPECT_EQ(m_result.get().attempt.state, opened.state);
}

TEST_F(ChatGPTLoginBrowserTest, RefusedSignInGetsAPageSayingSoAndStillEndsWithTheCallback) {
    const OpenedSignIn opened = start();
    const std::string reply =
        answerTo(opened.port, getRequest(callbackTarget(opened, "&error=access_denied&error_description=x")));
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_NE(reply.find("<p>ChatGPT 登录未完成，请返回 Mosswick 重试。</p>"), std::string::npos);
    EXPECT_EQ(reply.find("授权已收到"), std::string::npos);

    const ChatGPTLoginResult result = m_result.get();
    try {
        (void)result.attempt.callback(result.callbackURL);
        ADD_FAILURE() << "the refusal was not reported";
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), "ChatGPT 登录未完成或授权被拒绝，请重试并允许使用订阅额度。");
    }
}

TEST_F(ChatGPTLoginBrowserTest, OversizedRequestIsClosedWithoutAReply) {
    const OpenedSignIn opened = start();
    // The head ends only past 16384 bytes: closed, even though that read completes it.
    const std::string request =
        "GET " + callbackTarget(opened) + " HTTP/1.1\r\nX-Padding: " + std::string(16384, 'a') + "\r\n\r\n";
    EXPECT_EQ(answerTo(opened.port, request), "");
    // So is a connection that ends before its head is complete.
    TCPTestClient early(opened.port);
    early.send("GET " + callbackTarget(opened) + " HTTP/1.1\r\n");
    early.finishSending();
    EXPECT_EQ(early.readAll(), "");
    EXPECT_EQ(m_result.wait_for(0s), std::future_status::timeout);

    EXPECT_NE(answerTo(opened.port, getRequest(callbackTarget(opened))).find("200 OK"), std::string::npos);
    EXPECT_EQ(m_result.get().attempt.state, opened.state);
}

TEST_F(ChatGPTLoginBrowserTest, IdleConnectionsCannotKeepTheCallbackOut) {
    const OpenedSignIn opened = start();
    std::vector<std::unique_ptr<TCPTestClient>> open;
    for (int i = 0; i < 16; ++i) {
        open.push_back(std::make_unique<TCPTestClient>(opened.port));
        open.back()->send("GET /auth/call");
    }
    // Accepted in the order they connected: the seventeenth finds 16 open
    // and takes the place of the oldest.
    TCPTestClient seventeenth(opened.port);
    EXPECT_EQ(open.front()->readAll(), "");
    seventeenth.send(getRequest(callbackTarget(opened)));
    EXPECT_NE(seventeenth.readAll().find("200 OK"), std::string::npos);
    EXPECT_EQ(m_result.get().attempt.state, opened.state);
    // The end of the sign-in closes the others.
    for (std::size_t i = 1; i < open.size(); ++i) {
        EXPECT_EQ(open[i]->readAll(), "");
    }
}

TEST_F(ChatGPTLoginBrowserTest, RequestHeadNotCompleteWithinItsDeadlineIsClosed) {
    const OpenedSignIn opened = start();
    TCPTestClient slow(opened.port);
    slow.send("GET " + callbackTarget(opened));
    // Answered only after the slow connection was accepted, which was first.
    EXPECT_EQ(answerTo(opened.port, getRequest("/favicon.ico")), invalidCallbackReply());

    m_world.moveClock(9s);
    TCPTestClient later(opened.port);
    later.send("GET " + callbackTarget(opened));
    EXPECT_EQ(answerTo(opened.port, getRequest("/favicon.ico")), invalidCallbackReply());
    m_world.moveClock(1s);
    EXPECT_EQ(slow.readAll(), "");
    EXPECT_EQ(m_result.wait_for(0s), std::future_status::timeout);

    // The later connection has its own ten seconds, and finishes in time.
    later.send(" HTTP/1.1\r\n\r\n");
    EXPECT_NE(later.readAll().find("200 OK"), std::string::npos);
    EXPECT_EQ(m_result.get().attempt.state, opened.state);
    // Each wait lasts until the next deadline, ten seconds at most.
    const auto waits = m_world.headWaits();
    ASSERT_GE(waits.size(), 2u);
    EXPECT_EQ(waits[0], 10s);
    EXPECT_EQ(waits[1], 1s);
}

TEST_F(ChatGPTLoginBrowserTest, TimeoutEndsTheSignInAndClosesThePort) {
    const OpenedSignIn opened = start();
    TCPTestClient waiting(opened.port);
    waiting.send("GET /auth/call");
    m_world.fireTimeout();
    EXPECT_EQ(failureOf(m_result), "ChatGPT 登录等待超时，请重新登录。");
    EXPECT_EQ(waiting.readAll(), "");
    EXPECT_FALSE(TCPTestClient::canConnect(opened.port));
}

TEST_F(ChatGPTLoginBrowserTest, CancelEndsTheSignInOnceAndANewOneCanStart) {
    const OpenedSignIn first = start();
    m_browser.cancel();
    EXPECT_EQ(failureOf(m_result), "cancelled");
    m_browser.cancel(); // nothing left to end
    EXPECT_FALSE(TCPTestClient::canConnect(first.port));

    const OpenedSignIn second = start("app_named");
    EXPECT_NE(second.state, first.state);
    EXPECT_NE(answerTo(second.port, getRequest(callbackTarget(second, "&code=c2"))).find("200 OK"),
              std::string::npos);
    const ChatGPTLoginResult result = m_result.get();
    EXPECT_EQ(result.attempt.clientID, "app_named");
    EXPECT_EQ(result.attempt.callback(result.callbackURL), (ChatGPTCallbackGrant{"c2", "app_named"}));
    m_browser.cancel(); // after a success: closes what is left, and nothing else
}

TEST_F(ChatGPTLoginBrowserTest, StoppedCallerEndsTheSignIn) {
    const OpenedSignIn opened = start();
    m_stop.request_stop();
    EXPECT_EQ(failureOf(m_result), "cancelled");
    EXPECT_FALSE(TCPTestClient::canConnect(opened.port));
}

TEST_F(ChatGPTLoginBrowserTest, SecondSignInIsRefusedWhileOneWaits) {
    const OpenedSignIn opened = start();
    try {
        (void)m_browser.authorize(std::nullopt, "urn:uuid:x");
        ADD_FAILURE() << "a second sign-in started";
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), "ChatGPT 登录正在进行。");
    }
    EXPECT_NE(answerTo(opened.port, getRequest(callbackTarget(opened))).find("200 OK"), std::string::npos);
    EXPECT_EQ(m_result.get().attempt.state, opened.state);
}

TEST(ChatGPTLoginBrowserOpeningTest, BrowserThatCannotOpenEndsTheSignIn) {
    BrowserTestWorld world;
    ChatGPTLoginBrowser browser(world.openURL(false), {}, world.sleep(), world.now());
    try {
        (void)browser.authorize(std::nullopt, "urn:uuid:x");
        ADD_FAILURE() << "the sign-in went on";
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), "无法打开浏览器，请检查默认浏览器设置。");
    }
    const OpenedSignIn opened = openedSignIn(world.waitForOpenedURL());
    EXPECT_FALSE(TCPTestClient::canConnect(opened.port));
}

} // namespace
} // namespace vellicor
