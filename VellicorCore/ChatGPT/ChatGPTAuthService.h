#pragma once

#include "ChatGPT/ChatGPTAccountMetadata.h"
#include "ChatGPT/ChatGPTAccountSummary.h"
#include "ChatGPT/ChatGPTCredential.h"
#include "ChatGPT/ChatGPTOAuthEndpoints.h"
#include "Platform/Clock.h"
#include "Platform/Uuid.h"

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
// the disk; writes of the file and of credentials are ordered by a second
// mutex, so the file always ends up holding the latest state. Operations that
// wait on the network re-read the state afterwards.
class ChatGPTAuthService {
public:
    static constexpr std::string_view accountReferencePrefix = "siwc:";
    static constexpr std::string_view credentialAccountPrefix = "chatgpt.oauth.";

    // Reads the metadata file when there is one; a missing, unreadable or
    // undecodable file (such as one without "hostID") starts fresh metadata
    // with a new host identifier, silently, and nothing is written until the
    // next change. Without `metadataURL` the metadata lives in memory only
    // and the disk is never touched. `makeUUID` draws the host identifier and
    // the revisions.
    ChatGPTAuthService(std::shared_ptr<SecretStore> secretStore,
                       std::optional<std::filesystem::path> metadataURL, std::shared_ptr<HttpClient> session,
                       ChatGPTOAuthEndpoints endpoints = {}, NowFunction now = systemNow(),
                       UUIDFunction makeUUID = makeUUIDString);

    // The stored accounts in order, then a placeholder (empty subject, no
    // credentials) for each pending client that is not a stored account.
    std::vector<ChatGPTAccountSummary> accounts() const;

    std::optional<std::string> activeID() const;

    // The installation's host identifier. Writes the metadata file first
    // (every call), so the identifier becomes permanent with the first
    // sign-in attempt; throws the file error (std::filesystem::filesystem_error)
    // when that fails.
    std::string hostID();

    // Finishes a browser sign-in: checks the callback, exchanges the code,
    // fetches the issuer's key set, verifies the ID token, checks the grant,
    // stores the credential and the account, makes it active and returns its
    // reference. Blocks on the network. A new client the issuer registered
    // stays pending (listed as a placeholder) even when a later step fails.
    // Throws AppError::configuration "ChatGPT 未返回账户身份，请重新登录。",
    // "无法验证 ChatGPT 账户签名，请重试。", "登录账户与已保存的账户不匹配，
    // 请重新选择账户。", "此账户尚未允许 Mosswick 使用 ChatGPT 订阅额度，请重新
    // 登录并授权。"; passes on the errors of the callback check, the token
    // endpoint, the ID-token check, the transport, the secret store and the
    // file write unchanged; CancellationError when stopped before anything
    // is stored.
    std::string complete(const ChatGPTOAuthAttempt& attempt, std::string_view callbackURL,
                         std::stop_token stop = {});

    // Makes a stored account with credentials the active one and returns its
    // reference. Throws AppError::configuration "请先重新登录此 ChatGPT 账户。"
    // for any other id (placeholders included; nothing changes), and the
    // file error of the write (the account stays active in memory).
    std::string activate(std::string_view clientID);

private:
    // The credential of an account, from the cache or the secret store.
    // Throws AppError::configuration "ChatGPT 登录凭证不可用，请重新登录。"
    // without one, and the secret store's or decoder's error unchanged.
    ChatGPTCredential load(const std::string& clientID);
    // Stores a credential; the cache changes only once the store accepted it.
    void save(const ChatGPTCredential& credential, const std::string& clientID);
    // Writes the metadata file (nothing without a location); the file error
    // reaches the caller and the memory state keeps the change.
    void persistMetadata();
    std::string freshUUID() const;

    const std::shared_ptr<SecretStore> m_secretStore;
    const std::optional<std::filesystem::path> m_metadataURL;
    const std::shared_ptr<HttpClient> m_session;
    const ChatGPTOAuthEndpoints m_endpoints;
    const NowFunction m_now;
    const UUIDFunction m_makeUUID;

    mutable std::mutex m_mutex;
    ChatGPTAccountMetadata m_metadata;                      // guarded by m_mutex
    std::map<std::string, ChatGPTCredential> m_credentials; // guarded by m_mutex
    // Replaced whenever the active account is set or cleared, so work that
    // waited on the network can tell the account changed meanwhile.
    std::string m_revision; // guarded by m_mutex

    // Held across a metadata file write or a credential save, never by a reader.
    std::mutex m_writeMutex;
};

} // namespace vellicor
