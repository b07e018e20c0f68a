#include "ChatGPT/ChatGPTAuthService.h"

#include "ChatGPT/ChatGPTIDToken.h"
#include "ChatGPT/ChatGPTOAuth.h"
#include "ChatGPT/ChatGPTOAuthAttempt.h"
#include "ChatGPT/ChatGPTSubscriptionService.h"
#include "Platform/AppError.h"
#include "Platform/AtomicFile.h"
#include "Platform/HttpClient.h"
#include "Platform/Json.h"
#include "Platform/SecretStore.h"
#include "Platform/URLComponents.h"
#include "Platform/UnicodeText.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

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
// A token expiring later than this is used as it is; sooner, it is renewed
// first, so a request never starts with a token about to lapse.
constexpr auto accessTokenRenewalMargin = 60s;
// A discovery document is a few kilobytes; the revocation reply is not read.
constexpr std::uint64_t discoveryDocumentLimit = 1024 * 1024;
constexpr std::uint64_t revocationReplyLimit = 1024 * 1024;

// The token endpoint's reply; one that is not the token record fails with
// words a banner can show.
ChatGPTTokenResponse readableTokens(HttpClient& session, const std::string& tokenEndpoint,
                                    const std::map<std::string, std::string>& fields,
                                    std::stop_token stop = {}) {
    try {
        return ChatGPTOAuth::tokens(session, tokenEndpoint, fields, std::move(stop));
    } catch (const JSONDecodeError&) {
        throw AppError::configuration("ChatGPT 登录服务返回的数据无法读取，请重新登录。");
    }
}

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

Date tokenExpiry(Date now, double expiresInSeconds) {
    return now + std::chrono::duration_cast<Date::duration>(
                     std::chrono::duration<double>(std::min(expiresInSeconds, longestTokenLifetimeSeconds)));
}

bool hasSignedInAccount(const ChatGPTAccountMetadata& metadata, std::string_view clientID) {
    return std::any_of(metadata.accounts.begin(), metadata.accounts.end(),
                       [&](const ChatGPTAccountSummary& account) {
                           return account.id == clientID && account.hasCredentials;
                       });
}

} // namespace

ChatGPTAuthService::ChatGPTAuthService(std::shared_ptr<SecretStore> secretStore,
                                       std::optional<std::filesystem::path> metadataPath,
                                       std::shared_ptr<HttpClient> session, ChatGPTOAuthEndpoints endpoints,
                                       NowFunction now, UUIDFunction makeUUID)
    : m_secretStore(std::move(secretStore))
    , m_metadataPath(std::move(metadataPath))
    , m_session(std::move(session))
    , m_endpoints(std::move(endpoints))
    , m_now(std::move(now))
    , m_makeUUID(std::move(makeUUID)) {
    m_revision = freshUUID();
    std::optional<ChatGPTAccountMetadata> stored;
    if (m_metadataPath) {
        stored = readAccountMetadata(*m_metadataPath);
    }
    if (stored) {
        m_metadata = std::move(*stored);
    } else {
        m_metadata.hostID = "urn:uuid:" + asciiLowercased(freshUUID());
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
        if (!hasSignedInAccount(m_metadata, clientID)) {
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

    const ChatGPTTokenResponse reply = readableTokens(*m_session, m_endpoints.tokenEndpoint(),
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
    ChatGPTIdentity identity;
    try {
        identity = ChatGPTIDToken::verify(*reply.idToken, accountID, attempt.nonce, keySet.body, m_now(),
                                          m_endpoints.issuer);
    } catch (const JSONDecodeError&) {
        throw AppError::configuration("无法验证 ChatGPT 账户签名，请重试。");
    }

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
    credential.expiresAt = tokenExpiry(m_now(), reply.expiresIn);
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
    ChatGPTCredential credential;
    try {
        credential = decodeJSONStrict<ChatGPTCredential>(*stored);
    } catch (const JSONDecodeError&) {
        throw AppError::configuration("ChatGPT 登录凭证不可用，请重新登录。");
    }
    const std::lock_guard lock(m_mutex);
    // A sign-out may have removed the item since it was read; its tokens
    // must not come back through the cache.
    if (hasSignedInAccount(m_metadata, clientID)) {
        m_credentials[clientID] = credential;
    }
    return credential;
}

void ChatGPTAuthService::saveHoldingWriteLock(const ChatGPTCredential& credential,
                                              const std::string& clientID) {
    const std::string text = encodeJSON(toJSON(credential));
    if (text == "{}") {
        // Only text that is not UTF-8 fails to encode; storing "{}" would
        // lose the account's tokens.
        throw AppError::configuration("无法将凭据写入 Keychain。");
    }
    m_secretStore->save(text, std::string(credentialAccountPrefix) + clientID);
    const std::lock_guard lock(m_mutex);
    m_credentials[clientID] = credential;
}

void ChatGPTAuthService::save(const ChatGPTCredential& credential, const std::string& clientID) {
    const std::lock_guard write(m_writeMutex);
    saveHoldingWriteLock(credential, clientID);
}

void ChatGPTAuthService::persistMetadata() {
    const std::lock_guard write(m_writeMutex);
    persistMetadataHoldingWriteLock();
}

void ChatGPTAuthService::persistMetadataHoldingWriteLock() {
    if (!m_metadataPath) {
        return;
    }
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
    try {
        writeFileAtomically(*m_metadataPath, text,
                            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    } catch (const std::filesystem::filesystem_error&) {
        // The library's English says nothing to the user; the old file stays.
        throw AppError::configuration("无法保存 ChatGPT 账户信息。");
    }
}

std::string ChatGPTAuthService::accessToken(std::string_view credentialText, std::stop_token stop) {
    if (!credentialText.starts_with(accountReferencePrefix)) {
        return ChatGPTSubscriptionService::validatedAccessToken(credentialText);
    }
    const std::string accountID(credentialText.substr(accountReferencePrefix.size()));
    const auto requireActive = [&] { // m_mutex held
        if (m_metadata.activeID != accountID) {
            throw AppError::configuration("ChatGPT 账户已切换或退出，请重新开始此操作。");
        }
    };
    {
        const std::lock_guard lock(m_mutex);
        requireActive();
    }
    const ChatGPTCredential loaded = load(accountID);

    std::shared_ptr<Renewal> renewal;
    ChatGPTCredential current;
    std::string revision;
    bool startsRenewal = false;
    {
        const std::lock_guard lock(m_mutex);
        requireActive();
        // A renewal that finished while the keyring was read has cached
        // newer tokens; the loaded refresh token may be spent already.
        const auto cached = m_credentials.find(accountID);
        current = cached != m_credentials.end() ? cached->second : loaded;
        if (current.expiresAt > m_now() + accessTokenRenewalMargin) {
            return current.accessToken;
        }
        revision = m_revision;
        auto& entry = m_refreshes[accountID];
        if (!entry) {
            entry = std::make_shared<Renewal>();
            startsRenewal = true;
        }
        renewal = entry;
    }

    if (startsRenewal) {
        // Not stopped with the caller: once the issuer has rotated the
        // refresh token, only this reply holds the one that still works.
        std::optional<ChatGPTCredential> renewed;
        std::exception_ptr failure;
        try {
            renewed = renewedCredential(accountID, current);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard lock(m_mutex);
            renewal->finished = true;
            renewal->credential = std::move(renewed);
            renewal->failure = failure;
        }
        m_renewalFinished.notify_all();
    } else {
        std::unique_lock lock(m_mutex);
        if (!m_renewalFinished.wait(lock, stop, [&] { return renewal->finished; })) {
            // The caller that started the renewal still finishes and stores it.
            throw CancellationError();
        }
    }

    // Whichever way this ends, the renewal is forgotten once its result has
    // been taken (unless a newer one has replaced it meanwhile).
    const auto forget = [&] {
        const std::lock_guard lock(m_mutex);
        const auto it = m_refreshes.find(accountID);
        if (it != m_refreshes.end() && it->second == renewal) {
            m_refreshes.erase(it);
        }
    };
    try {
        std::string token = finishRenewal(accountID, *renewal, revision);
        forget();
        return token;
    } catch (...) {
        forget();
        throw;
    }
}

ChatGPTCredential ChatGPTAuthService::renewedCredential(const std::string& clientID,
                                                        const ChatGPTCredential& current) const {
    const ChatGPTTokenResponse reply = readableTokens(*m_session, m_endpoints.tokenEndpoint(),
                                                      {
                                                          {"client_id", clientID},
                                                          {"grant_type", "refresh_token"},
                                                          {"refresh_token", current.refreshToken},
                                                          {"resource", m_endpoints.apiResource},
                                                      });
    std::vector<std::string> scopes = reply.scope ? grantedScopes(reply.scope) : current.scopes;
    // Without a new refresh token the next renewal would have to reuse a
    // spent one; such a grant is refused as a whole.
    if (!grantHasScope(scopes, ChatGPTOAuth::directUseScope) ||
        !grantHasScope(scopes, ChatGPTOAuth::invokeScope) || reply.refreshToken.value_or("").empty()) {
        throw AppError::configuration("ChatGPT 订阅授权已失效，请重新登录。");
    }
    ChatGPTCredential credential;
    credential.accessToken = reply.accessToken;
    credential.refreshToken = *reply.refreshToken;
    credential.idToken = reply.idToken.value_or(current.idToken);
    credential.expiresAt = tokenExpiry(m_now(), reply.expiresIn);
    credential.scopes = std::move(scopes);
    return credential;
}

std::string ChatGPTAuthService::finishRenewal(const std::string& clientID, const Renewal& renewal,
                                              const std::string& revision) {
    {
        const std::lock_guard lock(m_mutex);
        if (renewal.failure) {
            std::rethrow_exception(renewal.failure);
        }
    }
    // Held from the check to the save, so a sign-out cannot slip in
    // between and leave this account's tokens in the keyring.
    const std::lock_guard write(m_writeMutex);
    ChatGPTCredential credential;
    bool stored = false;
    {
        const std::lock_guard lock(m_mutex);
        if (!hasSignedInAccount(m_metadata, clientID)) {
            throw AppError::configuration("ChatGPT 账户已退出，请重新登录。");
        }
        // A renewal taken over by a sign-out carries a refresh token that is
        // being revoked; stored, it would replace the tokens of the sign-in
        // that followed.
        if (renewal.takenBySignOut) {
            throw AppError::configuration("ChatGPT 账户已切换或退出，请重试。");
        }
        credential = *renewal.credential;
        const auto cached = m_credentials.find(clientID);
        stored = cached != m_credentials.end() && cached->second == credential; // by another waiting caller
    }
    if (!stored) {
        saveHoldingWriteLock(credential, clientID);
    }
    const std::lock_guard lock(m_mutex);
    if (m_revision != revision || m_metadata.activeID != clientID) {
        // The renewed tokens stay stored: the old refresh token is spent.
        throw AppError::configuration("ChatGPT 账户已切换或退出，请重试。");
    }
    return credential.accessToken;
}

bool ChatGPTAuthService::signOut(std::stop_token stop) {
    return signOutAccount(std::nullopt, std::move(stop));
}

bool ChatGPTAuthService::signOut(const std::string& accountID, std::stop_token stop) {
    return signOutAccount(accountID, std::move(stop));
}

bool ChatGPTAuthService::signOutAccount(const std::optional<std::string>& requestedID, std::stop_token stop) {
    std::string accountID;
    std::optional<ChatGPTCredential> credential;
    std::shared_ptr<Renewal> renewal;
    {
        // The local sign-out never waits for the network; holding the write
        // lock keeps a finishing renewal from storing tokens in between.
        const std::lock_guard write(m_writeMutex);
        bool stored = false;
        {
            const std::lock_guard lock(m_mutex);
            if (requestedID) {
                accountID = *requestedID;
            } else if (m_metadata.activeID) {
                accountID = *m_metadata.activeID;
            } else {
                return true;
            }
            stored =
                std::any_of(m_metadata.accounts.begin(), m_metadata.accounts.end(),
                            [&](const ChatGPTAccountSummary& account) { return account.id == accountID; });
        }
        const std::string secretAccount = std::string(credentialAccountPrefix) + accountID;
        if (!stored) {
            // Not an account of this store (a placeholder, say): only a
            // leftover item could remain.
            {
                const std::lock_guard lock(m_mutex);
                m_credentials.erase(accountID);
            }
            m_secretStore->deleteSecret(secretAccount);
            return true;
        }
        try {
            credential = load(accountID);
        } catch (const std::exception&) {
            // Signed out all the same; there is just nothing to revoke.
        }
        {
            const std::lock_guard lock(m_mutex);
            if (m_metadata.activeID == accountID) {
                m_metadata.activeID.reset();
                m_revision = freshUUID();
            }
            if (const auto it = m_refreshes.find(accountID); it != m_refreshes.end()) {
                renewal = it->second;
                renewal->takenBySignOut = true;
                m_refreshes.erase(it);
            }
            m_credentials.erase(accountID);
            const auto account =
                std::find_if(m_metadata.accounts.begin(), m_metadata.accounts.end(),
                             [&](const ChatGPTAccountSummary& entry) { return entry.id == accountID; });
            account->hasCredentials = false;
        }
        m_secretStore->deleteSecret(secretAccount);
        persistMetadataHoldingWriteLock();
    }

    if (renewal) {
        // The issuer may have rotated the refresh token already: revoke the
        // one the renewal brings back.
        std::unique_lock lock(m_mutex);
        if (!m_renewalFinished.wait(lock, stop, [&] { return renewal->finished; })) {
            throw CancellationError();
        }
        if (renewal->credential) {
            credential = renewal->credential;
        }
    }
    if (!credential) {
        return false;
    }
    return revoke(accountID, credential->refreshToken, std::move(stop));
}

bool ChatGPTAuthService::revoke(const std::string& clientID, const std::string& refreshToken,
                                std::stop_token stop) const {
    try {
        HttpRequest discovery;
        discovery.url = m_endpoints.discoveryURL();
        discovery.maximumBodySize = discoveryDocumentLimit;
        const HttpResponse document = m_session->send(discovery, stop);
        if (document.statusCode != 200) {
            return false;
        }
        const auto parsed = parseJSON(document.body);
        if (!parsed || !parsed->is_object()) {
            return false;
        }
        const auto named = parsed->find("revocation_endpoint");
        if (named == parsed->end() || !named->is_string()) {
            return false;
        }
        // The refresh token goes only to the issuer's own host and port,
        // over TLS, whatever the document names.
        const auto endpoint = URLComponents::parse(named->get<std::string>());
        const auto issuer = URLComponents::parse(m_endpoints.issuer);
        if (!endpoint || !issuer || !endpoint->scheme || lowercased(*endpoint->scheme) != "https" ||
            endpoint->normalizedHost().empty() || endpoint->normalizedHost() != issuer->normalizedHost()) {
            return false;
        }
        const auto effectivePort = [](const URLComponents& address) {
            const bool secure = address.scheme && lowercased(*address.scheme) == "https";
            return address.port.value_or(secure ? 443 : 80);
        };
        if (effectivePort(*endpoint) != effectivePort(*issuer)) {
            return false;
        }
        // Sent to the address as read here, so the transport cannot
        // understand the text differently.
        HttpRequest revocation =
            ChatGPTOAuth::formRequest(endpoint->string(), {
                                                              {"client_id", clientID},
                                                              {"token", refreshToken},
                                                              {"token_type_hint", "refresh_token"},
                                                          });
        revocation.maximumBodySize = revocationReplyLimit;
        return m_session->send(revocation, stop).statusCode == 200;
    } catch (const AppError&) {
        // Transport failures only decide the result: the account is signed
        // out here either way.
        return false;
    }
}

std::string ChatGPTAuthService::freshUUID() const {
    return m_makeUUID();
}

} // namespace vellicor
