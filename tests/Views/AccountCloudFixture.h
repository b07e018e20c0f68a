#pragma once

#include "Platform/Json.h"
#include "State/AppModel.h"
#include "StateSupport/AppModelTestSupport.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vellicor::test {

// A test over a real application state (`Base`: AppModelTest or the routed
// window) whose companion cloud service is the loopback server below
// "/cloud": each "METHOD path" answers with its standing reply, else 404.
// Sign-in, account, reset, password change, sign-out and feedback answer
// as the service does. The page and window tests of the account share it.
template <class Base>
class AccountCloudTest : public Base {
protected:
    static constexpr const char* tokensReply =
        R"({"access_token":"access-1","refresh_token":"refresh-1","expires_in":3600,"token_type":"bearer",)"
        R"("account":{"id":"acct-1","email":"me@example.org","status":"active"}})";

    AccountCloudTest() {
        const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            const auto key = request.method + " " + request.path.substr(std::string("/cloud/v1/").size());
            const std::lock_guard lock(m_mutex);
            const auto found = m_replies.find(key);
            const auto reply = found == m_replies.end()
                                   ? std::pair<int, std::string>{404, R"({"detail":"Not Found"})"}
                                   : found->second;
            response.status = reply.first;
            response.set_content(reply.second, "application/json");
        };
        this->m_server.server().Get(R"(/cloud/v1/.*)", handler);
        this->m_server.server().Post(R"(/cloud/v1/.*)", handler);
        serve("POST auth/login", 200, tokensReply);
        serve("POST auth/register", 201, tokensReply);
        serve("GET account", 200, R"({"id":"acct-1","email":"me@example.org","status":"active"})");
        serve("POST auth/forgot-password", 200, R"({"message":"邮件已发送。"})");
        serve("POST account/password", 200, "{}");
        serve("POST auth/logout", 200, R"({"message":"ok"})");
        serve("POST feedback", 201, R"({"feedback_id":"fb-1","created_at":"2026-01-15T08:00:00Z"})");
    }

    // The state over that service, topic tracking stilled.
    std::unique_ptr<AppModel> makeCloudModel() {
        auto model = this->makeModel();
        model->contentBootstrap().hooks().startTopicTrackingSync = [] {};
        model->runFollowUps().refreshTopicTracking = []() -> QCoro::Task<> { co_return; };
        return model;
    }

    void serve(const std::string& key, int status, std::string body) {
        const std::lock_guard lock(m_mutex);
        m_replies[key] = {status, std::move(body)};
    }
    // The requests sent to that path below "/cloud/v1/", oldest first.
    std::vector<RecordedRequest> sent(const std::string& path) const {
        std::vector<RecordedRequest> found;
        for (auto& request : this->m_server.requests()) {
            if (request.path == "/cloud/v1/" + path) {
                found.push_back(std::move(request));
            }
        }
        return found;
    }
    // Their bodies as JSON.
    std::vector<Json> sentBodies(const std::string& path) const {
        std::vector<Json> bodies;
        for (const auto& request : sent(path)) {
            bodies.push_back(parseJSON(request.body).value_or(Json()));
        }
        return bodies;
    }

    std::mutex m_mutex;
    std::map<std::string, std::pair<int, std::string>> m_replies; // guarded by m_mutex
};

} // namespace vellicor::test
