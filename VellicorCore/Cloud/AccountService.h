#pragma once

#include "Cloud/AccountSnapshot.h"
#include "Cloud/CloudLLMAuthorizationContext.h"
#include "Platform/Clock.h"
#include "Platform/JsonFwd.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace vellicor {

class HttpClient;
class SecretStore;
struct AccountTokens;
struct HttpResponse;

// The client of the companion cloud service's account API: sign-in,
// registration, password reset and change, sign-out, and a valid access token
// for every other cloud request. The session (access and refresh token) lives
// in the keyring under `sessionAccount`; it is the only state that outlives
// the process.
//
// The access token is reused for a while after each save and refreshed
// before it expires: for 840 seconds, or for less when the service says the
// token lives shorter (its lifetime less a margin). A session read from the
// keyring is refreshed on first use. At most one refresh is in flight; every
// caller that needs a token meanwhile waits for it and gets its outcome.
// A bearer request answered 401 refreshes once and is sent again; the local
// session ends when the refresh is refused (or the renewed token is too).
//
// Passwords, tokens and the device identifier go only to the configured
// address (https, or http to a loopback host), never follow a redirect and
// never appear in an error message.
//
// Blocking and thread-safe; one instance serves the whole application.
// Failures are AppError (configuration: no usable address, a reply that is
// not HTTP, an unreadable device identifier), AccountRequestError (a refusal
// by the service, or no session), the transport's HttpError, AppError::network
// "账户服务返回的数据无法读取，请稍后再试。" for a reply that does not decode,
// AppError::configuration "已保存的云端账户会话无法读取，请退出后重新登录。"
// for a stored session that does not, the keyring's AppError,
// and CancellationError when `stop` is triggered.
class AccountService {
public:
    static constexpr std::string_view sessionAccount = "account.session";
    // Longest reuse of an access token after it was saved.
    static constexpr std::chrono::seconds tokenReuseWindow{840};
    // Taken off the token's own lifetime so it is renewed before it lapses.
    static constexpr std::chrono::seconds expiryMargin{60};

    using DeviceIdentifierFunction = std::function<std::string()>;

    // `baseURL`: the companion cloud service (absent when the deployment has
    // none); `deviceIdentifier`: asked anew for every request, empty text
    // when it cannot be read; `appVersion`: sent by the cloud model and
    // tracking requests ("development" when empty); `deviceName`: sent at
    // sign-in.
    AccountService(std::shared_ptr<HttpClient> session, std::shared_ptr<SecretStore> secretStore,
                   std::optional<std::string> baseURL, DeviceIdentifierFunction deviceIdentifier,
                   NowFunction now = systemNow(), std::string appVersion = VELLICOR_VERSION,
                   std::string deviceName = localDeviceName());
    ~AccountService();
    AccountService(const AccountService&) = delete;
    AccountService& operator=(const AccountService&) = delete;

    // True when a session is held in memory or stored in the keyring.
    bool hasSession();

    // The signed-in account, read from the service; nothing without a session.
    std::optional<AccountSnapshot> restore(std::stop_token stop = {});

    // Signs in, or registers a new account when `registering` is true (sending
    // the confirmation, or empty text without one); stores the session. The
    // e-mail and password are sent as typed. Fails before sending anything
    // when the device identifier is empty.
    AccountSnapshot authenticate(const std::string& email, const std::string& password,
                                 const std::optional<std::string>& confirmation, bool registering,
                                 std::stop_token stop = {});

    // The signed-in account, read with a valid access token.
    AccountSnapshot snapshot(std::stop_token stop = {});

    // Asks for a password-reset mail; the message to show.
    std::string forgotPassword(const std::string& email, std::stop_token stop = {});

    // Changes the password, then ends the local session so the user signs in
    // again with the new one. A 2xx reply with an empty body counts as done.
    void changePassword(const std::string& currentPassword, const std::string& password,
                        const std::string& confirmation, std::stop_token stop = {});

    // Tells the service (every failure ignored), then ends the local session.
    void logout(std::stop_token stop = {}) noexcept;

    // The authorisation values of cloud model and tracking requests: a valid
    // access token, the device identifier as it is (even empty) and the
    // application version.
    CloudLLMAuthorizationContext cloudAuthorization(std::stop_token stop = {});

    // The host's name as the device name shown to the service; "Linux" when
    // the system gives none.
    static std::string localDeviceName();

private:
    struct SessionCredentials {
        std::string accessToken;
        std::string refreshToken;
    };
    struct RefreshFlight;

    std::string accessToken(std::stop_token stop, const std::string* refusedToken = nullptr);
    std::optional<std::string> performRefresh(const std::shared_ptr<RefreshFlight>& flight,
                                              const std::string& refreshToken);
    std::optional<SessionCredentials> loadTokens();
    void save(const AccountTokens& tokens, const RefreshFlight* flight);
    void clearLocalSession() noexcept;
    // Ends the local session only while it is still the one `refusedSession`
    // recognises (or none is in memory): a late refusal of a replaced
    // session must not end its successor.
    using SessionTest = std::function<bool(const SessionCredentials&)>;
    void clearLocalSessionIf(const SessionTest& refusedSession) noexcept;
    bool isFresh(Date now) const; // m_mutex held

    // One request; returns only a 2xx reply. A 401 ends the local session
    // first when `endsSessionOn401` is given (see clearLocalSessionIf).
    HttpResponse request(std::string_view path, std::string_view method, const Json* body,
                         const std::string* token, const SessionTest* endsSessionOn401, std::stop_token stop);
    // A bearer request: 401 refreshes the token once and sends it again.
    HttpResponse authorizedRequest(std::string_view path, std::string_view method, const Json* body,
                                   std::stop_token stop);

    std::shared_ptr<HttpClient> m_session;
    std::shared_ptr<SecretStore> m_secretStore;
    std::optional<std::string> m_baseURL;
    DeviceIdentifierFunction m_deviceIdentifier;
    NowFunction m_now;
    std::string m_appVersion;
    std::string m_deviceName;

    // Serialises reading the stored session into memory, saving it and
    // deleting it, so a sign-out can never interleave with a save. Taken
    // before m_mutex; held across the keyring, never across the network.
    std::mutex m_storeMutex;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_refreshFinished;
    std::optional<SessionCredentials> m_tokens;           // guarded by m_mutex
    std::optional<Date> m_refreshedAt;                    // guarded by m_mutex; nothing: never saved here
    std::chrono::seconds m_reuseWindow{tokenReuseWindow}; // guarded by m_mutex
    std::shared_ptr<RefreshFlight> m_refresh;             // guarded by m_mutex
};

} // namespace vellicor
