/*
 * Pins down how a null, integer, real or text value converts to another type and when two values
 * are equal. A conversion that cannot be made gives an empty optional instead of throwing. Text
 * has to match as a whole, while a real simply loses its fraction when read as an integer.
 */
#include "Storage/SQLiteValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vellicor {
namespace {

TEST(SQLiteValueTest, Int64ValueConversions) {
    struct Case {
        SQLiteValue value;
        std::optional<std::int64_t> expected;
    };
    // Both ends of the 64-bit range are readable, and one past the top gives no value instead of
    // wrapping or clamping. Infinity and 1e300 must be caught before a cast, which would be
    // undefined for them.
    const Case cases[] = {
        {SQLiteValue(5), 5},
        {SQLiteValue("+7"), 7},
        {SQLiteValue("-0"), 0},
        {SQLiteValue("0012"), 12},
        {SQLiteValue("9223372036854775807"), INT64_MAX},
        {SQLiteValue("-9223372036854775808"), INT64_MIN},
        {SQLiteValue("9223372036854775808"), std::nullopt},
        {SQLiteValue(" 7"), std::nullopt},
        {SQLiteValue("7.0"), std::nullopt},
        {SQLiteValue(""), std::nullopt},
        {SQLiteValue("-"), std::nullopt},
        {SQLiteValue(2.9), 2},
        {SQLiteValue(-2.9), -2},
        {SQLiteValue(std::numeric_limits<double>::infinity()), std::nullopt},
        {SQLiteValue(1e300), std::nullopt},
        {SQLiteValue(), std::nullopt},
    };
    for (const auto& c : cases) {
        // NULL has no text form, so the trace needs a fallback.
        SCOPED_TRACE(c.value.stringValue().value_or("null"));
        EXPECT_EQ(c.value.int64Value(), c.expected);
    }
}

TEST(SQLiteValueTest, DoubleValueConversions) {
    EXPECT_EQ(SQLiteValue(3).doubleValue(), 3.0);
    EXPECT_EQ(SQLiteValue("2.5").doubleValue(), 2.5);
    EXPECT_EQ(SQLiteValue("-1e3").doubleValue(), -1000.0);
    // strtod alone would skip this leading space.
    EXPECT_EQ(SQLiteValue(" 2.5").doubleValue(), std::nullopt);
    EXPECT_EQ(SQLiteValue("2.5 ").doubleValue(), std::nullopt);
    EXPECT_EQ(SQLiteValue("").doubleValue(), std::nullopt);
    EXPECT_EQ(SQLiteValue("abc").doubleValue(), std::nullopt);
    EXPECT_EQ(SQLiteValue().doubleValue(), std::nullopt);
}

TEST(SQLiteValueTest, StringValueAndEquality) {
    EXPECT_EQ(SQLiteValue(42).stringValue(), "42");
    EXPECT_EQ(SQLiteValue(3.0).stringValue(), "3.0");
    EXPECT_EQ(SQLiteValue(0.6).stringValue(), "0.6");
    EXPECT_EQ(SQLiteValue().stringValue(), std::nullopt);
    EXPECT_NE(SQLiteValue(1), SQLiteValue(1.0)); // different cases
    // NaN is unequal even to itself, and the wrapper keeps that rule.
    EXPECT_NE(SQLiteValue(std::nan("")), SQLiteValue(std::nan("")));
    EXPECT_EQ(SQLiteValue::boolean(true), SQLiteValue(1));
    // No value becomes NULL, not an empty text.
    EXPECT_EQ(SQLiteValue::optional(std::optional<std::string>{}), SQLiteValue());
}

} // namespace
} // namespace vellicor
