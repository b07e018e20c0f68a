/*
 * Checks how application settings and the visible paper columns of a workflow are stored as text
 * and read back. The tests write through the repository, then inspect or damage the rows through a
 * raw connection to the same database. This shows both the exact stored text and what loading
 * makes of unusual text. The column tests use a second fixture that also supplies a workflow id.
 */
#include "StoredRecordsTestSupport.h"

#include "Domain/AppSettings.h"
#include "Domain/PaperBrowserColumn.h"
#include "Domain/WorkflowViewPreferences.h"
#include "Platform/Timestamp.h"
#include "Storage/Internal/SettingsStatements.h"
#include "Storage/SettingsRepository.h"
#include "Support/FakeClock.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using test::DatabaseTest;

class SettingsRepositoryTest : public DatabaseTest {};

TEST_F(SettingsRepositoryTest, StoredTextsReadByTheirExactRules) {
    auto database = openDatabase();
    struct Case {
        const char* key;
        const char* value;
        AppSettings expected;
    };
    // The settings of a new database are the baseline, and with() copies them and changes one
    // field. Comparing whole structs then also shows that no other setting moved.
    auto base = database->settings().loadAppSettings();
    const auto with = [&](auto change) {
        auto settings = base;
        change(settings);
        return settings;
    };
    // Only the exact text "true" is expected to switch a flag on; "TRUE" and "1" read as false. A
    // workflow id of blanks counts as none, yet " W1 " keeps its spaces, so the blank test must
    // not trim the value it returns.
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
            // An UPDATE changes nothing when the key is absent, so these cases rely on a new
            // database already having a row for each key.
            raw->execute("UPDATE settings SET value = ? WHERE key = ?;", {c.value, c.key});
        }
        EXPECT_EQ(database->settings().loadAppSettings(), c.expected);
        // Restores the baseline so that the text of one case does not reach the next.
        database->settings().saveAppSettings(base);
    }
}

TEST_F(SettingsRepositoryTest, SavingRoundTripsAndAnEmptyTableLoadsDefaults) {
    auto database = openDatabase();
    AppSettings settings;
    settings.launchAtLogin = true;
    settings.unpaywallEmail = "me@example.org";
    database->settings().saveAppSettings(settings); // no selected workflow: stored as ""
    EXPECT_EQ(database->settings().loadAppSettings(), settings);
    auto raw = rawConnection();
    EXPECT_EQ(text(*raw, "SELECT value FROM settings WHERE key = 'selected_workflow_id';"), "");
    raw->execute("DELETE FROM settings;");
    // Calls the statement layer on the raw connection, where no row is left for any key.
    EXPECT_EQ(SettingsStatements::loadAppSettings(*raw), AppSettings{});
}

TEST_F(SettingsRepositoryTest, FirstLocalExecutionIsStoredOnceAndDamagedTextReplaced) {
    test::FakeClock clock;
    auto database = openDatabase(clock.function());
    const auto first = clock.now();
    EXPECT_EQ(database->settings().localExecutionStartDate(first), first);
    // The later time is ignored because a start date is already stored.
    EXPECT_EQ(database->settings().localExecutionStartDate(first + std::chrono::hours(5)), first);
    {
        auto raw = rawConnection();
        // This looks like a proper time but lacks the fractional seconds that the reader requires,
        // so it counts as damaged.
        raw->execute(
            "UPDATE settings SET value = '2024-05-01T08:30:15Z' WHERE key = 'local_execution_started_at';");
    }
    const auto later = first + std::chrono::hours(9);
    // With the stored text unreadable, the time passed in becomes the start date. The query below
    // confirms that it was also written back.
    EXPECT_EQ(database->settings().localExecutionStartDate(later), later);
    auto raw = rawConnection();
    EXPECT_EQ(text(*raw, "SELECT value FROM settings WHERE key = 'local_execution_started_at';"),
              formatTimestamp(later));
}

// The paper-browser columns of the default workflow.
class SettingsRepositoryViewPreferencesTest : public test::StoredRecordsTest {};

TEST_F(SettingsRepositoryViewPreferencesTest, ViewPreferencesAreCreatedWhenMissingAndNeverRewrittenOnLoad) {
    using C = PaperBrowserColumn;
    raw().execute("DELETE FROM workflow_view_preferences;");
    const auto defaults = paperBrowserColumnDefaultVisible();
    // The load that creates the row returns the defaults as they are, while the next one reads the
    // stored row and returns them normalised. That is why the two are compared with different
    // lists.
    EXPECT_EQ(database().settings().loadWorkflowViewPreferences(workflowID()).visiblePaperColumns, defaults);
    const auto normalised = normalizedVisibleColumns(defaults);
    EXPECT_EQ(normalised.size(), 9u);
    EXPECT_EQ(database().settings().loadWorkflowViewPreferences(workflowID()).visiblePaperColumns,
              normalised);

    // Saving normalises too: the second doi is dropped and journal moves in front, so three
    // entries are stored as two.
    database().settings().saveWorkflowViewPreferences({workflowID(), {C::doi, C::journal, C::doi}});
    EXPECT_EQ(text(raw(), "SELECT visible_paper_columns_json FROM workflow_view_preferences;"),
              R"(["journal","doi"])");

    const std::string unordered = R"(["doi","title","journal","doi"])";
    // The text 'then' is no real time, so finding it unchanged later proves that loading did not
    // touch the row.
    raw().execute("UPDATE workflow_view_preferences SET visible_paper_columns_json = ?, updated_at = 'then';",
                  {unordered});
    // Only the returned list is put in order: title and the repeated doi are gone and journal
    // comes first, while the stored text stays as written.
    EXPECT_EQ(database().settings().loadWorkflowViewPreferences(workflowID()).visiblePaperColumns,
              (std::vector<C>{C::journal, C::doi}));
    EXPECT_EQ(text(raw(), "SELECT visible_paper_columns_json FROM workflow_view_preferences;"), unordered);
    EXPECT_EQ(text(raw(), "SELECT updated_at FROM workflow_view_preferences;"), "then");

    // Text that is not JSON leads to the normalised defaults instead of a failed load.
    raw().execute("UPDATE workflow_view_preferences SET visible_paper_columns_json = 'oops';");
    EXPECT_EQ(database().settings().loadWorkflowViewPreferences(workflowID()).visiblePaperColumns,
              normalised);
}

} // namespace
} // namespace vellicor
