/*
 * Table-driven check that normalizedDOI trims, lowercases and strips leading resolver addresses
 * and "doi:" labels, so that different spellings of one DOI compare equal.
 */
#include "Storage/NormalizedDOI.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

TEST(NormalizedDOITest, OneFormForEveryWayADOIIsWritten) {
    // Prefixes can stack: a label followed by a resolver address loses both. An input that is only
    // a prefix ends up empty.
    const std::pair<const char*, const char*> cases[] = {
        {"10.1000/ABC", "10.1000/abc"},
        {"  10.1000/abc\n", "10.1000/abc"},
        {"https://doi.org/10.1000/abc", "10.1000/abc"},
        {"HTTPS://DOI.ORG/10.1000/ABC", "10.1000/abc"},
        {"http://doi.org/10.1000/abc", "10.1000/abc"},
        {"https://dx.doi.org/10.1000/abc", "10.1000/abc"},
        {"DOI:10.1000/abc", "10.1000/abc"},
        {"doi: 10.1000/abc", "10.1000/abc"},
        {"doi:https://doi.org/10.1000/abc", "10.1000/abc"},
        {"10.1000/https://doi.org/", "10.1000/https://doi.org/"}, // only a leading prefix goes
        {"https://doi.org/", ""},
        {"", ""},
    };
    for (const auto& [doi, expected] : cases) {
        SCOPED_TRACE(doi);
        EXPECT_EQ(normalizedDOI(doi), expected);
    }
}

} // namespace
} // namespace vellicor
