/*
 * Pins how research topics are cleaned, split out of an older free-text profile and summed up in
 * one line. normalizeTopic trims, reduces runs of white space to one space and refuses what is
 * empty or longer than ten characters. The list functions build on these rules, so a piece that
 * fails them is dropped without an error.
 */
#include "Domain/ResearchTopicRules.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using namespace ResearchTopicRules;

TEST(ResearchTopicRulesTest, NormalizeTopic) {
    struct Case {
        const char* input;
        std::optional<std::string> expected;
    };
    // Length is measured after the clean-up: "  deep  mind \n" has 14 characters but becomes the 9
    // of "deep mind". Ten pass and eleven fail. Characters are counted as seen, so ten letters
    // that each carry a combining accent pass although they hold 20 code points.
    const Case cases[] = {
        {"  deep  mind \n", "deep mind"},
        {"a\u3000\tb", "a b"},
        {"", std::nullopt},
        {" \t\n ", std::nullopt},
        {"0123456789", "0123456789"},
        {"01234567890", std::nullopt},
        {"教育技术与学习科学研究", std::nullopt},                                  // 11 characters
        {"教育技术与学习科学研", "教育技术与学习科学研"},                          // 10 characters
        {"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301", // 10 graphemes, 20 scalars
         "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(normalizeTopic(c.input), c.expected);
    }
}

TEST(ResearchTopicRulesTest, NormalizeTopicsDropsRepeatsCaseSensitively) {
    // Repeats are found after cleaning: " AI " equals the first "AI", while "ai" and "A I" count
    // as different topics. The first occurrence keeps its place.
    EXPECT_EQ(normalizeTopics({"AI", " AI ", "ai", "", "this is far too long", "A  I"}),
              (std::vector<std::string>{"AI", "ai", "A I"}));
    EXPECT_TRUE(normalizeTopics({}).empty());
}

TEST(ResearchTopicRulesTest, TopicsFromLegacyProfile) {
    struct Case {
        const char* name;
        const char* profile;
        std::vector<std::string> topics;
    };
    const Case cases[] = {
        {"full-width comma and semicolon", "学习分析，教育技术;AI", {"学习分析", "教育技术", "AI"}},
        {"every separator",
         "a,b，c、d;e；f|g/h\ni\rj\tk",
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}},
        {"one long sentence", "I study how students learn with technology", {}},
        {"blank", "  \n ", {}},
        {"single short topic", "  learning  ", {"learning"}},
        // No piece survives, so the whole text is tried as one topic.
        {"only separators", ",,;", {",,;"}},
        {"repeats and empty pieces", "AI,,AI, ai ", {"AI", "ai"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(topics(c.profile), c.topics);
    }
}

TEST(ResearchTopicRulesTest, Summary) {
    EXPECT_EQ(summary({" AI ", "教育"}, "ignored"), "AI、教育");
    EXPECT_EQ(summary({}, "\n  I study learning.\n"), "I study learning.");
    EXPECT_EQ(summary({"this one is much too long"}, " fallback "), "fallback");
    EXPECT_EQ(legacySeparators().size(), 10u);
}

} // namespace
} // namespace vellicor
