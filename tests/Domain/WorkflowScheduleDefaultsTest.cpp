/*
 * Checks how default run times are derived from a text and moved when a minute is taken. The hash
 * has to stay the same across runs and platforms, or a workflow's default times would shift. Times
 * are minutes after midnight.
 */
#include "Domain/WorkflowScheduleDefaults.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using namespace WorkflowScheduleDefaults;

TEST(WorkflowScheduleDefaultsTest, StableHashIsDjb2OverScalars) {
    EXPECT_EQ(stableHash(""), 5381);
    // Starting from 5381, each step multiplies by 33 and adds the character: 177670, 5863208,
    // 193485963. Dividing by 540 leaves 183, and 720 + 183 is the digest minute 903.
    EXPECT_EQ(stableHash("abc"), 193485963);
    EXPECT_EQ(defaultFetchMinute("abc"), 423);      // 07:03
    EXPECT_EQ(defaultDigestMinute("abc", {}), 903); // 15:03
    // Scalars, not bytes: one CJK character is one step.
    EXPECT_EQ(stableHash("中"), 5381 * 33 + 0x4E2D);
    // Long texts wrap silently and stay non-negative.
    EXPECT_GE(stableHash(std::string(10'000, 'z')), 0);
}

TEST(WorkflowScheduleDefaultsTest, ResolvesAFreeMinute) {
    std::set<int> wholeRange;
    for (int m = 720; m <= 1259; ++m) {
        wholeRange.insert(m);
    }
    std::set<int> everyMinute;
    for (int m = 0; m < 1440; ++m) {
        everyMinute.insert(m);
    }
    everyMinute.insert(2000);
    struct Case {
        const char* name;
        int preferred;
        std::set<int> used;
        std::optional<std::pair<int, int>> range;
        int expected;
    };
    // The range is searched from its start, not from the preferred minute. When everything is
    // taken, 2000 still yields 2000 - 1440 = 560, although that minute is in use.
    const Case cases[] = {
        {"free preferred outside range", 100, {}, std::pair{720, 1259}, 100},
        {"range scanned from its start", 903, {903}, std::pair{720, 1259}, 720},
        {"full range continues after preferred", 903, wholeRange, std::pair{720, 1259}, 1260},
        {"wraps past midnight", 1439, {1439}, std::nullopt, 0},
        {"negative preferred", -1, {-1, 1439}, std::nullopt, 0},
        {"all used", 2000, everyMinute, std::nullopt, 560},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolveAvailableMinute(c.preferred, c.used, c.range), c.expected);
    }
    EXPECT_EQ(defaultDigestMinute("abc", {903}), 720);
}

} // namespace
} // namespace vellicor
