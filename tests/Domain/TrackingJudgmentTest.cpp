/*
 * Checks how a tracking judgment is turned into readable recommendation text and into JSON. The
 * text is built from up to three paragraphs separated by a blank line: label with reason,
 * evidence, and limitation. The last two are dropped when they have no content, while the first
 * stays even with a blank reason.
 */
#include "Domain/TrackingJudgment.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

TEST(TrackingJudgmentTest, RecommendationText) {
    struct Case {
        const char* name;
        TrackingJudgment judgment;
        std::string expected;
    };
    // "direct" and "useful" have Chinese labels. Other categories, including "Direct" with a
    // capital, are printed as given. Reason and limitation are trimmed, but evidence items are
    // joined untouched, so {" a ", ""} gives " a ；" with nothing after the separator.
    const Case cases[] = {
        {"direct, trimmed reason, nothing else", {"direct", "  R  ", {}, ""}, "直接相关：R"},
        {"useful with evidence and limitation",
         {"useful", "R", {"E1", "E2"}, "L"},
         "可借鉴：R\n\n原文依据：E1；E2\n\n判断限度：L"},
        {"other category is its own label", {"M", "reason", {}, ""}, "M：reason"},
        {"category compared exactly", {"Direct", "r", {}, ""}, "Direct：r"},
        {"blank limitation left out", {"direct", "r", {}, " \n\t "}, "直接相关：r"},
        {"blank reason keeps the label part", {"useful", "   ", {}, ""}, "可借鉴："},
        {"evidence items kept as they are",
         {"direct", "r", {" a ", ""}, ""},
         "直接相关：r\n\n原文依据： a ；"},
        {"limitation trimmed", {"direct", "r", {}, "\n L \n"}, "直接相关：r\n\n判断限度：L"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.judgment.recommendationText(), c.expected);
    }
}

TEST(TrackingJudgmentTest, JSONForm) {
    const TrackingJudgment judgment{"useful", "R", {"E1", "E2"}, "L"};
    // The keys are expected in alphabetical order, not in the order of the struct's fields.
    EXPECT_EQ(encodeJSON(judgment),
              R"({"category":"useful","evidence":["E1","E2"],"limitation":"L","reason":"R"})");
    EXPECT_EQ(decodeJSON<TrackingJudgment>(encodeJSON(judgment)), judgment);

    // Evidence order matters.
    auto reordered = judgment;
    std::swap(reordered.evidence[0], reordered.evidence[1]);
    EXPECT_NE(reordered, judgment);

    // All four keys are required, even those whose value may be empty.
    for (const char* key : {"category", "reason", "evidence", "limitation"}) {
        SCOPED_TRACE(key);
        Json json = toJSON(judgment);
        json.erase(key);
        EXPECT_EQ(decodeJSON<TrackingJudgment>(json.dump()), std::nullopt);
    }
    // Snake-case conversion does not apply to this form; unknown keys are ignored.
    EXPECT_EQ(decodeJSON<TrackingJudgment>(
                  R"({"category":"direct","reason":"r","evidence":[],"limitation":"","extra":1})"),
              (TrackingJudgment{"direct", "r", {}, ""}));
    // A single string is not accepted in place of the evidence list.
    EXPECT_EQ(
        decodeJSON<TrackingJudgment>(R"({"category":"direct","reason":"r","evidence":"e","limitation":""})"),
        std::nullopt);
}

} // namespace
} // namespace vellicor
