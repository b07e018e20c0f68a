#include "Cloud/AccountService.h"

#include "Cloud/AccountRequestError.h"
#include "Cloud/AccountTokens.h"
#include "Cloud/CloudHTTP.h"
#include "Cloud/CloudServiceAddress.h"
#include "Cloud/SnakeCaseKeys.h"
#include "Platform/AppError.h"
#include "Platform/HttpClient.h"
#include "Platform/HttpRequest.h"
#include "Platform/Json.h"
#include "Platform/SecretStore.h"
#include "Platform/UnicodeText.h"

#include <algorithm>
#include <array>

#include <unistd.h>

namespace vellicor {
namespace {

using namespace std::chrono_literals;

// A successful reply of the account service that is not the record it should be.
AppError unreadableAccountReply() {
    return AppError::network("账户服务返回的数据无法读取，请稍后再试。");
}

// Replies of the account API are small; anything larger is not one.
constexpr std::uint64_t accountReplyLimit = 1024 * 1024;

// The reply of password reset, password change and sign-out.
struct AccountMessageReply {
    std::optional<std::string> message;
};

void from_json(const Json& json, AccountMessageReply& reply) {
    reply.message = jsonOptional<std::string>(json, "message");
}

// What the stored session record is read for: the two tokens.
struct StoredSessionRecord {
    std::string accessToken;
    std::string refreshToken;
};

void from_json(const Json& json, StoredSessionRecord& record) {
    record.accessToken = jsonRequired<std::string>(json, "accessToken");
    record.refreshToken = jsonRequired<std::string>(json, "refreshToken");
}

} // namespace

// The refresh in flight. Everything but `stop` is guarded by the service's m_mutex.
struct AccountService::RefreshFlight {
    std::stop_source stop; // requested by a sign-out or by a new sign-in
    bool signedOut = false;
    bool done = false;
    bool superseded = false; // a new sign-in replaced the session: look again
    std::optional<std::string> accessToken;
    std::exception_ptr failure;
};

AccountService::AccountService(std::shared_ptr<HttpClient> session, std::shared_ptr<SecretStore> secretStore,
                               std::optional<std::string> baseURL, DeviceIdentifierFunction deviceIdentifier,
                               NowFunction now, std::string appVersion, std::string deviceName)
    : m_session(std::move(session))
    , m_secretStore(std::move(secretStore))
    , m_baseURL(std::move(baseURL))
    , m_deviceIdentifier(std::move(deviceIdentifier))
    , m_now(std::move(now))
    , m_appVersion(std::move(appVersion))
    , m_deviceName(std::move(deviceName)) {}

AccountService::~AccountService() = default;

std::string AccountService::localDeviceName() {
    std::array<char, 256> buffer{};
    if (gethostname(buffer.data(), buffer.size() - 1) == 0) {
        if (auto name = trimmedOrNil(repairUTF8(buffer.data()))) {
            return *name;
        }
    }
    return "Linux";
}

bool AccountService::hasSession() {
    return loadTokens().has_value();
}

std::optional<AccountSnapshot> AccountService::restore(std::stop_token stop) {
    if (!loadTokens()) {
        return std::nullopt;
    }
    return snapshot(stop);
}

AccountSnapshot AccountService::authenticate(const std::string& email, const std::string& password,
                                             const std::optional<std::string>& confirmation, bool registering,
                                             std::stop_token stop) {
    const std::string deviceID = m_deviceIdentifier();
    if (deviceID.empty()) {
        throw AppError::configuration("设备标识暂不可读，请解锁钥匙串后重试。");
    }
    Json body = {
        {"email", email}, {"password", password}, {"device_id", deviceID}, {"device_name", m_deviceName}};
    if (registering) {
        body["password_confirmation"] = confirmation.value_or("");
    }
    const auto response =
        request(registering ? "auth/register" : "auth/login", "POST", &body, nullptr, nullptr, stop);
    const auto tokens = decodeSnakeCaseReplyOr<AccountTokens>(response.body, unreadableAccountReply());
    save(tokens, nullptr);
    return tokens.account;
}

AccountSnapshot AccountService::snapshot(std::stop_token stop) {
    const auto response = authorizedRequest("account", "GET", nullptr, stop);
    return decodeSnakeCaseReplyOr<AccountSnapshot>(response.body, unreadableAccountReply());
}

std::string AccountService::forgotPassword(const std::string& email, std::stop_token stop) {
    const Json body = {{"email", email}};
    const auto response = request("auth/forgot-password", "POST", &body, nullptr, nullptr, stop);
    return decodeSnakeCaseReplyOr<AccountMessageReply>(response.body, unreadableAccountReply())
        .message.value_or("请查收密码重置邮件。");
}

void AccountService::changePassword(const std::string& currentPassword, const std::string& password,
                                    const std::string& confirmation, std::stop_token stop) {
    const Json body = {{"current_password", currentPassword},
                       {"password", password},
                       {"password_confirmation", confirmation}};
    const auto response = authorizedRequest("account/password", "POST", &body, stop);
    // The change is done once the service says so; a reply without a body
    // says nothing more.
    if (!isBlank(response.body)) {
        (void)decodeSnakeCaseReplyOr<AccountMessageReply>(response.body, unreadableAccountReply());
    }
    clearLocalSession();
}

void AccountService::logout(std::stop_token stop) noexcept {
    try {
        const Json body = Json::object();
        (void)authorizedRequest("auth/logout", "POST", &body, stop);
    } catch (...) {
        // Signing out locally must never depend on the service.
    }
    clearLocalSession();
}

CloudLLMAuthorizationContext AccountService::cloudAuthorization(std::stop_token stop) {
    CloudLLMAuthorizationContext context;
    context.accessGrant = accessToken(stop);
    context.deviceID = m_deviceIdentifier();
    context.appVersion = m_appVersion.empty() ? "development" : m_appVersion;
    return context;
}

bool AccountService::isFresh(Date now) const {
    if (!m_refreshedAt || now < *m_refreshedAt) {
        return false; // never saved here, or the clock went back: renew rather than trust it
    }
    return now - *m_refreshedAt < m_reuseWindow;
}

std::string AccountService::accessToken(std::stop_token stop, const std::string* refusedToken) {
    while (true) {
        if (!loadTokens()) {
            throw AccountRequestError(401, "请先登录账户。");
        }
        std::shared_ptr<RefreshFlight> flight;
        std::string refreshToken;
        {
            std::unique_lock lock(m_mutex);
            if (!m_tokens) {
                continue; // ended meanwhile; the keyring decides
            }
            const bool refused = refusedToken && *refusedToken == m_tokens->accessToken;
            // The clock is read under the lock so a refresh cannot finish
            // between this look and joining it.
            if (!refused && isFresh(m_now())) {
                return m_tokens->accessToken;
            }
            if (m_refresh) {
                flight = m_refresh;
                m_refreshFinished.wait(lock, stop, [&] { return flight->done; });
                if (!flight->done) {
                    throw CancellationError();
                }
                if (flight->superseded) {
                    continue;
                }
                if (flight->failure) {
                    std::rethrow_exception(flight->failure);
                }
                return *flight->accessToken;
            }
            flight = std::make_shared<RefreshFlight>();
            m_refresh = flight;
            refreshToken = m_tokens->refreshToken;
        }
        if (auto token = performRefresh(flight, refreshToken)) {
            return *token;
        }
    }
}

// The refresh is not abandoned when the caller that started it is stopped:
// the service may already have rotated the refresh token, and dropping its
// reply would sign the user out. The request timeouts bound it; a sign-out
// or a new sign-in stops it.
std::optional<std::string> AccountService::performRefresh(const std::shared_ptr<RefreshFlight>& flight,
                                                          const std::string& refreshToken) {
    std::optional<std::string> accessToken;
    std::exception_ptr failure;
    try {
        const Json body = {{"refresh_token", refreshToken}, {"device_id", m_deviceIdentifier()}};
        const SessionTest refused = [&](const SessionCredentials& session) {
            return session.refreshToken == refreshToken;
        };
        const auto response =
            request("auth/refresh", "POST", &body, nullptr, &refused, flight->stop.get_token());
        const auto tokens = decodeSnakeCaseReplyOr<AccountTokens>(response.body, unreadableAccountReply());
        save(tokens, flight.get());
        accessToken = tokens.accessToken;
    } catch (...) {
        failure = std::current_exception();
    }
    bool superseded = false;
    {
        const std::lock_guard lock(m_mutex);
        if (m_refresh == flight) {
            m_refresh.reset();
        }
        flight->done = true;
        if (flight->stop.stop_requested() && !flight->signedOut) {
            // A new sign-in replaced the session meanwhile; whatever this
            // refresh brought (a reply dropped unsaved, a refusal of the old
            // tokens, a cut transfer) no longer matters.
            flight->superseded = superseded = true;
        } else if (!failure) {
            flight->accessToken = accessToken;
        } else {
            flight->failure = failure;
        }
    }
    m_refreshFinished.notify_all();
    if (superseded) {
        return std::nullopt;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return accessToken;
}

std::optional<AccountService::SessionCredentials> AccountService::loadTokens() {
    {
        const std::lock_guard lock(m_mutex);
        if (m_tokens) {
            return m_tokens;
        }
    }
    const std::lock_guard storeLock(m_storeMutex);
    {
        const std::lock_guard lock(m_mutex);
        if (m_tokens) {
            return m_tokens;
        }
    }
    const auto stored = m_secretStore->load(std::string(sessionAccount));
    if (!stored) {
        return std::nullopt;
    }
    const auto record = decodeSnakeCaseReplyOr<StoredSessionRecord>(
        *stored, AppError::configuration("已保存的云端账户会话无法读取，请退出后重新登录。"));
    const std::lock_guard lock(m_mutex);
    m_tokens = SessionCredentials{record.accessToken, record.refreshToken};
    return m_tokens;
}

void AccountService::save(const AccountTokens& tokens, const RefreshFlight* flight) {
    const std::string record = encodeJSON(tokens);
    if (record == "{}") {
        throw AppError::configuration("账户会话无法保存：内容不是有效的 UTF-8 文本。");
    }
    const std::lock_guard storeLock(m_storeMutex);
    {
        const std::lock_guard lock(m_mutex);
        if (flight && flight->stop.stop_requested()) {
            throw CancellationError(); // signed out (or in anew) while the refresh was under way
        }
        if (!flight && m_refresh) {
            // A new sign-in: the refresh of the old session must not overwrite it.
            m_refresh->stop.request_stop();
            m_refresh.reset();
        }
    }
    m_secretStore->save(record, std::string(sessionAccount));
    const std::chrono::seconds lifetime{std::max<std::int64_t>(tokens.expiresIn, 0)};
    const std::lock_guard lock(m_mutex);
    m_tokens = SessionCredentials{tokens.accessToken, tokens.refreshToken};
    m_refreshedAt = m_now();
    m_reuseWindow =
        std::min<std::chrono::seconds>(tokenReuseWindow, std::max(lifetime / 2, lifetime - expiryMargin));
}

void AccountService::clearLocalSession() noexcept {
    clearLocalSessionIf([](const SessionCredentials&) { return true; });
}

void AccountService::clearLocalSessionIf(const SessionTest& refusedSession) noexcept {
    const std::lock_guard storeLock(m_storeMutex);
    {
        const std::lock_guard lock(m_mutex);
        if (m_tokens && !refusedSession(*m_tokens)) {
            return;
        }
        if (m_refresh) {
            m_refresh->signedOut = true;
            m_refresh->stop.request_stop();
            m_refresh.reset();
        }
        m_tokens.reset();
    }
    m_secretStore->deleteSecret(std::string(sessionAccount));
}

HttpResponse AccountService::request(std::string_view path, std::string_view method, const Json* body,
                                     const std::string* token, const SessionTest* endsSessionOn401,
                                     std::stop_token stop) {
    const auto address = m_baseURL ? CloudServiceAddress::parse(*m_baseURL) : std::nullopt;
    if (!address) {
        throw AppError::configuration("尚未配置账户服务地址。");
    }
    HttpRequest httpRequest;
    httpRequest.method = std::string(method);
    httpRequest.url = address->url("v1/" + std::string(path));
    httpRequest.connectTimeout = 30s;
    httpRequest.idleTimeout = 30s;
    httpRequest.maximumBodySize = accountReplyLimit;
    httpRequest.headers.set("Content-Type", "application/json");
    httpRequest.headers.set("X-Mosswick-Device-ID", m_deviceIdentifier());
    // The account API is told the product, not the version.
    httpRequest.headers.set("X-Mosswick-App-Version", "Mosswick");
    if (token) {
        httpRequest.headers.set("Authorization", "Bearer " + *token);
    }
    if (body) {
        httpRequest.body = HttpBytesBody{cloudRequestJSON(*body), "application/json"};
    }

    const auto response = m_session->send(httpRequest, stop);
    if (!isHTTPStatus(response.statusCode)) {
        throw AppError::configuration("账户服务未返回有效响应。");
    }
    if (response.isSuccess()) {
        return response;
    }
    if (response.statusCode == 401 && endsSessionOn401) {
        clearLocalSessionIf(*endsSessionOn401);
    }
    throw AccountRequestError(
        response.statusCode,
        cloudRefusalMessage(response.body, "账户请求失败（" + std::to_string(response.statusCode) + "）。"));
}

HttpResponse AccountService::authorizedRequest(std::string_view path, std::string_view method,
                                               const Json* body, std::stop_token stop) {
    const std::string token = accessToken(stop);
    try {
        return request(path, method, body, &token, nullptr, stop);
    } catch (const AccountRequestError& error) {
        if (error.status() != 401) {
            throw;
        }
    }
    // The token was refused before its time (revoked, or the service's
    // clock differs): renew it once; a refused refresh ends the session.
    const std::string renewed = accessToken(stop, &token);
    const SessionTest refused = [&](const SessionCredentials& session) {
        return session.accessToken == renewed;
    };
    return request(path, method, body, &renewed, &refused, stop);
}

} // namespace vellicor
