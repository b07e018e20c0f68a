#include "Retrieval/OAPDFCandidate.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vellicor {
namespace {

TEST(OAPDFCandidateTest, SecureURLTrimsUpgradesAndDropsTheFragment) {
    struct Case {
        const char* name;
        std::optional<std::string> input;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"absent", std::nullopt, std::nullopt},
        {"https stays", "https://example.org/a.pdf", "https://example.org/a.pdf"},
        {"surrounding spaces and newlines", " \n https://example.org/a.pdf\t\n", "https://example.org/a.pdf"},
        {"http on port 80 with fragment", "http://example.org:80/p/a.pdf?x=1#page=2",
         "https://example.org/p/a.pdf?x=1"},
        {"http keeps another port", "http://example.org:8080/a.pdf", "https://example.org:8080/a.pdf"},
        {"https keeps port 80", "https://example.org:80/a.pdf", "https://example.org:80/a.pdf"},
        {"capital scheme", "HTTP://Example.org/A.pdf", "https://Example.org/A.pdf"},
        {"https in capitals keeps its text", "HTTPS://example.org/a.pdf", "HTTPS://example.org/a.pdf"},
        {"query kept as it is", "https://europepmc.org/articles/pmc4234579?pdf=render",
         "https://europepmc.org/articles/pmc4234579?pdf=render"},
        {"space inside the path is encoded", "https://example.org/my paper.pdf",
         "https://example.org/my%20paper.pdf"},
        {"user name", "https://user@example.org/a.pdf", std::nullopt},
        {"user and password", "https://user:secret@example.org/a.pdf", std::nullopt},
        {"empty user information", "https://@example.org/a.pdf", std::nullopt},
        {"empty host", "https:///a.pdf", std::nullopt},
        {"no host", "https:a.pdf", std::nullopt},
        {"no scheme", "example.org/a.pdf", std::nullopt},
        {"ftp", "ftp://example.org/a.pdf", std::nullopt},
        {"file", "file:///etc/passwd", std::nullopt},
        {"javascript", "javascript:alert(1)", std::nullopt},
        {"blank", "   ", std::nullopt},
        {"bad port", "https://example.org:99999/a.pdf", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OAPDFCandidate::secureURL(c.input), c.expected);
    }
}

TEST(OAPDFCandidateTest, SecureURLRefusesLoopbackPrivateAndLinkLocalHosts) {
    const char* refused[] = {
        "http://localhost/a.pdf",
        "https://LOCALHOST:8443/a.pdf",
        "https://localhost./a.pdf",
        "https://files.localhost/a.pdf",
        "http://127.0.0.1/a.pdf",
        "https://127.5.6.7:8080/a.pdf",
        "https://127.1/a.pdf",
        "https://2130706433/a.pdf",
        "https://0x7f.0.0.1/a.pdf",
        "https://%31%32%37.0.0.1/a.pdf",
        "https://0.0.0.0/a.pdf",
        "https://10.1.2.3/a.pdf",
        "https://172.16.0.1/a.pdf",
        "https://172.31.255.255/a.pdf",
        "https://192.168.1.10/a.pdf",
        "https://169.254.169.254/latest/meta-data",
        "https://[::1]/a.pdf",
        "https://[::]/a.pdf",
        "https://[fc00::1]/a.pdf",
        "https://[fd12:3456::1]/a.pdf",
        "https://[fe80::1]/a.pdf",
        "https://[fe80::1%25eth0]/a.pdf",
        "https://[::ffff:127.0.0.1]/a.pdf",
        "https://[::ffff:10.0.0.1]/a.pdf",
        "https://[::ffff:c0a8:0101]/a.pdf",
        "https://[::127.0.0.1]/a.pdf",
    };
    for (const char* address : refused) {
        SCOPED_TRACE(address);
        EXPECT_EQ(OAPDFCandidate::secureURL(std::string(address)), std::nullopt);
    }

    const char* allowed[] = {
        "https://172.32.0.1/a.pdf",  // just outside 172.16/12
        "https://192.169.0.1/a.pdf", // just outside 192.168/16
        "https://8.8.8.8/a.pdf",          "https://[2001:db8::1]/a.pdf",
        "https://[::ffff:8.8.8.8]/a.pdf", "https://localhost.example.org/a.pdf",
        "https://mylocalhost/a.pdf",      "https://10.example.org/a.pdf",
    };
    for (const char* address : allowed) {
        SCOPED_TRACE(address);
        EXPECT_EQ(OAPDFCandidate::secureURL(std::string(address)), std::string(address));
    }
}

TEST(OAPDFCandidateTest, UniqueKeepsTheFirstOccurrenceOfEachPDFAndAtMostTheLimit) {
    const auto candidate = [](int n, std::optional<std::string> landing = std::nullopt) {
        return OAPDFCandidate{"https://example.org/" + std::to_string(n) + ".pdf", std::move(landing)};
    };

    EXPECT_TRUE(OAPDFCandidate::unique({}, 6).empty());

    std::vector<OAPDFCandidate> seven;
    for (int n = 1; n <= 7; ++n) {
        seven.push_back(candidate(n));
    }
    EXPECT_EQ(OAPDFCandidate::unique(seven, 6),
              std::vector<OAPDFCandidate>(seven.begin(), seven.begin() + 6));

    // The second repeats the first address with another landing page: dropped.
    const std::vector<OAPDFCandidate> eight = {candidate(1, "https://example.org/landing-a"),
                                               candidate(1, "https://example.org/landing-b"),
                                               candidate(3),
                                               candidate(4),
                                               candidate(5),
                                               candidate(6),
                                               candidate(7),
                                               candidate(8)};
    EXPECT_EQ(OAPDFCandidate::unique(eight, 6),
              (std::vector<OAPDFCandidate>{candidate(1, "https://example.org/landing-a"), candidate(3),
                                           candidate(4), candidate(5), candidate(6), candidate(7)}));
    EXPECT_EQ(OAPDFCandidate::unique(eight, 0), std::vector<OAPDFCandidate>{});
}

} // namespace
} // namespace vellicor
