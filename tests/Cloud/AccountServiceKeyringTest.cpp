#include "Cloud/AccountService.h"
#include "Cloud/KeyringDeviceIdentifier.h"

#include "Platform/AppError.h"
#include "Platform/HttpClient.h"
#include "Platform/KeychainService.h"
#include "Platform/Uuid.h"
#include "Support/FakeClock.h"

#include "FakeCloudService.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// The session and the device identifier in the real Secret Service of the
// test session (scripts/test-session), under a service of the test's own.
TEST(AccountServiceKeyringTest, SessionAndDeviceIdentifierLiveInTheKeyring) {
    const auto keyring = std::make_shared<KeychainService>("VellicorAppTest-" + makeUUIDString());
    try {
        keyring->save("probe", "probe");
    } catch (const AppError&) {
        GTEST_FAIL() << "No unlocked Secret Service keyring; run through scripts/test-session.";
    }
    keyring->deleteSecret("probe");

    test::FakeCloudService cloud;
    cloud.addUser("reader@example.org", "secret");
    test::FakeClock clock;
    const auto device = keyringDeviceIdentifier(keyring);
    AccountService first(cloud.httpClient(), keyring, test::FakeCloudService::baseURL, device,
                         clock.function());
    first.authenticate("reader@example.org", "secret", std::nullopt, false);

    const auto identifier = keyring->load("account.device_id");
    ASSERT_TRUE(identifier);
    EXPECT_EQ(identifier->size(), 36u);
    EXPECT_EQ(cloud.requests().back().headers.find("X-Mosswick-Device-ID")->second, *identifier);
    EXPECT_EQ(keyringDeviceIdentifier(keyring)(), *identifier);

    // A later launch finds the session and refreshes it before its first use.
    AccountService relaunched(cloud.httpClient(), keyring, test::FakeCloudService::baseURL,
                              keyringDeviceIdentifier(keyring), clock.function());
    EXPECT_EQ(relaunched.cloudAuthorization().accessGrant, "access-2");

    relaunched.logout();
    EXPECT_EQ(keyring->load("account.session"), std::nullopt);
    EXPECT_EQ(keyring->load("account.device_id"), identifier);
    keyring->deleteSecret("account.device_id");
}

} // namespace
} // namespace vellicor
