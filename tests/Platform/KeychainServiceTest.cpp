/*
 * Exercises KeychainService against a running keyring: saving, replacing, loading and deleting
 * secrets, keeping services apart, and use from several threads. A probe made once per suite
 * decides whether the tests can run, and SetUp fails each of them if not. Tests note the service
 * and account of what they store in m_stored, which TearDown walks to delete the items. Random
 * service names keep runs from meeting each other's items or those of the application.
 */
#include "Platform/KeychainService.h"

#include "Platform/AppError.h"
#include "Platform/Uuid.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vellicor {
namespace {

// These tests use the real Secret Service of the session. Every test works in
// services of its own and removes what it stored.
class KeychainServiceTest : public ::testing::Test {
protected:
    // GoogleTest calls this once, before the first test of the suite. A save that throws and a
    // load that returns something else both leave the keyring marked as not ready.
    static void SetUpTestSuite() {
        // One round trip tells a missing or locked keyring apart from a fault
        // under test, and turns it into one clear failure per test.
        KeychainService probe("VellicorAppTest-probe-" + makeUUIDString());
        try {
            probe.save("probe", "probe");
            s_keyringReady = probe.load("probe") == "probe";
        } catch (const AppError&) {
            s_keyringReady = false;
        }
        // Stands after the try block so that it runs on both paths, including when save succeeded
        // and load then failed.
        probe.deleteSecret("probe");
    }

    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so an unreachable keyring
        // shows up as a failure and not as a pass. TearDown still runs, with nothing recorded yet.
        if (!s_keyringReady) {
            GTEST_FAIL() << "No unlocked Secret Service keyring is reachable. Run this binary through "
                            "scripts/test-session, which starts a private D-Bus session with an unlocked "
                            "gnome-keyring-daemon.";
        }
    }

    void TearDown() override {
        // An account may be listed twice or already be deleted by its test. The loop relies on
        // deleteSecret accepting a missing item, which DeletingAMissingItemIsQuiet checks.
        for (const auto& [service, account] : m_stored) {
            KeychainService(service).deleteSecret(account);
        }
    }

    static std::string uniqueService() { return "VellicorAppTest-" + makeUUIDString(); }

    // Saves through `store` and remembers the item for clean-up.
    void save(KeychainService& store, const std::string& secret, const std::string& account) {
        // Recorded before the save, so the item is cleaned up even if save throws after storing
        // something.
        m_stored.emplace_back(store.service(), account);
        store.save(secret, account);
    }

    // GoogleTest builds a new fixture object for each test, so each test gets a service name of
    // its own.
    KeychainService m_store{uniqueService()};
    // (service, account) of every item a test may have stored.
    std::vector<std::pair<std::string, std::string>> m_stored;

private:
    // Static because SetUpTestSuite has no fixture object and the result must outlast the fixtures
    // of the single tests.
    static inline bool s_keyringReady = false;
};

TEST_F(KeychainServiceTest, ApplicationServiceName) {
    // Items are looked up by service, so secrets saved under this name would no longer be found if
    // it changed.
    EXPECT_EQ(KeychainService().service(), "VellicorApp");
}

TEST_F(KeychainServiceTest, SavedSecretLoadsBack) {
    save(m_store, "sk-live-0123456789", "shared.openai_api_key");
    EXPECT_EQ(m_store.load("shared.openai_api_key"), "sk-live-0123456789");
    // Another value of the same service reads the same keyring items.
    EXPECT_EQ(KeychainService(m_store.service()).load("shared.openai_api_key"), "sk-live-0123456789");
}

TEST_F(KeychainServiceTest, SaveReplacesTheSecretOfAnExistingItem) {
    save(m_store, "first", "account.session");
    save(m_store, "second", "account.session");
    EXPECT_EQ(m_store.load("account.session"), "second");

    // One delete leaves nothing behind, so the save updated the item instead
    // of adding a second one.
    m_store.deleteSecret("account.session");
    EXPECT_EQ(m_store.load("account.session"), std::nullopt);
}

TEST_F(KeychainServiceTest, MissingItemGivesNothing) {
    EXPECT_EQ(m_store.load("shared.never_saved"), std::nullopt);
}

TEST_F(KeychainServiceTest, DeleteRemovesTheItem) {
    save(m_store, "token", "chatgpt.oauth.acct-1");
    m_store.deleteSecret("chatgpt.oauth.acct-1");
    EXPECT_EQ(m_store.load("chatgpt.oauth.acct-1"), std::nullopt);

    // Saving again after a delete creates a fresh item.
    save(m_store, "token-2", "chatgpt.oauth.acct-1");
    EXPECT_EQ(m_store.load("chatgpt.oauth.acct-1"), "token-2");
}

TEST_F(KeychainServiceTest, DeletingAMissingItemIsQuiet) {
    m_store.deleteSecret("shared.never_saved");
    m_store.deleteSecret("shared.never_saved");
    EXPECT_EQ(m_store.load("shared.never_saved"), std::nullopt);
}

TEST_F(KeychainServiceTest, ServicesAndAccountsDoNotSeeEachOther) {
    KeychainService other(uniqueService());
    // Both services hold the same account name with different secrets, while the Zotero key exists
    // in one of them. A lookup that ignored either the service or the account would return a wrong
    // row below.
    save(m_store, "mine", "shared.notion_token");
    save(other, "theirs", "shared.notion_token");
    save(m_store, "zotero", "shared.zotero_api_key");

    struct Case {
        KeychainService* store;
        const char* account;
        std::optional<std::string> expected;
    };
    const std::array<Case, 4> cases{{
        {&m_store, "shared.notion_token", "mine"},
        {&other, "shared.notion_token", "theirs"},
        {&m_store, "shared.zotero_api_key", "zotero"},
        {&other, "shared.zotero_api_key", std::nullopt},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.store->service() + " / " + row.account);
        EXPECT_EQ(row.store->load(row.account), row.expected);
    }

    // Deleting in one service leaves the same account of the other alone.
    m_store.deleteSecret("shared.notion_token");
    EXPECT_EQ(m_store.load("shared.notion_token"), std::nullopt);
    EXPECT_EQ(other.load("shared.notion_token"), "theirs");
    EXPECT_EQ(m_store.load("shared.zotero_api_key"), "zotero");
}

TEST_F(KeychainServiceTest, TextsRoundTripUnchanged) {
    // The secrets must come back byte for byte: outer blanks are not trimmed, and e followed by
    // U+0301 is not merged into a single character.
    const std::array<std::pair<const char*, std::string>, 6> cases{{
        {"chinese", "密钥：测试（全角）"},
        {"emoji and combining marks", "🔑 e\u0301 ẞ"},
        {"blanks and line breaks are kept", "  sk-key\t\n"},
        {"json tokens", R"({"access_token":"a/b+c=","refresh":"x\ny"})"},
        {"long", std::string(8192, 'k')},
        {"empty", ""},
    }};
    for (const auto& [name, secret] : cases) {
        SCOPED_TRACE(name);
        // The row name becomes part of the account, so one row does not overwrite another.
        save(m_store, secret, std::string("text.") + name);
        EXPECT_EQ(m_store.load(std::string("text.") + name), secret);
    }
}

TEST_F(KeychainServiceTest, TextThatIsNotUTF8IsRefusedAndNothingIsStored) {
    try {
        // 0xFF and 0xFE cannot occur in UTF-8. The length 5 covers "sk-" and these two bytes.
        save(m_store, std::string("sk-\xff\xfe", 5), "shared.bad");
        FAIL() << "expected the save to be refused";
    } catch (const AppError& error) {
        EXPECT_EQ(error, AppError::configuration("无法将凭据写入 Keychain。"));
    }
    EXPECT_EQ(m_store.load("shared.bad"), std::nullopt);
}

TEST_F(KeychainServiceTest, ConcurrentCallersEachSeeTheirOwnSecret) {
    constexpr int threadCount = 4;
    constexpr int rounds = 5;
    for (int t = 0; t < threadCount; ++t) {
        // All accounts are recorded before any thread starts, because m_stored has no lock. For
        // the same reason the threads call m_store.save directly and not the fixture's save, which
        // appends to that list.
        m_stored.emplace_back(m_store.service(), "thread." + std::to_string(t));
    }
    // Each thread appends to the vector at its own index, so the results need no lock; m_store is
    // the object they share.
    std::array<std::vector<std::optional<std::string>>, threadCount> seen;
    {
        // The destructor of jthread joins, so the end of this block waits for every thread before
        // seen is read.
        std::vector<std::jthread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([this, t, &seen] {
                const std::string account = "thread." + std::to_string(t);
                for (int round = 0; round < rounds; ++round) {
                    const std::string secret = account + ".secret." + std::to_string(round);
                    try {
                        m_store.save(secret, account);
                        seen[static_cast<size_t>(t)].push_back(m_store.load(account));
                    } catch (const AppError& error) {
                        // An exception that left the thread function would end the whole process.
                        // Storing its text instead keeps one entry per round, and the comparison
                        // below then reports it.
                        seen[static_cast<size_t>(t)].push_back("error: " + error.message());
                    }
                }
            });
        }
    }
    for (int t = 0; t < threadCount; ++t) {
        const std::string account = "thread." + std::to_string(t);
        // Stops the test on a wrong count, since the loop below indexes by round. Thread 2 should
        // have read thread.2.secret.3 in round 3, which shows that its own latest save was visible
        // to it.
        ASSERT_EQ(seen[static_cast<size_t>(t)].size(), static_cast<size_t>(rounds));
        for (int round = 0; round < rounds; ++round) {
            EXPECT_EQ(seen[static_cast<size_t>(t)][static_cast<size_t>(round)],
                      account + ".secret." + std::to_string(round));
        }
    }
}

} // namespace
} // namespace vellicor
