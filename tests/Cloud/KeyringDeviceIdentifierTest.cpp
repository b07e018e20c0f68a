/*
 * Checks that the device identifier is made once, kept in the secret store and handed out only if
 * the store holds it. The maker is a counter, so "UUID-1" or "UUID-2" tells how many identifiers
 * were made before.
 */
#include "Cloud/KeyringDeviceIdentifier.h"

#include "Support/InMemorySecretStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace vellicor {
namespace {

class KeyringDeviceIdentifierTest : public ::testing::Test {
protected:
    // Each call builds a new provider over the same store and counter, which is how a later launch
    // is imitated.
    std::function<std::string()> provider() {
        return keyringDeviceIdentifier(m_store, [this] { return "UUID-" + std::to_string(++m_made); });
    }

    std::shared_ptr<test::InMemorySecretStore> m_store = std::make_shared<test::InMemorySecretStore>();
    std::atomic<int> m_made = 0;
};

TEST_F(KeyringDeviceIdentifierTest, MadeOnceAndKeptAcrossLaunches) {
    const auto first = provider();
    EXPECT_EQ(first(), "UUID-1");
    EXPECT_EQ(first(), "UUID-1");
    EXPECT_EQ(m_store->contents().at("account.device_id"), "UUID-1");
    // A later launch reads the stored one.
    EXPECT_EQ(provider()(), "UUID-1");
    EXPECT_EQ(m_made, 1);
}

TEST_F(KeyringDeviceIdentifierTest, LockedKeyringGivesEmptyTextAndStoresNothing) {
    const auto identifier = provider();
    m_store->setLoadsFail(true);
    EXPECT_EQ(identifier(), "");
    m_store->setLoadsFail(false);

    m_store->setSavesFail(true);
    EXPECT_EQ(identifier(), ""); // an identifier the keyring did not keep is never handed out
    EXPECT_TRUE(m_store->contents().empty());
    m_store->setSavesFail(false);

    // The failed load made no identifier, but the failed save used up UUID-1, so the next one is
    // UUID-2.
    EXPECT_EQ(identifier(), "UUID-2");
    EXPECT_EQ(m_store->contents().at("account.device_id"), "UUID-2");
}

TEST_F(KeyringDeviceIdentifierTest, BlankStoredValueIsReplaced) {
    // White space alone counts as no identifier.
    m_store->save(" \n", "account.device_id");
    EXPECT_EQ(provider()(), "UUID-1");
}

TEST_F(KeyringDeviceIdentifierTest, ConcurrentFirstCallersGetOneIdentifier) {
    const auto identifier = provider();
    std::vector<std::string> seen(8);
    {
        // Leaving this block joins the threads, so seen is complete before it is read. Each thread
        // writes its own element and needs no lock.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            threads.emplace_back([&, i] { seen[i] = identifier(); });
        }
    }
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), std::set<std::string>{"UUID-1"});
    EXPECT_EQ(m_made, 1);
}

} // namespace
} // namespace vellicor
