#include "ChatGPT/ChatGPTAuthService.h"

#include "ChatGPT/ChatGPTOAuth.h"
#include "ChatGPT/ChatGPTOAuthAttempt.h"
#include "Platform/AppError.h"
#include "Platform/AtomicFile.h"
#include "Platform/HttpClient.h"
#include "Platform/Json.h"
#include "Platform/SecretStore.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace vellicor {

namespace {

using namespace std::chrono_literals;

// The metadata file holds a handful of short records; anything larger was
// not written by this store.
constexpr std::uintmax_t metadataFileLimit = 4 * 1024 * 1024;
// A key set is a few kilobytes.
constexpr std::uint64_t keySetLimit = 1024 * 1024;
// An access token living longer than this is taken to live this long, which
// keeps the expiry a representable date whatever the issuer writes.
constexpr double longestTokenLifetimeSeconds = 10.0 * 365 * 24 * 3600;

std::optional<ChatGPTAccountMetadata> readAccountMetadata(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > metadataFileLimit) {
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        return std::nullopt;
    }
    return decodeJSON<ChatGPTAccountMetadata>(text);
}

std::string lowerASCII(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::vector<std::string> grantedScopes(const std::optional<std::string>& scope) {
    std::vector<std::string> scopes;
    std::string_view rest = scope ? std::string_view(*scope) : std::string_view();
    while (!rest.empty()) {
        const auto space = rest.find(' ');
        const auto piece = rest.substr(0, space);
        if (!piece.empty()) {
            scopes.emplace_back(piece);
        }
        if (space == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(space + 1);
    }
    return scopes;
}

bool grantHasScope(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

ChatGPTAuthService::ChatGPTAuthService(std::shared_ptr<SecretStore> secretStore,
                                       std::optional<std::filesystem::path> metadataURL,
                                       std::shared_ptr<HttpClient> session, ChatGPTOAuthEndpoints endpoints,
                                       NowFunction now, UUIDFunction makeUUID)
    : m_secretStore(std::move(secretStore))
    , m_metadataURL(std::move(metadataURL))
    , m_session(std::move(session))
    , m_endpoints(std::move(endpoints))
    , m_now(std::move(now))
    , m_makeUUID(std::move(makeUUID)) {
    m_revision = freshUUID();
    std::optional<ChatGPTAccountMetadata> stored;
    if (m_metadataURL) {
        stored = readAccountMetadata(*m_metadataURL);
    }
    if (stored) {
        m_metadata = std::move(*stored);
    } else {
        m_metadata.hostID = "urn:uuid:" + lowerASCII(freshUUID());
    }
}

std::vector<ChatGPTAccountSummary> ChatGPTAuthService::accounts() const {
    const std::lock_guard lock(m_mutex);
    std::vector<ChatGPTAccountSummary> result = m_metadata.accounts;
    if (m_metadata.pendingClientIDs) {
        for (const auto& pending : *m_metadata.pendingClientIDs) {
            const bool stored =
                std::any_of(m_metadata.accounts.begin(), m_metadata.accounts.end(),
                            [&](const ChatGPTAccountSummary& account) { return account.id == pending; });
            if (!stored) {
                result.push_back({pending, "", std::nullopt, false});
            }
        }
    }
    return result;
}

std::optional<std::string> ChatGPTAuthService::activeID() const {
    const std::lock_guard lock(m_mutex);
    return m_metadata.activeID;
}

std::string ChatGPTAuthService::hostID() {
    persistMetadata();
    const std::lock_guard lock(m_mutex);
    return m_metadata.hostID;
}

std::string ChatGPTAuthService::activate(std::string_view clientID) {
    {
        const std::lock_guard lock(m_mutex);
        const bool signedIn = std::any_of(m_metadata.accounts.begin(), m_metadata.accounts.end(),
                                          [&](const ChatGPTAccountSummary& account) {
                                              return account.id == clientID && account.hasCredentials;
                                          });
        if (!signedIn) {
            throw AppError::configuration("请先重新登录此 ChatGPT 账户。");
        }
        m_metadata.activeID = std::string(clientID);
        m_revision = freshUUID();
    }
    persistMetadata();
    return std::string(accountReferencePrefix) + std::string(clientID);
}

std::string ChatGPTAuthService::complete(const ChatGPTOAuthAttempt& attempt, std::string_view callbackURL,
                                         std::stop_token stop) {
    if (stop.stop_requested()) {
        throw CancellationError();
    }
    const ChatGPTCallbackGrant grant = attempt.callback(callbackURL);
    const std::string& accountID = grant.clientID;

    std::optional<ChatGPTAccountSummary> known;
    bool newPendingClient = false;
    {
        const std::lock_guard lock(m_mutex);
        const auto it =
            std::find_if(m_metadata.accounts.begin(), m_metadata.accounts.end(),
                         [&](const ChatGPTAccountSummary& account) { return account.id == accountID; });
        if (it != m_metadata.accounts.end()) {
            known = *it;
        }
        if (attempt.clientID == ChatGPTOAuth::defaultClientID && !known) {
            // Remembered before the exchange: the issuer has registered this
            // client already, and the user can sign in to it again even if
            // this sign-in fails from here on.
            if (!m_metadata.pendingClientIDs) {
                m_metadata.pendingClientIDs.emplace();
            }
            auto& pending = *m_metadata.pendingClientIDs;
            pending.push_back(accountID);
            std::sort(pending.begin(), pending.end());
            pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
            newPendingClient = true;
        }
    }
    if (newPendingClient) {
        persistMetadata();
    }

    const ChatGPTTokenResponse reply = ChatGPTOAuth::tokens(*m_session, m_endpoints.tokenEndpoint(),
                                                            {
                                                                {"client_id", accountID},
                                                                {"code", grant.code},
                                                                {"code_verifier", attempt.verifier},
                                                                {"grant_type", "authorization_code"},
                                                                {"redirect_uri", attempt.redirectURI},
                                                                {"resource", m_endpoints.apiResource},
                                                            },
                                                            stop);
    if (!reply.idToken) {
        throw AppError::configuration("ChatGPT 未返回账户身份，请重新登录。");
    }

    // Fetched for every sign-in and never cached: the issuer rotates its keys.
    HttpRequest keySetRequest;
    keySetRequest.url = m_endpoints.keySetURL();
    keySetRequest.maximumBodySize = keySetLimit;
    const HttpResponse keySet = m_session->send(keySetRequest, stop);
    if (keySet.statusCode != 200) {
        throw AppError::configuration("无法验证 ChatGPT 账户签名，请重试。");
    }
    const ChatGPTIdentity identity = ChatGPTOAuth::verifyIDToken(*reply.idToken, accountID, attempt.nonce,
                                                                 keySet.body, m_now(), m_endpoints.issuer);

    if (known && known->subject != identity.subject) {
        throw AppError::configuration("登录账户与已保存的账户不匹配，请重新选择账户。");
    }
    const std::vector<std::string> scopes = grantedScopes(reply.scope);
    if (!grantHasScope(scopes, ChatGPTOAuth::directUseScope) ||
        !grantHasScope(scopes, ChatGPTOAuth::invokeScope) || reply.refreshToken.value_or("").empty()) {
        throw AppError::configuration("此账户尚未允许 Mosswick 使用 ChatGPT 订阅额度，请重新登录并授权。");
    }

    ChatGPTCredential credential;
    credential.accessToken = reply.accessToken;
    credential.refreshToken = *reply.refreshToken;
    credential.idToken = *reply.idToken;
    credential.expiresAt = m_now() + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(
                                         std::min(reply.expiresIn, longestTokenLifetimeSeconds)));
    credential.scopes = scopes;

    if (stop.stop_requested()) {
        throw CancellationError(); // nothing is stored yet
    }
    save(credential, accountID);

    {
        const std::lock_guard lock(m_mutex);
        // Looked up afresh: the list may have changed while the requests ran.
        const ChatGPTAccountSummary summary{accountID, identity.subject, identity.email, true};
        const auto it =
            std::find_if(m_metadata.accounts.begin(), m_metadata.accounts.end(),
                         [&](const ChatGPTAccountSummary& account) { return account.id == accountID; });
        if (it != m_metadata.accounts.end()) {
            *it = summary;
        } else {
            m_metadata.accounts.push_back(summary);
        }
        m_metadata.activeID = accountID;
        if (m_metadata.pendingClientIDs) {
            std::erase(*m_metadata.pendingClientIDs, accountID);
        }
        m_revision = freshUUID();
    }
    persistMetadata();
    return std::string(accountReferencePrefix) + accountID;
}

ChatGPTCredential ChatGPTAuthService::load(const std::string& clientID) {
    {
        const std::lock_guard lock(m_mutex);
        if (const auto it = m_credentials.find(clientID); it != m_credentials.end()) {
            return it->second;
        }
    }
    const auto stored = m_secretStore->load(std::string(credentialAccountPrefix) + clientID);
    if (!stored) {
        throw AppError::configuration("ChatGPT 登录凭证不可用，请重新登录。");
    }
    ChatGPTCredential credential = decodeJSONStrict<ChatGPTCredential>(*stored);
    const std::lock_guard lock(m_mutex);
    m_credentials[clientID] = credential;
    return credential;
}

void ChatGPTAuthService::save(const ChatGPTCredential& credential, const std::string& clientID) {
    const std::string text = encodeJSON(toJSON(credential));
    if (text == "{}") {
        // Only text that is not UTF-8 fails to encode; storing "{}" would
        // lose the account's tokens.
        throw AppError::configuration("无法将凭据写入 Keychain。");
    }
    const std::lock_guard write(m_writeMutex);
    m_secretStore->save(text, std::string(credentialAccountPrefix) + clientID);
    const std::lock_guard lock(m_mutex);
    m_credentials[clientID] = credential;
}

void ChatGPTAuthService::persistMetadata() {
    if (!m_metadataURL) {
        return;
    }
    const std::lock_guard write(m_writeMutex);
    std::string text;
    {
        const std::lock_guard lock(m_mutex);
        text = encodeJSON(toJSON(m_metadata));
    }
    if (text == "{}") {
        // A value that is not UTF-8 text cannot be written; the file keeps
        // its last good contents rather than lose every account.
        throw AppError::configuration("无法保存 ChatGPT 账户信息。");
    }
    writeFileAtomically(*m_metadataURL, text,
                        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

std::string ChatGPTAuthService::freshUUID() const {
    return m_makeUUID();
}

} // namespace vellicor
