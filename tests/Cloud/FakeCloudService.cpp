/*
 * Plays the cloud service for the tests: every GET, POST, PUT and DELETE goes through one handler
 * that picks the answer. It tries the scripted queue for the method and path first, then the
 * built-in account behaviour, then the served answers, and ends with a 404. Tests change the state
 * from their own thread while server threads read it, so both sides take m_mutex. Held refreshes
 * wait on m_changed, which also wakes tests that wait for refreshes to arrive.
 */
#include "FakeCloudService.h"

#include "Platform/HttpClient.h"
#include "Platform/Json.h"

#include <nlohmann/json.hpp>

namespace vellicor::test {
namespace {

using nlohmann::json;

// "Bearer access-1" gives "access-1". A missing header or another scheme gives empty text, which
// handle refuses.
std::string bearerOf(const httplib::Request& request) {
    const auto value = request.get_header_value("Authorization");
    return value.starts_with("Bearer ") ? value.substr(7) : std::string();
}

void answerCloudRequestWith(httplib::Response& response, const CloudAnswer& answer) {
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) {
        response.set_header(name, value);
    }
    response.set_content(answer.body, answer.contentType);
}

CloudAnswer refusal(const std::string& detail) {
    return {401, json{{"detail", detail}}.dump()};
}

} // namespace

FakeCloudService::FakeCloudService() {
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    m_server.server().Get(".*", handler);
    m_server.server().Post(".*", handler);
    m_server.server().Put(".*", handler);
    m_server.server().Delete(".*", handler);
    // Started last, so the routes are in place before the first request can arrive.
    m_server.start();
}

FakeCloudService::~FakeCloudService() {
    // A handler still held in a refresh would otherwise go on waiting while the server stops. The
    // stop belongs in this body because the mutex and maps are declared after m_server and so are
    // destroyed before it.
    releaseRefreshes();
    m_server.stop();
}

std::shared_ptr<HttpClient> FakeCloudService::httpClient() const {
    return makeTestHttpClient(&m_authority, {m_server.mappingFor("cloud.test")});
}

void FakeCloudService::addUser(const std::string& email, const std::string& password) {
    const std::lock_guard lock(m_mutex);
    m_passwords[email] = password;
}

void FakeCloudService::setExpiresIn(std::int64_t seconds) {
    const std::lock_guard lock(m_mutex);
    m_expiresIn = seconds;
}

std::string FakeCloudService::currentAccessToken() const {
    const std::lock_guard lock(m_mutex);
    return m_accessToken;
}

std::string FakeCloudService::currentRefreshToken() const {
    const std::lock_guard lock(m_mutex);
    return m_refreshToken;
}

void FakeCloudService::revokeAccessToken() {
    const std::lock_guard lock(m_mutex);
    // Issued tokens look like "access-1", so this value matches none of them. The refresh token is
    // untouched, and a refresh puts a usable access token back.
    m_accessToken = "revoked";
}

void FakeCloudService::revokeRefreshToken() {
    const std::lock_guard lock(m_mutex);
    m_refreshToken = "revoked";
}

std::string FakeCloudService::passwordOf(const std::string& email) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_passwords.find(email);
    return found == m_passwords.end() ? std::string() : found->second;
}

void FakeCloudService::script(const std::string& method, const std::string& path, CloudAnswer answer) {
    const std::lock_guard lock(m_mutex);
    // The key has the form "GET /v1/llm/pool" and must match the one handle builds. Answers queue
    // up here, whereas serve keeps one answer, replaces it on a second call and repeats it for
    // each request.
    m_scripted[method + " " + path].push_back(std::move(answer));
}

void FakeCloudService::serve(const std::string& method, const std::string& path, CloudAnswer answer) {
    const std::lock_guard lock(m_mutex);
    m_served[method + " " + path] = std::move(answer);
}

void FakeCloudService::holdRefreshes() {
    const std::lock_guard lock(m_mutex);
    m_holdRefreshes = true;
}

void FakeCloudService::releaseRefreshes() {
    {
        const std::lock_guard lock(m_mutex);
        m_holdRefreshes = false;
    }
    m_changed.notify_all();
}

void FakeCloudService::waitForRefreshes(int count) const {
    std::unique_lock lock(m_mutex);
    // Counts arrivals since construction, held ones included. A refresh answered from the script
    // returns before the counter and is not counted.
    m_changed.wait(lock, [&] { return m_refreshes >= count; });
}

std::vector<std::string> FakeCloudService::calls() const {
    std::vector<std::string> result;
    for (const auto& request : requests()) {
        result.push_back(request.method + " " + request.path);
    }
    return result;
}

// Both tokens take the same number: a first login gives access-1 and refresh-1, a refresh then
// gives access-2 and refresh-2, and the old pair no longer matches.
std::string FakeCloudService::issueTokensReply(const std::string& email) {
    ++m_issued;
    m_accessToken = "access-" + std::to_string(m_issued);
    m_refreshToken = "refresh-" + std::to_string(m_issued);
    // Remembered because a refresh request names no account; the new tokens go to this address.
    m_sessionEmail = email;
    return json{
        {"access_token", m_accessToken},
        {"refresh_token", m_refreshToken},
        {"expires_in", m_expiresIn},
        {"token_type", "bearer"},
        {"account", {{"id", "acct-" + email}, {"email", email}, {"status", "active"}, {"plan", "free"}}}}
        .dump();
}

void FakeCloudService::handle(const httplib::Request& request, httplib::Response& response) {
    // httplib has already cut off the query and decoded the path, so answers are registered under
    // the decoded path, without a query.
    const std::string key = request.method + " " + request.path;
    std::unique_lock lock(m_mutex);
    // A used-up queue stays in the map as an empty deque, hence the second check; such a request
    // falls through to the behaviour below.
    if (auto scripted = m_scripted.find(key); scripted != m_scripted.end() && !scripted->second.empty()) {
        const auto answer = scripted->second.front();
        scripted->second.pop_front();
        lock.unlock();
        answerCloudRequestWith(response, answer);
        return;
    }
    // With exceptions off, an empty or malformed body gives a discarded value, which is no object,
    // so text returns empty strings for it.
    const auto body = json::parse(request.body, nullptr, false);
    const auto text = [&](const char* name) {
        return body.is_object() && body.contains(name) && body[name].is_string()
                   ? body[name].get<std::string>()
                   : std::string();
    };
    if (key == "POST /v1/auth/login") {
        const auto found = m_passwords.find(text("email"));
        if (found == m_passwords.end() || found->second != text("password")) {
            answerCloudRequestWith(response, refusal("邮箱或密码错误。"));
            return;
        }
        answerCloudRequestWith(response, {200, issueTokensReply(text("email"))});
    } else if (key == "POST /v1/auth/register") {
        m_passwords[text("email")] = text("password");
        answerCloudRequestWith(response, {201, issueTokensReply(text("email"))});
    } else if (key == "POST /v1/auth/refresh") {
        // Counted and announced before the wait, so that waitForRefreshes can return while this
        // request is still held.
        ++m_refreshes;
        m_changed.notify_all();
        // Waiting gives up the lock, which lets other requests and releaseRefreshes proceed.
        m_changed.wait(lock, [&] { return !m_holdRefreshes; });
        // Compared after the wait, so what happened meanwhile counts: of two held requests with
        // refresh-1, the first to go on rotates the token and the second is refused. The empty
        // check stops a request without a token from matching when there is no session.
        if (text("refresh_token") != m_refreshToken || m_refreshToken.empty()) {
            answerCloudRequestWith(response, refusal("登录已过期，请重新登录。"));
            return;
        }
        answerCloudRequestWith(response, {200, issueTokensReply(m_sessionEmail)});
    } else if (key == "GET /v1/account" || key == "POST /v1/account/password" ||
               key == "POST /v1/auth/logout") {
        // After sign-out m_accessToken is empty, and without the first check a request with no
        // bearer token would match it.
        if (bearerOf(request).empty() || bearerOf(request) != m_accessToken) {
            answerCloudRequestWith(response, refusal("未授权。"));
            return;
        }
        if (key == "GET /v1/account") {
            answerCloudRequestWith(
                response,
                {200, json{{"id", "acct-" + m_sessionEmail}, {"email", m_sessionEmail}, {"status", "active"}}
                          .dump()});
        } else if (key == "POST /v1/account/password") {
            m_passwords[m_sessionEmail] = text("password");
            answerCloudRequestWith(response, {200, "", "text/plain"});
        } else {
            m_accessToken.clear();
            m_refreshToken.clear();
            answerCloudRequestWith(response, {200, R"({"message":"已退出登录。"})"});
        }
    } else if (key == "POST /v1/auth/forgot-password") {
        answerCloudRequestWith(response, {200, "{}"});
    } else if (auto served = m_served.find(key); served != m_served.end()) {
        answerCloudRequestWith(response, served->second);
    } else {
        answerCloudRequestWith(response, {404, R"({"detail":"Not Found"})"});
    }
}

} // namespace vellicor::test
