#pragma once

#include "ChatGPT/ChatGPTAccountMetadata.h"
#include "ChatGPT/ChatGPTAccountSummary.h"
#include "ChatGPT/ChatGPTCredential.h"
#include "ChatGPT/ChatGPTOAuthEndpoints.h"
#include "Platform/Clock.h"
#include "Platform/Uuid.h"

#include <condition_variable>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

class HttpClient;
class SecretStore;
struct ChatGPTOAuthAttempt;

// The store of the ChatGPT accounts signed in on this computer. The account
// list, the active account and the installation's host identifier live in
// "chatgpt_accounts.json" (mode 0600, written whole after every change; the
// memory copy is the authority while the process runs); each signed-in
// account's tokens live only in the secret store, under
// "chatgpt.oauth.<account id>". Outside this store an account is named by its
// reference "siwc:<account id>".
//
// One store exists for the life of the process. Thread-safe: the state is
// guarded by a mutex that is never held across the network, the keyring or
// the disk; writes of the file and of credentials (and a sign-out's removal)
// are ordered by a second mutex, so the file always ends up holding the
// latest state and a renewal can never store tokens of an account that was
// signed out meanwhile. Operations that wait on the network re-read the
// state afterwards.
class ChatGPTAuthService {
public:
    static constexpr std::string_view accountReferencePrefix = "siwc:";
    static constexpr std::string_view credentialAccountPrefix = "chatgpt.oauth.";

    // Reads the metadata file when there is one; a missing, unreadable or
    // undecodable file (such as one without "hostID") starts fresh metadata
    // with a new host identifier, silently, and nothing is written until the
    // next change. Without `metadataPath` the metadata lives in memory only
    // and the disk is never touched. `makeUUID` draws the host identifier and
    // the revisions.
    ChatGPTAuthService(std::shared_ptr<SecretStore> secretStore,
                       std::optional<std::filesystem::path> metadataPath, std::shared_ptr<HttpClient> session,
                       ChatGPTOAuthEndpoints endpoints = {}, NowFunction now = systemNow(),
                       UUIDFunction makeUUID = makeUUIDString);

    // The issuer's addresses, which the browser half of a sign-in uses too.
    const ChatGPTOAuthEndpoints& endpoints() const { return m_endpoints; }

    // The stored accounts in order, then a placeholder (empty subject, no
    // credentials) for each pending client that is not a stored account.
    std::vector<ChatGPTAccountSummary> accounts() const;

    std::optional<std::string> activeID() const;

    // The installation's host identifier. Writes the metadata file first
    // (every call), so the identifier becomes permanent with the first
    // sign-in attempt; throws AppError::configuration "无法保存 ChatGPT 账户
    // 信息。" when that fails.
    std::string hostID();

    // Finishes a browser sign-in: checks the callback, exchanges the code,
    // fetches the issuer's key set, verifies the ID token, checks the grant,
    // stores the credential and the account, makes it active and returns its
    // reference. Blocks on the network. A new client the issuer registered
    // stays pending (listed as a placeholder) even when a later step fails.
    // Throws AppError::configuration "ChatGPT 未返回账户身份，请重新登录。",
    // "无法验证 ChatGPT 账户签名，请重试。" (a key set or token that does not
    // decode included), "登录账户与已保存的账户不匹配，请重新选择账户。", "此
    // 账户尚未允许 Mosswick 使用 ChatGPT 订阅额度，请重新登录并授权。", "ChatGPT
    // 登录服务返回的数据无法读取，请重新登录。" for a token reply that does
    // not decode, "无法保存 ChatGPT 账户信息。"; passes on the other errors of
    // the callback check, the token endpoint, the ID-token check, the
    // transport and the secret store unchanged; CancellationError when
    // stopped before anything is stored.
    std::string complete(const ChatGPTOAuthAttempt& attempt, std::string_view callbackURL,
                         std::stop_token stop = {});

    // Makes a stored account with credentials the active one and returns its
    // reference. Throws AppError::configuration "请先重新登录此 ChatGPT 账户。"
    // for any other id (placeholders included; nothing changes), and
    // "无法保存 ChatGPT 账户信息。" when the write fails (the account stays
    // active in memory).
    std::string activate(std::string_view clientID);

    // Turns the subscription's stored credential into a bearer token.
    // Without the "siwc:" prefix the value is a hand-entered token and is
    // returned as ChatGPTSubscriptionService::validatedAccessToken gives it.
    // A reference must name the active account; its access token is
    // returned as stored while it expires more than 60 seconds from now,
    // else renewed at the issuer first. At most one renewal per account is
    // in flight: concurrent callers wait for the same one, and the caller
    // that started it finishes it even when stopped, because the issuer
    // rotates the refresh token and the new one must be stored. Blocks.
    // Throws AppError::configuration "ChatGPT 账户已切换或退出，请重新开始此
    // 操作。" when the account is not the active one (nothing sent), "ChatGPT
    // 订阅授权已失效，请重新登录。" when the renewed grant lacks a required
    // scope or a new refresh token (nothing stored), "ChatGPT 账户已退出，请
    // 重新登录。" when the account was signed out during the renewal (nothing
    // stored), "ChatGPT 账户已切换或退出，请重试。" when the active account
    // changed during it (the renewed tokens stay stored); the token check's,
    // load's, token endpoint's, transport's and secret store's errors
    // unchanged; CancellationError when stopped while waiting for another
    // caller's renewal.
    std::string accessToken(std::string_view credential, std::stop_token stop = {});

    // Signs the active account out on this computer, then asks the issuer to
    // revoke its refresh token (RFC 7009). The local part comes first and
    // never waits for the network: the account stays listed without
    // credentials, its keyring item is deleted, no account is active, and a
    // renewal under way is taken over (its callers fail; its new refresh
    // token is the one revoked). The revocation goes only to the endpoint
    // the issuer's discovery document names, and only when that is https on
    // the issuer's own host. Returns true when there was no active account
    // (nothing happens) or the issuer answered the revocation with 200;
    // false when the account is signed out here but the revocation was not
    // confirmed (no credential to revoke, discovery or revocation failed).
    // Blocks. Throws the metadata file's write error (the local sign-out
    // stays in effect, nothing is sent) and CancellationError when stopped
    // after the local sign-out.
    bool signOut(std::stop_token stop = {});

    // The same for any stored account, active or not, so no keyring item
    // outlives an account the user removed. Signing out an inactive account
    // leaves the active one as it is. An id that names no stored account
    // only has any leftover keyring item deleted and gives true.
    bool signOut(const std::string& accountID, std::stop_token stop = {});

private:
    // The renewal of one account's tokens under way, shared by every caller
    // waiting for it and known by its address. Fields guarded by m_mutex.
    struct Renewal {
        bool finished = false;
        bool takenBySignOut = false; // its callers must store nothing
        std::optional<ChatGPTCredential> credential;
        std::exception_ptr failure;
    };

    // Asks the token endpoint for new tokens with the credential's refresh
    // token. Throws as accessToken() describes; never stopped.
    ChatGPTCredential renewedCredential(const std::string& clientID, const ChatGPTCredential& current) const;
    // Steps after a finished renewal: store its credential unless the
    // account was signed out meanwhile, then refuse the token when the
    // active account changed since `revision`.
    std::string finishRenewal(const std::string& clientID, const Renewal& renewal,
                              const std::string& revision);
    bool signOutAccount(const std::optional<std::string>& requestedID, std::stop_token stop);
    // Asks the issuer to revoke a refresh token; true only for a 200 reply.
    bool revoke(const std::string& clientID, const std::string& refreshToken, std::stop_token stop) const;

    // The credential of an account, from the cache or the secret store.
    // Throws AppError::configuration "ChatGPT 登录凭证不可用，请重新登录。"
    // without one or with one that does not decode, and the secret store's
    // error unchanged.
    ChatGPTCredential load(const std::string& clientID);
    // Stores a credential; the cache changes only once the store accepted it.
    void save(const ChatGPTCredential& credential, const std::string& clientID);
    void saveHoldingWriteLock(const ChatGPTCredential& credential, const std::string& clientID);
    // Writes the metadata file (nothing without a location); a failed write
    // ("无法保存 ChatGPT 账户信息。")
    // reaches the caller and the memory state keeps the change.
    void persistMetadata();
    void persistMetadataHoldingWriteLock();
    std::string freshUUID() const;

    const std::shared_ptr<SecretStore> m_secretStore;
    const std::optional<std::filesystem::path> m_metadataPath;
    const std::shared_ptr<HttpClient> m_session;
    const ChatGPTOAuthEndpoints m_endpoints;
    const NowFunction m_now;
    const UUIDFunction m_makeUUID;

    mutable std::mutex m_mutex;
    ChatGPTAccountMetadata m_metadata;                           // guarded by m_mutex
    std::map<std::string, ChatGPTCredential> m_credentials;      // guarded by m_mutex
    std::map<std::string, std::shared_ptr<Renewal>> m_refreshes; // guarded by m_mutex
    std::condition_variable_any m_renewalFinished;               // with m_mutex
    // Replaced whenever the active account is set or cleared, so work that
    // waited on the network can tell the account changed meanwhile.
    std::string m_revision; // guarded by m_mutex

    // Held across a metadata file write, a credential save or a sign-out's
    // local steps, never by a reader; taken before m_mutex.
    std::mutex m_writeMutex;
};

} // namespace vellicor
