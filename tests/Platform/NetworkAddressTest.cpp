#include "Platform/NetworkAddress.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace vellicor {
namespace {

TEST(NetworkAddressTest, ConnectedAddressesAreTold) {
    struct Case {
        const char* address;
        std::optional<bool> nonPublic;
    };
    // As libcurl reports the address it connected to, and as a URL names it.
    const std::array cases = {
        Case{"127.0.0.1", true},
        Case{"10.20.30.40", true},
        Case{"172.16.0.1", true},
        Case{"192.168.0.1", true},
        Case{"169.254.169.254", true},
        Case{"0.0.0.0", true},
        Case{"::1", true},
        Case{"::", true},
        Case{"fe80::1%eth0", true},
        Case{"fd00::5", true},
        Case{"::ffff:127.0.0.1", true},
        Case{"64:ff9b::a00:1", true},
        Case{"[::1]", true},
        Case{"[not an address]", true},
        Case{"2130706433", true},
        Case{"8.8.8.8", false},
        Case{"172.32.0.1", false},
        Case{"2001:db8::1", false},
        Case{"::ffff:8.8.8.8", false},
        Case{"[2606:4700::1111]", false},
        Case{"publisher.example", std::nullopt},
        Case{"", std::nullopt},
        Case{"a:b", std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.address);
        // Whole optionals are compared, so false and no value stay apart; testing the optional for
        // truth would only ask whether it holds a value.
        EXPECT_EQ(isNonPublicIPAddress(row.address), row.nonPublic);
    }
}

TEST(NetworkAddressTest, HostNamesLeadingHomeAreToldWithoutResolving) {
    for (const char* host : {"localhost", "LOCALHOST.", "files.localhost", "127.1", "0x7f.0.0.1", "[::1]",
                             "[fe80::1%eth0]", "192.168.1.1."}) {
        SCOPED_TRACE(host);
        EXPECT_TRUE(isLocalNetworkHost(host));
    }
    // "localhost" counts as the whole name or as the last label after a non-empty one, so a mere
    // prefix, suffix or empty label does not match. A leading number does not make
    // "10.example.org" an address.
    for (const char* host : {"publisher.example", "localhost.example.org", "mylocalhost", ".localhost",
                             "10.example.org", "8.8.8.8", "[2001:db8::1]"}) {
        SCOPED_TRACE(host);
        EXPECT_FALSE(isLocalNetworkHost(host));
    }
}

// Requests to these go direct, never through a proxy of the environment.
TEST(NetworkAddressTest, LoopbackHostsAreToldInEverySpelling) {
    for (const char* host :
         {"localhost", "LocalHost.", "api.localhost", "127.0.0.1", "127.0.0.2", "127.255.255.254", "127.1",
          "0x7f.0.0.1", "2130706433", "[::1]", "[0:0:0:0:0:0:0:1]", "[0000::0001]", "::1",
          "[::ffff:127.0.0.2]", "[::127.0.0.1]"}) {
        SCOPED_TRACE(host);
        EXPECT_TRUE(isLoopbackHost(host));
    }
    for (const char* host : {"", "publisher.example", "localhost.example.org", "mylocalhost", "128.0.0.1",
                             "10.0.0.1", "0.0.0.0", "[::]", "[::2]", "[fe80::1]", "[::1%25lo]",
                             "[::ffff:10.0.0.1]", "[not-an-address]", "127.0.0.1.example.com"}) {
        SCOPED_TRACE(host);
        EXPECT_FALSE(isLoopbackHost(host));
    }
}

} // namespace
} // namespace vellicor
