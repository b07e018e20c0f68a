/*
 * Checks that a workflow's configuration is loaded and saved as one unit: the workflow row,
 * journal sources, model profiles, output configurations and Zotero settings, with schedules and
 * the model chain also saved on their own. Loading fills in missing default rows, so it may write,
 * and it returns lists in a fixed order whatever order they were saved in. A save replaces the
 * lists it is given, which is why tests load the current configuration first and pass the
 * untouched parts back. Refused saves are checked by their error and, in several tests, by the
 * rows left behind.
 */
#include "StoredRecordsTestSupport.h"

#include "Domain/DailySchedule.h"
#include "Domain/FetchSchedule.h"
#include "Domain/JournalSource.h"
#include "Domain/LLMProfile.h"
#include "Domain/OutputConfig.h"
#include "Domain/WorkflowConfiguration.h"
#include "Domain/WorkflowRecord.h"
#include "Domain/ZoteroWorkflowSettings.h"
#include "Platform/Timestamp.h"
#include "Storage/TrackingRepository.h"
#include "Storage/WorkflowRepository.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using test::column;
using test::thrownAppError;

// The complete message expected when sources are added to or changed on a workflow that is already
// bound to a topic.
constexpr const char* trackingMessage = "当前工作流已选择问题主动追踪，无法添加期刊或主题订阅。";

class WorkflowRepositoryTest : public test::StoredRecordsTest {
protected:
    // Id and ISSN are separate arguments so that a test can give two sources the same ISSN. Both
    // times come from the fake clock, which makes the value comparable with the one read back.
    JournalSource journal(const std::string& id, const std::string& issn) {
        JournalSource source;
        source.id = id;
        source.workflowID = workflowID();
        source.issn = issn;
        source.journalTitle = "Journal " + issn;
        source.createdAt = source.updatedAt = clock().now();
        return source;
    }

    // Only id, priority and purpose vary; the other fields are constant, so differences in the
    // loaded order come from priority and purpose.
    LLMProfile profile(const std::string& id, std::int64_t priority, LLMProfilePurpose purpose) {
        LLMProfile result;
        result.id = id;
        result.workflowID = workflowID();
        result.priority = priority;
        result.purpose = purpose;
        result.provider = LLMProvider{"deepseek"};
        result.model = "deepseek-chat";
        result.apiKeyRef = "shared.deepseek_api_key";
        result.maxTokens = 1200;
        result.createdAt = result.updatedAt = clock().now();
        return result;
    }

    // Changes nothing but the sources: the other parts are loaded just before and saved back as
    // they are. The workflow must exist, since the load throws for an unknown id.
    void saveSources(const std::vector<JournalSource>& sources) {
        auto configuration = database().workflows().loadConfiguration(workflowID());
        database().workflows().saveConfiguration(configuration.workflow, sources, configuration.llmProfiles,
                                                 configuration.outputConfigs, configuration.zoteroSettings);
    }
};

TEST_F(WorkflowRepositoryTest, LoadingAnUnknownWorkflowFailsAndWritesNothing) {
    // Loading a known workflow can create default rows, so the dump makes sure that an unknown id
    // does not leave any behind.
    const auto before = dump(raw());
    const auto error = thrownAppError([&] { database().workflows().loadConfiguration("missing"); });
    EXPECT_EQ(error.kind(), AppError::Kind::database);
    EXPECT_EQ(error.message(), "找不到指定工作流。");
    EXPECT_EQ(dump(raw()), before);
}

TEST_F(WorkflowRepositoryTest, LoadingRecreatesMissingDefaultRows) {
    // One output kind is removed while the other three stay, so the load has to fill a gap and not
    // just populate an empty table. The other two deletes need no condition because only the
    // default workflow exists.
    raw().execute("DELETE FROM output_configs WHERE workflow_id = ? AND kind = 'notion';", {workflowID()});
    raw().execute("DELETE FROM workflow_view_preferences;");
    raw().execute("DELETE FROM workflow_zotero_settings;");
    const auto configuration = database().workflows().loadConfiguration(workflowID());
    std::vector<OutputKind> kinds;
    for (const auto& output : configuration.outputConfigs) {
        kinds.push_back(output.kind);
    }
    // The recreated notion row is back in its place between markdown and pdf, so the order does
    // not depend on when a row was inserted.
    EXPECT_EQ(kinds, (std::vector<OutputKind>{OutputKind::markdown, OutputKind::notion, OutputKind::pdf,
                                              OutputKind::printer}));
    // Exactly one row each: the load wrote the defaults to the database and did not merely return
    // them.
    EXPECT_EQ(count(raw(), "SELECT COUNT(*) FROM workflow_view_preferences;"), 1);
    EXPECT_EQ(count(raw(), "SELECT COUNT(*) FROM workflow_zotero_settings;"), 1);
    EXPECT_FALSE(configuration.zoteroSettings.enabled);
    EXPECT_EQ(configuration.workflow.name, "默认工作流");
}

TEST_F(WorkflowRepositoryTest, SavedConfigurationReadsBackEqual) {
    auto configuration = database().workflows().loadConfiguration(workflowID());
    configuration.workflow.name = "研究";
    configuration.workflow.batchSize = 8;
    // Given in reverse ISSN order, so reading them back sorted shows that the load orders them.
    configuration.journalSources = {journal("S2", "2222-2222"), journal("S1", "1111-1111")};
    // Also out of order. F has priority 0 and still comes last, after A2 with priority 1, because
    // purpose is compared before priority; the result is A1, A2, F.
    configuration.llmProfiles = {profile("F", 0, LLMProfilePurpose::fullTextAnalysis),
                                 profile("A2", 1, LLMProfilePurpose::abstractAnalysis),
                                 profile("A1", 0, LLMProfilePurpose::abstractAnalysis)};
    configuration.zoteroSettings.enabled = true;
    configuration.zoteroSettings.syncLibraryID = 42;
    configuration.zoteroSettings.syncLibraryType = ZoteroLibraryType::group;
    configuration.zoteroSettings.syncCollectionKey = "ABCD";
    // The settings are compared as a whole below, so their time is set to a known clock value as
    // well.
    configuration.zoteroSettings.updatedAt = clock().now();
    database().workflows().saveConfiguration(configuration.workflow, configuration.journalSources,
                                             configuration.llmProfiles, configuration.outputConfigs,
                                             configuration.zoteroSettings);

    const auto loaded = database().workflows().loadConfiguration(workflowID());
    EXPECT_EQ(loaded.workflow, configuration.workflow);
    // Sources by ISSN, profiles abstract first and by priority.
    EXPECT_EQ(loaded.journalSources,
              (std::vector<JournalSource>{configuration.journalSources[1], configuration.journalSources[0]}));
    EXPECT_EQ(loaded.llmProfiles,
              (std::vector<LLMProfile>{configuration.llmProfiles[2], configuration.llmProfiles[1],
                                       configuration.llmProfiles[0]}));
    EXPECT_EQ(loaded.outputConfigs, configuration.outputConfigs);
    EXPECT_EQ(loaded.zoteroSettings, configuration.zoteroSettings);
}

TEST_F(WorkflowRepositoryTest, TrackedWorkflowMayKeepOrDropSourcesButNotChangeThem) {
    // The sources have to be saved before the topics are bound, because adding them afterwards
    // would be refused.
    const auto first = journal("S1", "1111-1111");
    const auto second = journal("S2", "2222-2222");
    saveSources({first, second});
    // Two topics on one workflow, which still appears only once among the tracked ids.
    raw().execute(
        "INSERT INTO workflow_tracking_topics (account_id, topic_id, workflow_id) VALUES ('a', 't1', ?), "
        "('a', 't2', ?);",
        {workflowID(), workflowID()});
    EXPECT_EQ(database().tracking().trackingWorkflowIDs(), std::set<std::string>{workflowID()});

    // Same id and ISSN with only the flag changed, which already counts as changing the source.
    auto toggled = second;
    toggled.enabled = false;
    auto resaved = first;
    resaved.updatedAt = clock().now() + std::chrono::hours(1); // the save time does not count
    struct Case {
        const char* name;
        std::vector<JournalSource> sources;
        bool accepted;
    };
    // The order matters, since accepted saves change the rows. Both refusals come first, while the
    // two sources are still stored; the next two cases keep both, and only the last two reduce
    // them to one and then to none.
    const Case cases[] = {
        {"changed flag", {first, toggled}, false},
        {"added source", {first, second, journal("S3", "3333-3333")}, false},
        {"unchanged", {first, second}, true},
        {"new save time", {resaved, second}, true},
        {"one removed", {first}, true},
        {"empty", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = thrownAppError([&] { saveSources(c.sources); });
        if (c.accepted) {
            EXPECT_EQ(error.kind(), AppError::Kind::busy) << error.message();
        } else {
            // Reached by the first two cases only. The count shows that a refused save removed
            // nothing either.
            EXPECT_EQ(error.kind(), AppError::Kind::configuration);
            EXPECT_EQ(error.message(), trackingMessage);
            EXPECT_EQ(count(raw(), "SELECT COUNT(*) FROM journal_sources;"),
                      2); // the earlier cases kept both
        }
    }
    // The last accepted case really emptied the list, so dropping all sources is possible while
    // topics stay bound.
    EXPECT_EQ(count(raw(), "SELECT COUNT(*) FROM journal_sources;"), 0);
}

TEST_F(WorkflowRepositoryTest, FailedSaveLeavesThePreviousConfiguration) {
    saveSources({journal("S1", "1111-1111")});
    const auto before = dump(raw());
    auto configuration = database().workflows().loadConfiguration(workflowID());
    // Changed along with the sources, so a save that wrote the workflow row before failing would
    // show up in the dump.
    configuration.workflow.name = "不会保存";
    const auto error = thrownAppError([&] {
        // The two sources have different ids but share an ISSN, and the refusal comes from SQLite
        // itself. By then the old source may already have been replaced, so the previous rows
        // return only if the whole save is undone.
        database().workflows().saveConfiguration(
            configuration.workflow, {journal("S2", "2222-2222"), journal("S3", "2222-2222")},
            configuration.llmProfiles, configuration.outputConfigs, configuration.zoteroSettings);
    });
    EXPECT_EQ(error.kind(), AppError::Kind::database);
    // Only the prefix is fixed; what follows is the database's own text.
    EXPECT_TRUE(error.message().starts_with("SQLite 执行失败: ")) << error.message();
    EXPECT_EQ(dump(raw()), before);
}

TEST_F(WorkflowRepositoryTest, ModelChainIsReplacedOnlyWhenValid) {
    const auto message = "无法保存模型配置：工作流不存在或模型列表无效。";
    // Belongs to a workflow named "other". It serves twice: mixed into the default workflow's
    // list, and as a list that agrees with its argument but whose workflow does not exist.
    auto foreign = profile("X", 0, LLMProfilePurpose::abstractAnalysis);
    foreign.workflowID = "other";
    for (const auto& [name, profiles, workflow] :
         std::vector<std::tuple<std::string, std::vector<LLMProfile>, std::string>>{
             {"empty list", {}, workflowID()},
             {"other workflow's profile",
              {profile("A", 0, LLMProfilePurpose::abstractAnalysis), foreign},
              workflowID()},
             {"unknown workflow", {foreign}, "other"}}) {
        SCOPED_TRACE(name);
        const auto error =
            thrownAppError([&] { database().workflows().saveModelProfiles(profiles, workflow); });
        EXPECT_EQ(error.kind(), AppError::Kind::database);
        EXPECT_EQ(error.message(), message);
    }
    // The priorities 3 and 1 have a gap and are given in descending order. The chain is accepted
    // as it is, keeps its numbers, and reads back with priority 1 first.
    const std::vector<LLMProfile> chain{profile("B", 3, LLMProfilePurpose::abstractAnalysis),
                                        profile("A", 1, LLMProfilePurpose::abstractAnalysis)};
    database().workflows().saveModelProfiles(chain, workflowID());
    EXPECT_EQ(database().workflows().loadLLMProfiles(workflowID()),
              (std::vector<LLMProfile>{chain[1], chain[0]}));
}

TEST_F(WorkflowRepositoryTest, ZoteroSettingsRowNeverFailsItsRead) {
    // Loading first makes sure that the row exists; otherwise the UPDATE could match nothing and
    // the test would only see defaults.
    database().workflows().loadZoteroSettings(workflowID());
    // Each column gets a value of the wrong kind. Flags other than a proper boolean read as false,
    // "USER" in capitals matches no library type, '17' still reads as the number 17, and 12 reads
    // as the text "12".
    raw().execute(
        "UPDATE workflow_zotero_settings SET enabled = 2, sync_enabled = 'yes', sync_library_type = 'USER', "
        "sync_library_id = '17', target_name = 12, updated_at = 'soon' WHERE workflow_id = ?;",
        {workflowID()});
    // Advanced so that the fallback for the unreadable time can be told apart from the time at
    // which the row was created.
    clock().advance(std::chrono::minutes(5));
    const auto settings = database().workflows().loadZoteroSettings(workflowID());
    EXPECT_FALSE(settings.enabled);
    EXPECT_FALSE(settings.syncEnabled);
    EXPECT_EQ(settings.syncLibraryType, std::nullopt);
    EXPECT_EQ(settings.syncLibraryID, 17);
    EXPECT_EQ(settings.targetName, "12");
    EXPECT_EQ(settings.updatedAt, clock().now());
}

TEST_F(WorkflowRepositoryTest, SchedulesAreWrittenAndUnknownIDsIgnored) {
    const FetchSchedule fetch(false, 9, 30, 3);
    const DailySchedule digest(true, 18, 5, {ScheduleWeekday::monday});
    // Both schedules are saved an hour after setup, so the update time has to come from this save.
    clock().advance(std::chrono::hours(1));
    database().workflows().saveSchedules(workflowID(), fetch, digest);
    // An unknown id neither throws nor adds a row, as the count at the end shows.
    database().workflows().saveSchedules("missing", fetch, digest);
    const auto workflow = database().workflows().workflow(workflowID());
    ASSERT_TRUE(workflow);
    EXPECT_EQ(workflow->fetchSchedule, fetch);
    EXPECT_EQ(workflow->digestSchedule, digest);
    EXPECT_EQ(workflow->updatedAt, clock().now());
    EXPECT_EQ(count(raw(), "SELECT COUNT(*) FROM workflows;"), 1);
}

} // namespace
} // namespace vellicor
