/*
 * Checks that resource limits survive being written as command-line arguments and parsed again,
 * and that an argument list with anything else in it is refused as a whole.
 */
#include "Platform/ProcessResourceLimits.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace vellicor {
namespace {

std::optional<ProcessResourceLimits> limitsFrom(const std::vector<std::string>& arguments) {
    // The views point into the caller's strings, which outlive the parsing call.
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    return ProcessResourceLimits::fromArguments(views);
}

TEST(ProcessResourceLimitsTest, LimitsTravelAsArgumentsAndBack) {
    // No limits at all give a valid result too, and the last row holds the largest 64-bit value.
    const ProcessResourceLimits cases[] = {
        {},
        {20, std::nullopt},
        {std::nullopt, 1024ull * 1024 * 1024},
        {1, 18'446'744'073'709'551'615ull},
    };
    for (const auto& limits : cases) {
        SCOPED_TRACE(::testing::PrintToString(limits.arguments()));
        EXPECT_EQ(limitsFrom(limits.arguments()), limits);
    }
    // Pins the exact spelling and order, which a round trip alone would not notice changing on
    // both sides.
    EXPECT_EQ((ProcessResourceLimits{20, 1073741824}.arguments()),
              (std::vector<std::string>{"--cpu-seconds=20", "--address-space-bytes=1073741824"}));
}

TEST(ProcessResourceLimitsTest, ArgumentsThatAreNotExactlyLimitsAreRefused) {
    // A repeated limit is refused even though each argument is valid alone, and one empty argument
    // is not the same as an empty list.
    const std::vector<std::string> cases[] = {
        {"--cpu-seconds=0"},
        {"--cpu-seconds="},
        {"--cpu-seconds=-1"},
        {"--cpu-seconds=20s"},
        {"--cpu-seconds=+20"},
        {"--cpu-seconds= 20"},
        {"--address-space-bytes=18446744073709551616"}, // one more than 64 bits hold
        {"--cpu-seconds=20", "--cpu-seconds=30"},
        {"--cpu-seconds"},
        {"--verbose"},
        {""},
        {"/tmp/paper.pdf"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        EXPECT_FALSE(limitsFrom(arguments));
    }
}

} // namespace
} // namespace vellicor
