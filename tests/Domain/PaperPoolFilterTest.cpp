/*
 * Checks that each filter of the paper pool is stored under its own case name, that the text reads
 * back to the same filter, and that the cases are listed in a fixed order.
 */
#include "Domain/PaperPoolFilter.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

TEST(PaperPoolFilterTest, StoredTextsAreCaseNames) {
    using enum PaperPoolFilter;
    const std::vector<std::pair<PaperPoolFilter, std::string>> expected = {
        {all, "all"},
        {pending, "pending"},
        {recentFetch, "recentFetch"},
        {needsAttention, "needsAttention"},
        {queued, "queued"},
        {analyzing, "analyzing"},
        {analysisFailed, "analysisFailed"},
        {deliveryFailed, "deliveryFailed"},
        {delivered, "delivered"},
    };
    // Collected from the table, so the one list above fixes both the texts and the order; a new
    // filter must be added there in its enumeration position.
    std::vector<PaperPoolFilter> order;
    for (const auto& [filter, text] : expected) {
        SCOPED_TRACE(text);
        EXPECT_EQ(enumText(filter), text);
        EXPECT_EQ(enumFromText<PaperPoolFilter>(text), filter);
        order.push_back(filter);
    }
    EXPECT_EQ(enumAllCases<PaperPoolFilter>(), order);
    // The paper states' snake-case texts are not filter texts.
    EXPECT_FALSE(enumFromText<PaperPoolFilter>("analysis_failed").has_value());
    EXPECT_FALSE(enumFromText<PaperPoolFilter>("recent_fetch").has_value());
}

} // namespace
} // namespace vellicor
