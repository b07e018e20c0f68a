#include "Platform/KeychainService.h"

#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"

#include <memory>
#include <mutex>
#include <vector>

#include <libsecret/secret.h>

namespace vellicor {
namespace {

constexpr const char* kWriteRefused = "无法将凭据写入 Keychain。";
constexpr const char* kReadRefused = "无法从 Keychain 读取 API Key。";

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GHashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using GHashTablePtr = std::unique_ptr<GHashTable, GHashTableUnref>;

struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// Our own schema, so items of other programs that happen to use the same
// attribute names never match.
const SecretSchema* itemSchema() {
    static const SecretSchema schema = [] {
        SecretSchema built{};
        built.name = "app.vellicor.Secret";
        built.flags = SECRET_SCHEMA_NONE;
        built.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        built.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return built;
    }();
    return &schema;
}

// libsecret keeps one process-wide connection and session whose set-up and
// shared proxies are not documented as safe for concurrent use, so keyring
// calls are serialised. They are short; a dead service fails at the D-Bus
// call timeout instead of waiting forever.
std::mutex& keyringMutex() {
    static std::mutex mutex;
    return mutex;
}

// The attribute table borrows the texts; they must outlive it.
GHashTablePtr itemAttributes(const std::string& service, const std::string& account) {
    GHashTablePtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(attributes.get(), const_cast<char*>("account"), const_cast<char*>(account.c_str()));
    return attributes;
}

// Throws `message` when libsecret reported an error or gave nothing back.
// libsecret's own error text is dropped on purpose: it never reaches the user
// or a log, which keeps anything about the item out of both.
void require(bool succeeded, GError* rawError, const char* message) {
    GErrorPtr error(rawError);
    if (!succeeded || error) {
        throw AppError::configuration(message);
    }
}

GObjectPtr<SecretService> connect(const char* message) {
    GError* error = nullptr;
    GObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
    require(service != nullptr, error, message);
    return service;
}

// Every item of the schema with these attributes, locked or not. Searching
// without the unlock flag is what keeps a locked keyring from prompting.
std::vector<GObjectPtr<SecretItem>> findItems(SecretService* service, GHashTable* attributes,
                                              const char* message) {
    GError* error = nullptr;
    GList* found =
        secret_service_search_sync(service, itemSchema(), attributes, SECRET_SEARCH_ALL, nullptr, &error);
    std::vector<GObjectPtr<SecretItem>> items;
    for (GList* node = found; node != nullptr; node = node->next) {
        items.emplace_back(static_cast<SecretItem*>(node->data));
    }
    g_list_free(found);
    require(true, error, message);
    return items;
}

} // namespace

KeychainService::KeychainService(std::string service)
    : m_service(std::move(service)) {}

void KeychainService::save(const std::string& secret, const std::string& account) {
    // A text that is not UTF-8 could be written but never read back.
    if (!isValidUTF8(secret)) {
        throw AppError::configuration(kWriteRefused);
    }
    const std::lock_guard lock(keyringMutex());
    const auto service = connect(kWriteRefused);
    const auto attributes = itemAttributes(m_service, account);
    const SecretValuePtr value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));

    const auto items = findItems(service.get(), attributes.get(), kWriteRefused);
    if (!items.empty()) {
        // Refuse before writing anything, so matching items never disagree.
        for (const auto& item : items) {
            if (secret_item_get_locked(item.get())) {
                throw AppError::configuration(kWriteRefused);
            }
        }
        for (const auto& item : items) {
            GError* error = nullptr;
            const bool written = secret_item_set_secret_sync(item.get(), value.get(), nullptr, &error);
            require(written, error, kWriteRefused);
        }
        return;
    }

    GError* error = nullptr;
    const GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
    require(collection != nullptr, error, kWriteRefused);
    // Unlocking or creating a collection would ask the user for a password.
    if (secret_collection_get_locked(collection.get())) {
        throw AppError::configuration(kWriteRefused);
    }
    const std::string label = m_service + " " + account;
    const GObjectPtr<SecretItem> created(secret_item_create_sync(collection.get(), itemSchema(),
                                                                 attributes.get(), label.c_str(), value.get(),
                                                                 SECRET_ITEM_CREATE_NONE, nullptr, &error));
    require(created != nullptr, error, kWriteRefused);
}

std::optional<std::string> KeychainService::load(const std::string& account) {
    const std::lock_guard lock(keyringMutex());
    const auto service = connect(kReadRefused);
    const auto attributes = itemAttributes(m_service, account);
    const auto items = findItems(service.get(), attributes.get(), kReadRefused);
    if (items.empty()) {
        return std::nullopt;
    }
    SecretItem* readable = nullptr;
    for (const auto& item : items) {
        if (!secret_item_get_locked(item.get())) {
            readable = item.get();
            break;
        }
    }
    if (readable == nullptr) {
        throw AppError::configuration(kReadRefused);
    }
    GError* error = nullptr;
    const bool loaded = secret_item_load_secret_sync(readable, nullptr, &error);
    require(loaded, error, kReadRefused);
    const SecretValuePtr value(secret_item_get_secret(readable));
    if (!value) {
        throw AppError::configuration(kReadRefused);
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    std::string text = bytes != nullptr ? std::string(bytes, length) : std::string();
    if (!isValidUTF8(text)) {
        throw AppError::configuration(kReadRefused);
    }
    return text;
}

void KeychainService::deleteSecret(const std::string& account) noexcept {
    try {
        const std::lock_guard lock(keyringMutex());
        const auto service = connect(kWriteRefused);
        const auto attributes = itemAttributes(m_service, account);
        for (const auto& item : findItems(service.get(), attributes.get(), kWriteRefused)) {
            if (secret_item_get_locked(item.get())) {
                continue;
            }
            GError* error = nullptr;
            secret_item_delete_sync(item.get(), nullptr, &error);
            if (error != nullptr) {
                g_error_free(error);
            }
        }
    } catch (...) {
        // Deleting never reports; an item left behind is found and replaced
        // by the next save.
    }
}

} // namespace vellicor
