/*
 * Checks the service that keeps a shared credential in a keyring, a database row naming the
 * keyring account, and an in-memory cache. A save goes to the keyring first, then the row, then
 * the cache, so a failing step leaves the later ones as they were. A read answers from the cache
 * when it can and otherwise loads from the account named in the row. The fixture supplies an
 * in-memory keyring and a fake clock, and a wrapping keyring slips a save or delete into the
 * middle of a read.
 */
#include "DatabaseTestSupport.h"

#include "Domain/SharedCredentialRecord.h"
#include "Platform/AppError.h"
#include "Storage/SharedCredentialRepository.h"
#include "Storage/SharedCredentialService.h"
#include "Support/FakeClock.h"
#include "Support/InMemorySecretStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace vellicor {
namespace {

class SharedCredentialServiceTest : public test::DatabaseTest {
protected:
    void SetUp() override {
        m_database = std::shared_ptr<AppDatabase>(openDatabase(m_clock.function()));
        m_store = std::make_shared<test::InMemorySecretStore>();
        // The service shares the store and clock with the test, which can therefore change or
        // count keyring access behind its back and predict the times it records.
        m_service = std::make_unique<SharedCredentialService>(
            sharedPart(m_database, &AppDatabase::sharedCredentials), m_store, m_clock.function());
    }

    // Members are destroyed in reverse order, so the service goes first and the clock, whose
    // function both it and the database received, goes last. Keep the clock at the top.
    test::FakeClock m_clock;
    std::shared_ptr<AppDatabase> m_database;
    std::shared_ptr<test::InMemorySecretStore> m_store;
    std::unique_ptr<SharedCredentialService> m_service;
    const SharedCredentialKind m_kind = SharedCredentialKind::notionToken();
};

// A keyring whose next read is overtaken: the hook runs after the secret was
// read and before the caller gets it, as a save or delete on another thread would.
class OvertakenSecretStore final : public SecretStore {
public:
    explicit OvertakenSecretStore(std::shared_ptr<test::InMemorySecretStore> inner)
        : m_inner(std::move(inner)) {}

    // Writes and deletes go straight to the inner store, so changes made through this wrapper are
    // visible in the fixture's store.
    void save(const std::string& secret, const std::string& account) override {
        m_inner->save(secret, account);
    }
    std::optional<std::string> load(const std::string& account) override {
        auto secret = m_inner->load(account);
        // The hook is cleared before it runs, so it fires once and a load made from inside it does
        // not start it again.
        if (auto hook = std::exchange(m_afterNextLoad, nullptr)) {
            hook();
        }
        return secret;
    }
    void deleteSecret(const std::string& account) noexcept override { m_inner->deleteSecret(account); }

    void afterNextLoad(std::function<void()> hook) { m_afterNextLoad = std::move(hook); }

private:
    std::shared_ptr<test::InMemorySecretStore> m_inner;
    std::function<void()> m_afterNextLoad;
};

TEST_F(SharedCredentialServiceTest, ReadOvertakenByADeleteOrSaveNeverCachesTheOldKey) {
    const struct {
        const char* name;
        std::function<void(SharedCredentialService&)> overtake;
        std::optional<std::string> afterwards;
    } cases[] = {
        {"deleted mid-read", [&](SharedCredentialService& service) { service.deleteSecret(m_kind); },
         std::nullopt},
        {"replaced mid-read",
         [&](SharedCredentialService& service) { service.saveSecret("new-key", m_kind); }, "new-key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Saving through the fixture's service fills the keyring and the row, while the second
        // service below starts with an empty cache and has to load.
        m_service->saveSecret("old-key", m_kind);
        auto store = std::make_shared<OvertakenSecretStore>(m_store);
        SharedCredentialService service(sharedPart(m_database, &AppDatabase::sharedCredentials), store,
                                        m_clock.function()); // nothing cached yet
        // The hook calls back into the service on the same thread while secret() is still running.
        // A non-recursive lock held across the keyring read would therefore hang here.
        store->afterNextLoad([&] { c.overtake(service); });
        EXPECT_EQ(service.secret(m_kind), "old-key"); // the overtaken read returns what it read
        // If the first read had cached what it returned, this would still be the old key. It has
        // to show the delete or the save that happened in between.
        EXPECT_EQ(service.secret(m_kind), c.afterwards);
    }
}

TEST_F(SharedCredentialServiceTest, SavesTrimmedAndAnswersFromTheCache) {
    m_service->saveSecret("  secret-token \n", m_kind);
    // Comparing the whole map also shows that nothing was stored under another account.
    EXPECT_EQ(m_store->contents(),
              (std::map<std::string, std::string>{{"shared.notion_token", "secret-token"}}));
    const auto record = m_database->sharedCredentials().sharedCredential(m_kind);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->keychainAccount, "shared.notion_token");
    EXPECT_EQ(record->updatedAt, m_clock.now());
    // The count is taken after the save, so an unchanged count after the read means that the
    // keyring was not asked.
    const auto loads = m_store->loadCount();
    EXPECT_EQ(m_service->secret(m_kind), "secret-token");
    EXPECT_EQ(m_store->loadCount(), loads);
    // U+3000 is the ideographic space, so trimming has to know more than ASCII whitespace. A
    // secret with nothing left after it is refused.
    EXPECT_THROW(m_service->saveSecret(" \n\u3000", m_kind), AppError);
}

TEST_F(SharedCredentialServiceTest, ReadsThroughTheRecordedAccountAndRereadsBlankValues) {
    // The row names an account other than the usual shared.notion_token, which shows that reads
    // follow the row and not a fixed name.
    m_database->sharedCredentials().saveSharedCredential({m_kind, "legacy.notion", m_clock.now()});
    // Written directly to the store, because saveSecret refuses blank text.
    m_store->save("  ", "legacy.notion");
    EXPECT_EQ(m_service->secret(m_kind), std::nullopt);
    const auto loads = m_store->loadCount();
    EXPECT_EQ(m_service->secret(m_kind), std::nullopt);
    EXPECT_EQ(m_store->loadCount(), loads + 1); // nothing blank was cached

    // Saving keeps the older account name of the row.
    m_service->saveSecret("fresh", m_kind);
    EXPECT_EQ(m_store->contents().at("legacy.notion"), "fresh");
    EXPECT_EQ(m_database->sharedCredentials().sharedCredential(m_kind)->keychainAccount, "legacy.notion");
    EXPECT_EQ(m_service->secret(m_kind), "fresh");
}

TEST_F(SharedCredentialServiceTest, DeleteWithoutARowAndWithOne) {
    EXPECT_NO_THROW(m_service->deleteSecret(m_kind));
    EXPECT_EQ(m_service->secret(m_kind), std::nullopt);
    m_service->saveSecret("value", m_kind);
    m_service->deleteSecret(m_kind);
    EXPECT_TRUE(m_store->contents().empty());
    EXPECT_EQ(m_database->sharedCredentials().sharedCredential(m_kind), std::nullopt);
    // A value left behind in the cache would still be returned here, although the keyring and the
    // row are already empty.
    EXPECT_EQ(m_service->secret(m_kind), std::nullopt);
}

TEST_F(SharedCredentialServiceTest, RefusedKeyringWriteLeavesRowAndCacheUnchanged) {
    m_service->saveSecret("old", m_kind);
    m_store->setSavesFail(true);
    try {
        m_service->saveSecret("new", m_kind);
        FAIL() << "save should fail";
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), "无法将凭据写入 Keychain。");
    }
    // The failed save must not have put "new" in the cache.
    EXPECT_EQ(m_service->secret(m_kind), "old");
    // A kind never saved gets no row pointing at a secret that was not stored.
    EXPECT_THROW(m_service->saveSecret("x", SharedCredentialKind::zoteroAPIKey()), AppError);
    EXPECT_EQ(m_database->sharedCredentials().sharedCredential(SharedCredentialKind::zoteroAPIKey()),
              std::nullopt);
}

TEST_F(SharedCredentialServiceTest, FailedRowWriteKeepsTheNewSecretButNotTheRowOrCache) {
    m_service->saveSecret("old", m_kind);
    {
        auto raw = rawConnection();
        // The trigger fires on UPDATE only, so it depends on the first save having created the row
        // and on the second one updating it in place. The keyring still accepts writes, which
        // makes the save fail halfway.
        raw->execute("CREATE TRIGGER block_credentials BEFORE UPDATE ON shared_credentials BEGIN SELECT "
                     "RAISE(ABORT, 'blocked'); END;");
    }
    // Without this step the old and new times would be equal, and the row could not be shown to be
    // unchanged.
    m_clock.advance(std::chrono::hours(1));
    EXPECT_THROW(m_service->saveSecret("new", m_kind), AppError);
    // The keyring was written before the row failed, and that write is not undone.
    EXPECT_EQ(m_store->contents().at("shared.notion_token"), "new");
    EXPECT_LT(m_database->sharedCredentials().sharedCredential(m_kind)->updatedAt, m_clock.now());
    EXPECT_EQ(m_service->secret(m_kind), "old"); // the cache kept its value
}

TEST_F(SharedCredentialServiceTest, RowsNamingOtherSubsystemsSecretsAreRefused) {
    m_store->save("cloud-session-token", "account.session");
    m_store->save("chatgpt-token", "chatgpt.oauth.user-1");
    m_store->save("device-uuid", "account.device_id");
    for (const char* account : {"account.session", "chatgpt.oauth.user-1", "account.device_id"}) {
        SCOPED_TRACE(account);
        // The repository stores the account name as given, so the refusals below have to come from
        // the service.
        m_database->sharedCredentials().saveSharedCredential({m_kind, account, m_clock.now()});
        EXPECT_THROW(m_service->secret(m_kind), AppError);
        EXPECT_THROW(m_service->saveSecret("overwrite", m_kind), AppError);
        // Deleting does not throw for such a row, but it must leave the other subsystem's secret
        // alone, which the checks after the loop confirm.
        m_service->deleteSecret(m_kind);
    }
    EXPECT_EQ(m_store->contents().at("account.session"), "cloud-session-token");
    EXPECT_EQ(m_store->contents().at("chatgpt.oauth.user-1"), "chatgpt-token");
    EXPECT_EQ(m_store->contents().at("account.device_id"), "device-uuid");
}

TEST_F(SharedCredentialServiceTest, RowOperationsListByKindAndReadDamagedRowsAsErrors) {
    EXPECT_TRUE(m_database->sharedCredentials().listSharedCredentials().empty());
    m_database->sharedCredentials().saveSharedCredential(
        {SharedCredentialKind::zoteroAPIKey(), "shared.zotero_api_key", m_clock.now()});
    m_database->sharedCredentials().saveSharedCredential({m_kind, "shared.notion_token", m_clock.now()});
    const auto records = m_database->sharedCredentials().listSharedCredentials();
    ASSERT_EQ(records.size(), 2u);
    // The Notion row was saved second, so its place at the front comes from ordering by kind and
    // not from the order of insertion.
    EXPECT_EQ(records[0].kind, m_kind);
    {
        auto raw = rawConnection();
        // One unreadable time fails the whole list; the row is not skipped, although the other one
        // is intact.
        raw->execute("UPDATE shared_credentials SET updated_at = 'yesterday' WHERE kind = 'notion_token';");
    }
    try {
        m_database->sharedCredentials().listSharedCredentials();
        FAIL() << "a damaged row fails the list";
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), "共享凭证记录不完整。");
    }
}

} // namespace
} // namespace vellicor
