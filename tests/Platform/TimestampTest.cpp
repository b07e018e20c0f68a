/*
 * Checks how a Date is written as text and read back. Output is in UTC with three fraction digits;
 * input may carry a zone offset and a fraction of another length. The two functions are tested
 * against each other and against fixed texts, and parsing must give no value for a text outside
 * the form.
 */
#include "Platform/Timestamp.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using namespace std::chrono;

TEST(TimestampTest, RoundTripKeepsMillisecondsAndDropsFinerFractions) {
    const Date date = sys_days{2024y / May / 1} + 8h + 30min + 15s + 123ms + 456us;
    const auto text = formatTimestamp(date);
    // The 456 microseconds are lost in the text, so the value parsed below ends at 123 ms and
    // differs from the original date.
    EXPECT_EQ(text, "2024-05-01T08:30:15.123Z");
    EXPECT_EQ(parseTimestamp(text), sys_days{2024y / May / 1} + 8h + 30min + 15s + 123ms);
}

TEST(TimestampTest, FormatsEdgesOfTheDayAndEpoch) {
    EXPECT_EQ(formatTimestamp(Date{}), "1970-01-01T00:00:00.000Z");
    // One millisecond before the epoch must borrow from the day before instead of giving a
    // negative part.
    EXPECT_EQ(formatTimestamp(Date{} - 1ms), "1969-12-31T23:59:59.999Z");
    EXPECT_EQ(formatTimestamp(sys_days{2024y / February / 29} + 23h + 59min + 59s + 999ms),
              "2024-02-29T23:59:59.999Z");
}

TEST(TimestampTest, ParsesZonesAndLongerFractions) {
    const Date expected = sys_days{2024y / May / 1} + 8h + 30min + 15s + 123ms;
    // 16:30 at +08:00 and 03:30 at -05:00 are both 08:30 UTC.
    EXPECT_EQ(parseTimestamp("2024-05-01T16:30:15.123+08:00"), expected);
    EXPECT_EQ(parseTimestamp("2024-05-01T03:30:15.123-05:00"), expected);
    // A single digit means tenths: .1 is 100 ms, not 1 ms.
    EXPECT_EQ(parseTimestamp("2024-05-01T08:30:15.1Z"), sys_days{2024y / May / 1} + 8h + 30min + 15s + 100ms);
    EXPECT_EQ(parseTimestamp("2024-05-01T08:30:15.123456Z"), expected + 456us);
}

TEST(TimestampTest, RefusesMalformedTexts) {
    // Impossible dates are refused, not carried over: 29 February 2023 does not turn into 1 March.
    for (const char* text : {
             "2024-05-01T08:30:15Z",         // no fraction
             "2024-05-01T08:30:15.Z",        // empty fraction
             "2024-05-01 08:30:15.123Z",     // space for T
             "2024-05-01T08:30:15.123",      // no zone
             "2024-13-01T08:30:15.123Z",     // month
             "2023-02-29T08:30:15.123Z",     // not a leap year
             "2024-05-01T24:00:00.000Z",     // hour
             "2024-05-01T08:60:00.000Z",     // minute
             "2024-05-01T08:30:15.123Zx",    // trailing text
             " 2024-05-01T08:30:15.123Z",    // leading blank
             "2024-5-01T08:30:15.123Z",      // short month
             "2024-05-01T08:30:15.123+0800", // zone without colon
             "0099-01-01T00:00:00.000Z",     // before what a Date can hold
             "9999-01-01T00:00:00.000Z",     // after it
             "",
         }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseTimestamp(text));
    }
}

} // namespace
} // namespace vellicor
