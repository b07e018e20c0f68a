/*
 * Checks a filter whose stored texts are the Chinese labels themselves. Rewording a label
 * therefore changes the stored form, and values saved under the old wording would stop reading.
 */
#include "Domain/ReportDeliveryFilter.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

TEST(ReportDeliveryFilterTest, StoredTextsAreTheLabels) {
    EXPECT_EQ(enumAllCases<ReportDeliveryFilter>(),
              (std::vector{ReportDeliveryFilter::all, ReportDeliveryFilter::completed,
                           ReportDeliveryFilter::incomplete}));
    EXPECT_EQ(enumText(ReportDeliveryFilter::all), "全部");
    EXPECT_EQ(enumText(ReportDeliveryFilter::incomplete), "待完成");
    EXPECT_EQ(enumFromText<ReportDeliveryFilter>("已推送"), ReportDeliveryFilter::completed);
    // The case name is not accepted in place of the label.
    EXPECT_FALSE(enumFromText<ReportDeliveryFilter>("completed").has_value());
}

} // namespace
} // namespace vellicor
