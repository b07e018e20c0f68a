#include "DatabaseTestSupport.h"

#include "Domain/AppSettings.h"
#include "Platform/Timestamp.h"
#include "Support/FakeClock.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using test::DatabaseTest;

class AppDatabaseSettingsTest : public DatabaseTest {};

TEST_F(AppDatabaseSettingsTest, StoredTextsReadByTheirExactRules) {
    auto database = openDatabase();
    struct Case {
        const char* key;
        const char* value;
        AppSettings expected;
    };
    auto base = database->loadAppSettings();
    const auto with = [&](auto change) {
        auto settings = base;
        change(settings);
        return settings;
    };
    const Case cases[] = {
        {"launch_at_login", "true", with([](AppSettings& s) { s.launchAtLogin = true; })},
        {"launch_at_login", "TRUE", with([](AppSettings& s) { s.launchAtLogin = false; })},
        {"onboarding_completed", "1", with([](AppSettings& s) { s.onboardingCompleted = false; })},
        {"selected_workflow_id", "   ", with([](AppSettings& s) { s.selectedWorkflowID.reset(); })},
        {"selected_workflow_id", " W1 ", with([](AppSettings& s) { s.selectedWorkflowID = " W1 "; })},
        {"unpaywall_email", " me@example.org ",
         with([](AppSettings& s) { s.unpaywallEmail = " me@example.org "; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        {
            auto raw = rawConnection();
            raw->execute("UPDATE settings SET value = ? WHERE key = ?;", {c.value, c.key});
        }
        EXPECT_EQ(database->loadAppSettings(), c.expected);
        database->saveAppSettings(base);
    }
}

TEST_F(AppDatabaseSettingsTest, SavingRoundTripsAndAnEmptyTableLoadsDefaults) {
    auto database = openDatabase();
    AppSettings settings;
    settings.launchAtLogin = true;
    settings.unpaywallEmail = "me@example.org";
    database->saveAppSettings(settings); // no selected workflow: stored as ""
    EXPECT_EQ(database->loadAppSettings(), settings);
    auto raw = rawConnection();
    EXPECT_EQ(text(*raw, "SELECT value FROM settings WHERE key = 'selected_workflow_id';"), "");
    raw->execute("DELETE FROM settings;");
    EXPECT_EQ(AppDatabase::loadAppSettings(*raw), AppSettings{});
}

TEST_F(AppDatabaseSettingsTest, FirstLocalExecutionIsStoredOnceAndDamagedTextReplaced) {
    test::FakeClock clock;
    auto database = openDatabase(clock.function());
    const auto first = clock.now();
    EXPECT_EQ(database->localExecutionStartDate(first), first);
    EXPECT_EQ(database->localExecutionStartDate(first + std::chrono::hours(5)), first);
    {
        auto raw = rawConnection();
        raw->execute(
            "UPDATE settings SET value = '2024-05-01T08:30:15Z' WHERE key = 'local_execution_started_at';");
    }
    const auto later = first + std::chrono::hours(9);
    EXPECT_EQ(database->localExecutionStartDate(later), later);
    auto raw = rawConnection();
    EXPECT_EQ(text(*raw, "SELECT value FROM settings WHERE key = 'local_execution_started_at';"),
              formatTimestamp(later));
}

} // namespace
} // namespace vellicor
