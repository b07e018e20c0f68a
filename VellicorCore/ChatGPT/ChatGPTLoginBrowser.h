#pragma once

#include "ChatGPT/ChatGPTLoginResult.h"
#include "ChatGPT/ChatGPTOAuthEndpoints.h"
#include "Platform/Clock.h"
#include "Platform/ContinuousSleep.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace vellicor {

class LoopbackListener;

// The browser half of a ChatGPT sign-in. For one sign-in at a time it listens
// on 127.0.0.1 at a port the system picks, makes the sign-in attempt for that
// redirect address, has the user's browser open the attempt's authorization
// address and waits at most three minutes for the browser to come back to
// "/auth/callback" with the attempt's state. It answers that request with a
// short page and hands the attempt and the callback address to its caller;
// checking the callback and exchanging the code belong to ChatGPTAuthService.
//
// Every other request, and a head that is not UTF-8, is answered "400 Bad
// Request" and the sign-in goes on waiting; a request head over 16384 bytes,
// a head not complete within 10 seconds of connecting, a broken read or a
// stream that ends early is closed without a reply. At most 16 connections
// are open at a time: a seventeenth takes the place of the oldest one still
// sending its head, so idle connections cannot keep the callback out. A
// sign-in ends exactly once, by whichever comes first: the callback, a
// listener failure, the timeout, the caller's stop or cancel().
//
// The application keeps one for the life of the process. Thread-safe; it must
// outlive every authorize call.
class ChatGPTLoginBrowser {
public:
    // Opens an address in the user's default browser; false when it could not.
    // Implemented by the application state.
    using OpenURLFunction = std::function<bool(const std::string& url)>;
    // Waits for the callback timeout or a request head's deadline; throws
    // CancellationError when stopped.
    using SleepFunction = std::function<void(std::chrono::nanoseconds, std::stop_token)>;

    static constexpr std::chrono::seconds callbackTimeout{180};
    // How long a connection has to send its whole request head.
    static constexpr std::chrono::seconds requestHeadTimeout{10};
    static constexpr std::size_t maximumConnections = 16;
    static constexpr std::size_t readSize = 8192;
    static constexpr std::size_t maximumRequestSize = 16384;

    // `now` and `sleep` time the request heads' deadlines and the callback timeout.
    explicit ChatGPTLoginBrowser(OpenURLFunction openURL, ChatGPTOAuthEndpoints endpoints = {},
                                 SleepFunction sleep = continuousSleep, NowFunction now = systemNow());
    // Ends a waiting sign-in and closes every connection.
    ~ChatGPTLoginBrowser();
    ChatGPTLoginBrowser(const ChatGPTLoginBrowser&) = delete;
    ChatGPTLoginBrowser& operator=(const ChatGPTLoginBrowser&) = delete;

    // Runs one sign-in for `clientID` (the default client when none) and
    // blocks until it ends. Throws AppError::configuration "ChatGPT 登录正在
    // 进行。" while another sign-in waits (that one goes on), "无法启动本机
    // 登录回调，请重试。" when the listener fails, "无法启动 ChatGPT 登录回调。"
    // without a port, "无法打开浏览器，请检查默认浏览器设置。", "ChatGPT 登录
    // 等待超时，请重新登录。" after three minutes without the callback, and
    // "无法创建安全登录请求，请重试。"; std::system_error when the listening
    // socket cannot be made; CancellationError when `stop` is triggered or
    // cancel() is called.
    ChatGPTLoginResult authorize(const std::optional<std::string>& clientID, const std::string& hostID,
                                 std::stop_token stop = {});

    // Ends a waiting sign-in with CancellationError. Without one, closes a
    // connection whose final reply is still being sent, and nothing else.
    void cancel();

private:
    struct SignIn;
    using ConnectionID = std::uint64_t;

    // With m_mutex held. Ends `signIn` if it is still the waiting one: stops
    // its timer and listener, closes every connection but `keep`, and hands
    // the outcome to its caller. Later calls for the same sign-in do nothing.
    void finish(const std::shared_ptr<SignIn>& signIn, std::exception_ptr failure,
                std::optional<ChatGPTLoginResult> result = std::nullopt,
                std::optional<ConnectionID> keep = std::nullopt);

    // The listener's events, on its thread.
    bool connectionAccepted(const std::shared_ptr<SignIn>& signIn, ConnectionID connection);
    void bytesReceived(const std::shared_ptr<SignIn>& signIn, LoopbackListener& listener,
                       ConnectionID connection, std::string_view bytes, bool endOfStream);
    void connectionClosed(const std::shared_ptr<SignIn>& signIn, ConnectionID connection);
    void listenerFailed(const std::shared_ptr<SignIn>& signIn);
    // On its own thread until the sign-in ends: closes connections whose
    // request head is not complete by its deadline.
    void enforceHeadDeadlines(const std::shared_ptr<SignIn>& signIn, std::stop_token stop);

    const OpenURLFunction m_openURL;
    const ChatGPTOAuthEndpoints m_endpoints;
    const SleepFunction m_sleep;
    const NowFunction m_now;

    std::mutex m_mutex;
    std::condition_variable_any m_finished;
    std::shared_ptr<SignIn> m_current; // guarded by m_mutex: the waiting sign-in
    // Guarded by m_mutex: the listener of the last successful sign-in while
    // it still sends its final page.
    std::unique_ptr<LoopbackListener> m_lingering;
};

} // namespace vellicor
