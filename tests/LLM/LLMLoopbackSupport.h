/*
 * Lets a test queue HTTP replies for a loopback server and read back what a client sent to it. A
 * test builds the answers around a fallback, installs them, starts the server and may push more
 * answers while it runs, because the handlers and the pushing side lock the same shared state. The
 * two helpers at the end look up a header or parse the JSON body of a recorded request.
 */
#pragma once

#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Support/LoopbackServer.h"
#include "Support/ThrownError.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellicor::test {

// One answer of a loopback service.
struct CannedAnswer {
    CannedAnswer(int status = 200, std::string body = {},
                 std::vector<std::pair<std::string, std::string>> headers = {},
                 std::string contentType = "application/json")
        : status(status)
        , body(std::move(body))
        , headers(std::move(headers))
        , contentType(std::move(contentType)) {}

    int status;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string contentType;
};

// Answers every request of a loopback server (any method, any path) with
// the queued answers in order, then with the fallback. Thread-safe; install
// it before the server starts. Copies share one queue.
class CannedAnswers {
public:
    explicit CannedAnswers(CannedAnswer fallback)
        : m_state(std::make_shared<State>()) {
        m_state->fallback = std::move(fallback);
    }

    void install(LoopbackServer& server) const {
        // The handler keeps its own reference to the state, so the queue outlives the object that
        // installed it.
        auto state = m_state;
        const auto handler = [state](const httplib::Request&, httplib::Response& response) {
            CannedAnswer answer;
            {
                // The lock covers only the choice of the answer. With one queued answer, the first
                // request takes it and later ones get the fallback, which is copied, not moved, so
                // that it can be used again.
                const std::lock_guard lock(state->mutex);
                if (state->queue.empty()) {
                    answer = state->fallback;
                } else {
                    answer = std::move(state->queue.front());
                    state->queue.pop_front();
                }
            }
            response.status = answer.status;
            for (const auto& [name, value] : answer.headers) {
                response.set_header(name, value);
            }
            response.set_content(answer.body, answer.contentType);
        };
        server.server().Post(".*", handler);
        server.server().Get(".*", handler);
    }

    void push(CannedAnswer answer) const {
        const std::lock_guard lock(m_state->mutex);
        m_state->queue.push_back(std::move(answer));
    }

private:
    struct State {
        std::mutex mutex;
        std::deque<CannedAnswer> queue; // guarded by mutex
        CannedAnswer fallback;          // guarded by mutex
    };
    std::shared_ptr<State> m_state;
};

inline std::optional<std::string> recordedHeader(const RecordedRequest& request, const std::string& name) {
    const auto it = request.headers.find(name);
    return it == request.headers.end() ? std::nullopt : std::optional(it->second);
}

// A body that does not parse fails the test but does not end it: the caller gets a default Json
// value and its own checks still run.
inline Json recordedJSONBody(const RecordedRequest& request) {
    auto body = parseJSON(request.body);
    EXPECT_TRUE(body) << request.body;
    return body.value_or(Json());
}

} // namespace vellicor::test
