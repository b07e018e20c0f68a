/*
 * Checks that app settings survive a trip through JSON, with and without a selected workflow, and
 * that incomplete or badly typed settings are rejected as a whole.
 */
#include "Domain/AppSettings.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

TEST(AppSettingsTest, JsonRoundTripLeavesAbsentSelectionOut) {
    const AppSettings without{true, false, std::nullopt, "me@example.org"};
    const AppSettings with{false, true, "W1", ""};
    // Compares the exact text, so key order matters too, and an absent selection must leave no key
    // behind.
    EXPECT_EQ(encodeJSON(without),
              R"({"launchAtLogin":true,"onboardingCompleted":false,"unpaywallEmail":"me@example.org"})");
    for (const auto& value : {without, with}) {
        SCOPED_TRACE(encodeJSON(value));
        EXPECT_EQ(decodeJSON<AppSettings>(encodeJSON(value)), value);
    }
    // A null selection reads the same as a missing one.
    EXPECT_EQ(
        decodeJSON<AppSettings>(
            R"({"launchAtLogin":true,"onboardingCompleted":false,"selectedWorkflowID":null,"unpaywallEmail":""})")
            ->selectedWorkflowID,
        std::nullopt);
    // Unlike the selection, these fields have no fallback, and the text "true" is not taken as a
    // boolean.
    for (const auto* bad : {R"({"onboardingCompleted":false,"unpaywallEmail":""})",
                            R"({"launchAtLogin":true,"onboardingCompleted":false})",
                            R"({"launchAtLogin":"true","onboardingCompleted":false,"unpaywallEmail":""})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(decodeJSON<AppSettings>(bad));
    }
}

} // namespace
} // namespace vellicor
