/*
 * Runs one browser sign-in over a loopback listener and hands back the callback it receives. The
 * calling thread claims m_current with a new SignIn, starts the listener and two timing threads,
 * opens the browser and then sleeps on m_finished. Listener events and timing threads reach the
 * sign-in through a shared pointer, take m_mutex and compare it with m_current, so an event for an
 * ended sign-in cannot change its outcome. Outcomes go through finish, which records the first and
 * wakes the caller. Threads are joined and listeners destroyed outside the mutex, because their
 * callbacks need it.
 */
#include "ChatGPT/ChatGPTLoginBrowser.h"

#include "ChatGPT/ChatGPTOAuth.h"
#include "Platform/AppError.h"
#include "Platform/LoopbackListener.h"
#include "Platform/URLComponents.h"
#include "Platform/UnicodeText.h"

#include <algorithm>
#include <map>
#include <thread>
#include <vector>

namespace vellicor {

namespace {

// The "?" is part of the prefix, so a request for the bare path without a query is refused before
// its target is parsed.
constexpr std::string_view callbackPathPrefix = "/auth/callback?";
constexpr std::string_view receivedPage = "授权已收到，请返回 Mosswick 查看登录结果。";
// The issuer sent the user back with "error": the account store reports the
// refusal, and the page must not suggest the sign-in worked.
constexpr std::string_view refusedPage = "ChatGPT 登录未完成，请返回 Mosswick 重试。";
constexpr std::string_view invalidCallbackPage = "Invalid login callback.";

// The error flag only picks the page shown to the user; a refusal by the issuer still ends the
// sign-in with a result, not an exception.
struct SignInCallbackRequest {
    std::string callbackURL;
    bool carriesError = false;
};

// The request head is the callback of `attempt` when its request line is
// "GET /auth/callback?..." (runs of spaces count as one) and the first
// "state" of its query is the attempt's. Nothing otherwise.
std::optional<SignInCallbackRequest>
signInCallbackRequest(std::string_view head, const std::optional<ChatGPTOAuthAttempt>& attempt) {
    // There is no attempt until the listener's port is known, and finish drops it again, so a
    // request outside that span matches nothing.
    if (!attempt) {
        return std::nullopt;
    }
    const std::string_view requestLine = head.substr(0, head.find("\r\n"));
    std::vector<std::string_view> parts;
    std::size_t position = 0;
    while (position < requestLine.size()) {
        // A missing space gives npos, which is cut down to the end of the line. In "GET  /auth"
        // the first word ends at 3; at position 4 the second space is found at once, the empty
        // piece is skipped and the path starts at 5.
        const auto end = std::min(requestLine.find(' ', position), requestLine.size());
        if (end > position) {
            parts.push_back(requestLine.substr(position, end - position));
        }
        position = end + 1;
    }
    // Exactly three words are needed, but the third, normally the HTTP version, is not looked at.
    if (parts.size() != 3 || parts[0] != "GET" || !parts[1].starts_with(callbackPathPrefix)) {
        return std::nullopt;
    }
    const auto target = URLComponents::parse(parts[1]);
    auto absolute = URLComponents::parse(attempt->redirectURI);
    if (!target || !absolute) {
        return std::nullopt;
    }
    // The target begins with "/", so against the redirect address it keeps
    // that address's scheme and authority and brings its own path and query.
    absolute->path = target->path;
    absolute->query = target->query;
    absolute->fragment = target->fragment;
    const auto items = absolute->queryItems();
    if (!items) {
        return std::nullopt;
    }
    // Only the first "state" counts: a query with a wrong state followed by the right one is
    // refused.
    const auto state = std::find_if(items->begin(), items->end(),
                                    [](const URLQueryItem& item) { return item.name == "state"; });
    if (state == items->end() || state->value != attempt->state) {
        return std::nullopt;
    }
    const bool carriesError = std::any_of(items->begin(), items->end(),
                                          [](const URLQueryItem& item) { return item.name == "error"; });
    return SignInCallbackRequest{absolute->string(), carriesError};
}

// Puts the message into the HTML without escaping, so callers must pass fixed text and never
// anything taken from the request.
std::string signInPage(std::string_view status, std::string_view message) {
    const std::string body =
        "<!doctype html><meta charset=utf-8><title>Mosswick</title><p>" + std::string(message) + "</p>";
    // Content-Length must count bytes, not characters, and body.size() does: a Chinese character
    // takes three bytes in UTF-8. The page's own address carries the callback query, which is why
    // caching and referrers are switched off.
    return "HTTP/1.1 " + std::string(status) +
           "\r\n"
           "Content-Type: text/html; charset=utf-8\r\n"
           "Content-Length: " +
           std::to_string(body.size()) +
           "\r\n"
           "Cache-Control: no-store\r\n"
           "Referrer-Policy: no-referrer\r\n"
           "Content-Security-Policy: default-src 'none'\r\n"
           "Connection: close\r\n"
           "\r\n" +
           body;
}

} // namespace

// State of one sign-in, guarded by m_mutex once its threads run. The listener's callbacks share
// ownership, so it outlives authorize when the listener stays behind to send the last page.
struct ChatGPTLoginBrowser::SignIn {
    struct Connection {
        std::string received; // the request so far
        Date headDeadline;
        bool answered = false; // its reply is being written
    };
    // Valid while the sign-in waits (its authorize call owns the listener).
    LoopbackListener* listener = nullptr;
    std::optional<ChatGPTOAuthAttempt> attempt;
    // Open connections by id, which grows with each accepted connection: the
    // first entry is the oldest.
    std::map<ConnectionID, Connection> connections;
    // Each source starts with a stop state of its own, tied to no thread, until authorize replaces
    // it with the one of the running thread.
    std::stop_source timer;
    std::stop_source headDeadlines;
    // Set once, by finish.
    bool finished = false;
    std::exception_ptr failure;
    std::optional<ChatGPTLoginResult> result;
    bool keptConnection = false;
};

ChatGPTLoginBrowser::ChatGPTLoginBrowser(OpenURLFunction openURL, ChatGPTOAuthEndpoints endpoints,
                                         SleepFunction sleep, NowFunction now)
    : m_openURL(std::move(openURL))
    , m_endpoints(std::move(endpoints))
    , m_sleep(std::move(sleep))
    , m_now(std::move(now)) {}

ChatGPTLoginBrowser::~ChatGPTLoginBrowser() {
    std::unique_ptr<LoopbackListener> lingering;
    {
        const std::lock_guard lock(m_mutex);
        // The copy matters: finish resets m_current while still using its parameter, so passing
        // m_current itself would leave it working on a null pointer.
        if (const auto current = m_current) {
            finish(current, std::make_exception_ptr(CancellationError()));
        }
        lingering = std::move(m_lingering);
    }
}

ChatGPTLoginResult ChatGPTLoginBrowser::authorize(const std::optional<std::string>& clientID,
                                                  const std::string& hostID, std::stop_token stop) {
    const auto signIn = std::make_shared<SignIn>();
    std::unique_ptr<LoopbackListener> previous;
    {
        const std::lock_guard lock(m_mutex);
        if (m_current) {
            throw AppError::configuration("ChatGPT 登录正在进行。");
        }
        // Claimed under the same lock as the check, before the slow socket work, so two callers
        // cannot both start.
        m_current = signIn;
        previous = std::move(m_lingering);
    }
    previous.reset(); // joins its thread, so never under the lock

    std::unique_ptr<LoopbackListener> listener;
    try {
        listener = std::make_unique<LoopbackListener>(readSize);
    } catch (...) {
        const std::lock_guard lock(m_mutex);
        m_current.reset();
        throw;
    }
    // Refers to the listener itself, not to the unique_ptr, so the callback's reference stays
    // valid when ownership moves to m_lingering.
    LoopbackListener& events = *listener;
    {
        const std::lock_guard lock(m_mutex);
        signIn->listener = listener.get();
    }
    std::jthread timer;
    std::jthread headDeadlines;
    try {
        listener->start({
            .accepted = [this,
                         signIn](ConnectionID connection) { return connectionAccepted(signIn, connection); },
            .received =
                [this, signIn, &events](ConnectionID connection, std::string_view bytes, bool endOfStream) {
                    bytesReceived(signIn, events, connection, bytes, endOfStream);
                },
            .closed = [this, signIn](ConnectionID connection) { connectionClosed(signIn, connection); },
            .failed = [this, signIn] { listenerFailed(signIn); },
        });
        timer = std::jthread([this, signIn](std::stop_token timerStop) {
            try {
                m_sleep(callbackTimeout, timerStop);
            } catch (...) {
                return; // stopped: the sign-in ended first
            }
            const std::lock_guard lock(m_mutex);
            finish(signIn,
                   std::make_exception_ptr(AppError::configuration("ChatGPT 登录等待超时，请重新登录。")));
        });
        headDeadlines = std::jthread(
            [this, signIn](std::stop_token deadlineStop) { enforceHeadDeadlines(signIn, deadlineStop); });
        const std::lock_guard lock(m_mutex);
        signIn->timer = timer.get_stop_source();
        signIn->headDeadlines = headDeadlines.get_stop_source();
        // The sign-in may have ended before the two sources were stored. finish then stopped only
        // the placeholders, so the stop is repeated here for the real threads.
        if (signIn->finished) {
            signIn->timer.request_stop();
            signIn->headDeadlines.request_stop();
        }
    } catch (...) {
        // No thread could be started: the sign-in ends here, so a later one can begin.
        const std::lock_guard lock(m_mutex);
        // Control goes on below: stillWaiting is now false, the browser stays closed, the wait
        // returns at once and the stored exception is rethrown after the cleanup.
        finish(signIn, std::current_exception());
    }

    // The listener is ready once bound: make the attempt for its port and
    // send the browser to the issuer.
    const auto stillWaiting = [&] {
        const std::lock_guard lock(m_mutex);
        return m_current == signIn;
    };
    std::exception_ptr setupFailure;
    std::optional<ChatGPTOAuthAttempt> attempt;
    if (!stillWaiting()) {
        // Ended already (a failure to start, or cancel()): the browser stays closed.
    } else if (listener->port() <= 0) {
        setupFailure = std::make_exception_ptr(AppError::configuration("无法启动 ChatGPT 登录回调。"));
    } else {
        try {
            attempt = ChatGPTOAuth::makeAttempt(
                clientID, hostID, "http://127.0.0.1:" + std::to_string(listener->port()) + "/auth/callback");
        } catch (...) {
            setupFailure = std::current_exception();
        }
    }
    if (attempt) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_current == signIn) {
                // Must be stored before the browser opens; otherwise a quick callback would find
                // no state to match and get a 400.
                signIn->attempt = attempt;
            }
        }
        // A sign-in cancelled meanwhile sends nobody to the issuer.
        bool opened = true;
        try {
            if (stillWaiting()) {
                // Called without the mutex, so a slow browser launch does not hold up the
                // listener's events or cancel().
                opened = m_openURL(attempt->authorizationURL(m_endpoints));
            }
        } catch (...) {
            setupFailure = std::current_exception();
        }
        if (!opened && !setupFailure) {
            setupFailure =
                std::make_exception_ptr(AppError::configuration("无法打开浏览器，请检查默认浏览器设置。"));
        }
    }

    std::unique_lock lock(m_mutex);
    if (setupFailure) {
        // Does nothing when the sign-in has already ended, so an earlier outcome wins over the
        // setup failure.
        finish(signIn, setupFailure);
    }
    // Returns when finished is set or stop is requested. The flag is tested afterwards, so a
    // callback that arrived before the stop was handled still counts.
    m_finished.wait(lock, stop, [&] { return signIn->finished; });
    if (!signIn->finished) {
        finish(signIn, std::make_exception_ptr(CancellationError()));
    }
    // The listener is about to be destroyed or handed over; the deadline thread checks for null
    // before using this pointer.
    signIn->listener = nullptr;
    const std::exception_ptr failure = signIn->failure;
    std::optional<ChatGPTLoginResult> result = signIn->result;
    const bool keepListener = signIn->keptConnection;
    lock.unlock();

    // Joined with the mutex released, since both threads may be waiting for it. A thread that
    // never started is not joinable and is skipped.
    for (auto* thread : {&timer, &headDeadlines}) {
        if (thread->joinable()) {
            thread->request_stop();
            thread->join();
        }
    }
    if (keepListener) {
        // Its thread goes on until the final page is sent, then ends.
        lock.lock();
        // Swapped, not assigned: assigning would destroy an older lingering listener under the
        // lock and join its thread there, while a callback on that thread could be waiting for the
        // same lock.
        std::swap(m_lingering, listener);
        lock.unlock();
    }
    listener.reset();

    if (failure) {
        std::rethrow_exception(failure);
    }
    // A null failure comes only from bytesReceived, which passes a result with it, so the optional
    // holds a value here.
    return std::move(*result);
}

void ChatGPTLoginBrowser::cancel() {
    std::unique_ptr<LoopbackListener> lingering;
    {
        const std::lock_guard lock(m_mutex);
        if (const auto current = m_current) {
            finish(current, std::make_exception_ptr(CancellationError()));
        } else {
            lingering = std::move(m_lingering);
        }
    }
}

void ChatGPTLoginBrowser::finish(const std::shared_ptr<SignIn>& signIn, std::exception_ptr failure,
                                 std::optional<ChatGPTLoginResult> result, std::optional<ConnectionID> keep) {
    // The first outcome wins; a late timeout, failure or cancel leaves the recorded one alone.
    if (m_current != signIn || signIn->finished) {
        return;
    }
    m_current.reset();
    signIn->timer.request_stop();
    signIn->headDeadlines.request_stop();
    if (signIn->listener != nullptr) {
        signIn->listener->stopAccepting();
        // Runs under m_mutex, which the listener's callbacks also take, so this call must not wait
        // for one of them.
        signIn->listener->closeAll(keep);
    }
    // With keep 7 and connections 3, 7 and 9, only 7 stays; without keep the map is emptied.
    std::erase_if(signIn->connections, [&](const auto& entry) { return !keep || entry.first != *keep; });
    signIn->attempt.reset();
    signIn->finished = true;
    signIn->failure = std::move(failure);
    signIn->result = std::move(result);
    signIn->keptConnection = keep.has_value();
    m_finished.notify_all();
}

bool ChatGPTLoginBrowser::connectionAccepted(const std::shared_ptr<SignIn>& signIn, ConnectionID connection) {
    const std::lock_guard lock(m_mutex);
    if (m_current != signIn) {
        return false;
    }
    // With ids 1 to 16 open and 1 already answered, a new connection 17 pushes out 2. If all 16
    // are answered, 17 is refused. The entry is erased at once, so the count does not depend on a
    // later closed event.
    if (signIn->connections.size() >= maximumConnections) {
        // Connections that only sit there must not keep the browser's
        // callback out: the oldest still sending its head makes room.
        const auto oldest = std::find_if(signIn->connections.begin(), signIn->connections.end(),
                                         [](const auto& entry) { return !entry.second.answered; });
        if (oldest == signIn->connections.end() || signIn->listener == nullptr) {
            return false;
        }
        signIn->listener->close(oldest->first);
        signIn->connections.erase(oldest);
    }
    // The deadline is fixed at accept and not moved by arriving bytes, so sending slowly gains no
    // time.
    signIn->connections.emplace(connection, SignIn::Connection{{}, m_now() + requestHeadTimeout, false});
    return true;
}

void ChatGPTLoginBrowser::bytesReceived(const std::shared_ptr<SignIn>& signIn, LoopbackListener& listener,
                                        ConnectionID connection, std::string_view bytes, bool endOfStream) {
    const std::lock_guard lock(m_mutex);
    const auto it = signIn->connections.find(connection);
    if (m_current != signIn || it == signIn->connections.end()) {
        // Uses the listener passed in, because signIn->listener is null once authorize has passed
        // its wait.
        listener.close(connection);
        signIn->connections.erase(connection);
        return;
    }
    if (it->second.answered) {
        return;
    }
    std::string& request = it->second.received;
    request.append(bytes);
    // Exactly 16384 bytes still pass; one more closes the connection.
    if (request.size() > maximumRequestSize) {
        // Closed without a word, even when this read also completed the head.
        listener.close(connection);
        signIn->connections.erase(it);
        return;
    }
    // Searches everything received so far, since the blank line may be split between two reads.
    if (request.find("\r\n\r\n") != std::string::npos) {
        const auto callback =
            isValidUTF8(request) ? signInCallbackRequest(request, signIn->attempt) : std::nullopt;
        if (!callback) {
            // Marks the connection so that neither the deadline thread nor a newcomer closes it
            // while the reply is being written.
            it->second.answered = true;
            listener.reply(connection, signInPage("400 Bad Request", invalidCallbackPage));
            return; // the sign-in goes on waiting
        }
        listener.reply(connection, signInPage("200 OK", callback->carriesError ? refusedPage : receivedPage));
        // The result copies the attempt before finish resets it, and passing the connection as
        // keep lets the reply just queued go out.
        finish(signIn, nullptr, ChatGPTLoginResult{*signIn->attempt, callback->callbackURL}, connection);
        return;
    }
    // Tested after the head, so a browser that sends a full request and ends its stream in the
    // same read still gets its page.
    if (endOfStream) {
        listener.close(connection);
        signIn->connections.erase(it);
    }
}

void ChatGPTLoginBrowser::connectionClosed(const std::shared_ptr<SignIn>& signIn, ConnectionID connection) {
    const std::lock_guard lock(m_mutex);
    signIn->connections.erase(connection);
}

void ChatGPTLoginBrowser::enforceHeadDeadlines(const std::shared_ptr<SignIn>& signIn, std::stop_token stop) {
    while (!stop.stop_requested()) {
        // Never sleeps past a deadline: a connection accepted during the
        // sleep has a deadline a whole timeout after its start.
        std::chrono::nanoseconds wait = requestHeadTimeout;
        {
            const std::lock_guard lock(m_mutex);
            if (m_current != signIn) {
                return;
            }
            const Date now = m_now();
            for (const auto& [connection, state] : signIn->connections) {
                if (!state.answered) {
                    // With a deadline at second 10 and the time at 4, the wait is 6 seconds; a
                    // deadline already past gives zero, not a negative wait.
                    wait = std::min<std::chrono::nanoseconds>(
                        wait, std::max(state.headDeadline - now, Date::duration::zero()));
                }
            }
        }
        try {
            m_sleep(wait, stop);
        } catch (...) {
            return; // stopped: the sign-in ended
        }
        const std::lock_guard lock(m_mutex);
        if (m_current != signIn || signIn->listener == nullptr) {
            return;
        }
        // Read again after the sleep. A deadline equal to the current time counts as passed.
        const Date now = m_now();
        std::erase_if(signIn->connections, [&](const auto& entry) {
            if (entry.second.answered || entry.second.headDeadline > now) {
                return false;
            }
            signIn->listener->close(entry.first);
            return true;
        });
    }
}

void ChatGPTLoginBrowser::listenerFailed(const std::shared_ptr<SignIn>& signIn) {
    const std::lock_guard lock(m_mutex);
    // Has no effect once the sign-in has succeeded, so trouble while sending the last page does
    // not undo the result.
    finish(signIn, std::make_exception_ptr(AppError::configuration("无法启动本机登录回调，请重试。")));
}

} // namespace vellicor
