/*
 * Checks how the model's editor state reaches the database. A test loads a model from the fixture,
 * changes store fields as an editor would, awaits a save task, and then compares three places: the
 * stored configuration, the in-memory state and the messages shown. The explicit save, the
 * autosave options, the deletion of the Unpaywall address and the end of the guide are covered,
 * with the rules that separate them. Order matters throughout: the state a test wants to compare
 * against is read before the edit, and the task is awaited before anything is read back.
 */
#include "State/WorkflowPersist.h"

#include "WorkflowEditingTestSupport.h"

#include "Domain/MarkdownOutputSettings.h"
#include "Domain/NotionOutputSettings.h"
#include "Domain/PDFOutputSettings.h"
#include "Domain/PrinterOutputSettings.h"
#include "Platform/Json.h"
#include "Platform/LaunchAtLoginService.h"
#include "State/WorkflowLifecycle.h"
#include "Storage/AppDatabase.h"
#include "Storage/SettingsRepository.h"
#include "Storage/WorkflowRepository.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>

namespace vellicor {
namespace {

using test::WorkflowEditingTest;

// Adds nothing to the base fixture; the derived class gives these tests their own suite name while
// they share its model, sandbox and lookup helpers.
class WorkflowPersistTest : public WorkflowEditingTest {};

// Reads one output's settings back out of the saved configuration. A missing record fails the test
// here but does not stop it, and default settings are returned so that the caller can go on
// without dereferencing an empty optional. JSON that does not decode also yields defaults without
// a failure of its own, so the caller's comparison has to notice it.
template <class Settings>
Settings storedOutputSettings(const WorkflowConfiguration& configuration, OutputKind kind) {
    const auto record = configuration.config(kind);
    EXPECT_TRUE(record);
    return record ? decodeJSON<Settings>(record->configJSON).value_or(Settings{}) : Settings{};
}

// Table of edits run through the same explicit save. A row changes the stores in `edit`, and
// `check` looks at what was stored. To cover another rule, add a row; the loop at the end already
// asserts the messages and the saving flag for each one.
TEST_F(WorkflowPersistTest, TheEditorsAreCheckedAndNormalisedOnTheirWayToTheDatabase) {
    struct Row {
        const char* name;
        std::function<void(AppModel&)> edit;
        // Receives the configuration after and before the save, so that a row can demand an
        // unchanged value, and the model for expectations that depend on its paths.
        std::function<void(const WorkflowConfiguration& saved, const WorkflowConfiguration& before,
                           AppModel&)>
            check;
    };
    // The default folder comes from the model under test, so it is looked up inside the check and
    // not fixed when the table is built.
    const auto reports = [](AppModel& model) { return model.services().paths.reportsDirectory; };
    const std::array rows{
        Row{"a blank name keeps the stored one",
            [](AppModel& model) { test::WorkflowEditingTest::typeWorkflowName(model, " \n "); },
            [](const WorkflowConfiguration& saved, const WorkflowConfiguration& before, AppModel&) {
                // The typed name is only white space. Trimming leaves nothing, and an empty result
                // means keeping the stored name, not storing a blank one.
                EXPECT_EQ(saved.workflow.name, before.workflow.name);
            }},
        Row{"a name is trimmed",
            [](AppModel& model) { test::WorkflowEditingTest::typeWorkflowName(model, " 新名 "); },
            [](const WorkflowConfiguration& saved, const WorkflowConfiguration&, AppModel&) {
                EXPECT_EQ(saved.workflow.name, "新名");
            }},
        Row{"batch size 0 is stored as 1",
            [](AppModel& model) {
                // Writes the field directly and so passes by `setBatchSize`, which would already
                // have raised the 0. This way the lower bound applied by the save itself is what
                // is tested.
                model.workflowStore().update([](WorkflowStoreState& fields) { fields.batchSize = 0; });
            },
            [](const WorkflowConfiguration& saved, const WorkflowConfiguration&, AppModel&) {
                EXPECT_EQ(saved.workflow.batchSize, 1);
            }},
        Row{"batch size 25 stays",
            [](AppModel& model) {
                model.workflowStore().update([](WorkflowStoreState& fields) { fields.batchSize = 25; });
            },
            [](const WorkflowConfiguration& saved, const WorkflowConfiguration&, AppModel&) {
                // 25 lies above the 10 that `setBatchSize` allows, yet the save leaves it alone:
                // it lifts 0 to 1 but does not cut this value down.
                EXPECT_EQ(saved.workflow.batchSize, 25);
            }},
        Row{"topics too long fall back to the profile text",
            [](AppModel& model) {
                model.research().update([](ResearchState& fields) {
                    // Both topics have twelve characters and are dropped as too long, which leaves
                    // the list empty. The save then takes its topics from the profile text, split
                    // at "、": "神经、认知" gives "神经" and "认知". The profile text itself is stored
                    // unchanged.
                    fields.researchTopics = {"一二三四五六七八九十十一", "甲乙丙丁戊己庚辛壬癸子丑"};
                    fields.researchProfile = "神经、认知";
                });
            },
            [](const WorkflowConfiguration& saved, const WorkflowConfiguration&, AppModel&) {
                EXPECT_EQ(saved.workflow.researchTopics, (std::vector<std::string>{"神经", "认知"}));
                EXPECT_EQ(saved.workflow.researchProfile, "神经、认知");
            }},
        Row{"empty folders become the default ones",
            [](AppModel& model) {
                model.outputs().update([](OutputsState& fields) {
                    // One path is blank and the other is empty, because both must count as no
                    // folder. The PDF output then gets the reports directory and the Markdown
                    // output its "Markdown" subfolder.
                    fields.pdfDirectoryPath = "  ";
                    fields.markdownDirectoryPath = "";
                    fields.markdownEnabled = true;
                });
            },
            [&](const WorkflowConfiguration& saved, const WorkflowConfiguration&, AppModel& model) {
                EXPECT_EQ(storedOutputSettings<PDFOutputSettings>(saved, OutputKind::pdf).directoryPath,
                          reports(model).string());
                EXPECT_EQ(
                    storedOutputSettings<MarkdownOutputSettings>(saved, OutputKind::markdown).directoryPath,
                    (reports(model) / "Markdown").string());
                // Filling in a default folder must not switch the output off, so the enabled flag
                // is checked along with the path.
                EXPECT_TRUE(saved.config(OutputKind::markdown)->enabled);
            }},
        Row{"typed folders and printer settings",
            [](AppModel& model) {
                model.outputs().update([](OutputsState& fields) {
                    // Mixes values that are changed on the way with values that are not. The
                    // folder loses its outer spaces and " Letter " is stored as "na-letter", while
                    // the printer name and the duplex choice pass through.
                    fields.pdfDirectoryPath = " /srv/报告 ";
                    fields.selectedPrinterName = "Office";
                    fields.selectedPaperName = " Letter ";
                    fields.duplexEnabled = false;
                    fields.copies = 0;
                });
            },
            [](const WorkflowConfiguration& saved, const WorkflowConfiguration&, AppModel&) {
                EXPECT_EQ(storedOutputSettings<PDFOutputSettings>(saved, OutputKind::pdf).directoryPath,
                          "/srv/报告");
                // Compares the whole settings value at once. The 0 copies are stored as 0 here;
                // unlike the batch size, they are not raised to 1 by the save.
                EXPECT_EQ(storedOutputSettings<PrinterOutputSettings>(saved, OutputKind::printer),
                          (PrinterOutputSettings{"Office", "na-letter", false, 0}));
            }},
        Row{"a Notion id typed by hand drops the picked target's name and address",
            [](AppModel& model) {
                model.outputs().update([](OutputsState& fields) {
                    // After trimming, the typed id is "db-typed" and the picked one "db-picked".
                    // As they differ, the name and address belong to another database and would
                    // mislabel the typed one, so both are dropped.
                    fields.notionDatabaseID = " db-typed ";
                    fields.selectedNotionTargetID = "db-picked";
                    fields.notionTargetName = "旧目标";
                    fields.notionTargetURL = "https://notion.so/picked";
                });
            },
            [](const WorkflowConfiguration& saved, const WorkflowConfiguration&, AppModel&) {
                const auto notion = storedOutputSettings<NotionOutputSettings>(saved, OutputKind::notion);
                EXPECT_EQ(notion.databaseID, "db-typed");
                EXPECT_EQ(notion.targetName, "");
                EXPECT_EQ(notion.targetURL, std::nullopt);
                // The row sets no token reference, but the stored settings must still carry one.
                EXPECT_FALSE(notion.integrationTokenRef.empty());
            }},
        Row{"the picked Notion target keeps its name and address",
            [](AppModel& model) {
                model.outputs().update([](OutputsState& fields) {
                    // Here the typed and the picked id agree, so the name stays and is only
                    // trimmed. The blank address becomes no value at all instead of a stored
                    // space.
                    fields.notionDatabaseID = "db-picked";
                    fields.selectedNotionTargetID = "db-picked";
                    fields.notionTargetName = " 阅读 ";
                    fields.notionTargetURL = " ";
                });
            },
            [](const WorkflowConfiguration& saved, const WorkflowConfiguration&, AppModel&) {
                const auto notion = storedOutputSettings<NotionOutputSettings>(saved, OutputKind::notion);
                EXPECT_EQ(notion.targetName, "阅读");
                EXPECT_EQ(notion.targetURL, std::nullopt);
            }},
        Row{"Zotero switches without what they need are stored off",
            [](AppModel& model) {
                model.zotero().update([](ZoteroState& fields) {
                    // Each switch lacks one thing. `enabled` has a blank tree view id, and
                    // `syncEnabled` has a library id but no library type. Both are stored as off,
                    // while unrelated fields such as the target name survive.
                    fields.zoteroSettings.enabled = true;
                    fields.zoteroSettings.targetTreeViewID = " ";
                    fields.zoteroSettings.syncEnabled = true;
                    fields.zoteroSettings.syncLibraryID = 12;
                    fields.zoteroSettings.syncLibraryType = std::nullopt;
                    fields.zoteroSettings.targetName = "保留";
                });
            },
            [](const WorkflowConfiguration& saved, const WorkflowConfiguration&, AppModel&) {
                EXPECT_FALSE(saved.zoteroSettings.enabled);
                EXPECT_FALSE(saved.zoteroSettings.syncEnabled);
                EXPECT_EQ(saved.zoteroSettings.targetName, "保留");
            }},
        Row{"Zotero switches with what they need stay on",
            [](AppModel& model) {
                model.zotero().update([](ZoteroState& fields) {
                    fields.zoteroSettings.enabled = true;
                    // The counterpart of the row before: the tree view id is filled, and the sync
                    // target has both its id and its type, so neither switch is turned off.
                    fields.zoteroSettings.targetTreeViewID = "C12";
                    fields.zoteroSettings.syncEnabled = true;
                    fields.zoteroSettings.syncLibraryID = 12;
                    fields.zoteroSettings.syncLibraryType = ZoteroLibraryType::group;
                });
            },
            [](const WorkflowConfiguration& saved, const WorkflowConfiguration&, AppModel&) {
                EXPECT_TRUE(saved.zoteroSettings.enabled);
                EXPECT_TRUE(saved.zoteroSettings.syncEnabled);
            }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new model is loaded for each row, so unsaved edits of one row do not leak into the
        // next. `before` is read ahead of the edit because the save overwrites that record.
        const auto model = loadedModel();
        const auto id = selectedID(*model);
        const auto before = stored(*model, id);
        row.edit(*model);
        test::awaitTask(model->workflowPersist().saveCurrentWorkflow(false));
        // These expectations hold for every row: correcting an input is not an error, the plain
        // saved message is shown, and the saving flag is down again once the task has ended.
        EXPECT_EQ(model->messages().currentErrorMessage(), std::nullopt);
        EXPECT_EQ(model->messages().currentStatusMessage(), "设置已保存。");
        EXPECT_FALSE(model->workflowStore().state().isSaving);
        row.check(stored(*model, id), before, *model);
        // The save also records which workflow is selected, and that lives in the application
        // settings, not in the workflow's own record.
        EXPECT_EQ(model->services().database->settings().loadAppSettings().selectedWorkflowID, id);
    }
}

// A research topic typed but not yet added to the list blocks the explicit save, since the user
// would otherwise believe it was stored. An autosave must go ahead with the same draft, because it
// can run while the user is still typing.
TEST_F(WorkflowPersistTest, ATopicLeftInTheDraftStopsOnlyTheExplicitSave) {
    const auto model = loadedModel();
    const auto id = selectedID(*model);
    const auto before = stored(*model, id);
    typeWorkflowName(*model, "草稿");
    model->research().update([](ResearchState& fields) { fields.researchTopicDraft = " 新方向 "; });

    test::awaitTask(model->workflowPersist().saveCurrentWorkflow(false));
    EXPECT_EQ(model->messages().currentErrorMessage(),
              "请先把当前输入的研究方向添加到列表，或清空输入框后再保存。");
    // A refused save writes nothing: the database keeps its former name while the editor keeps the
    // typed one, so no input is lost on either side.
    EXPECT_EQ(stored(*model, id).workflow.name, before.workflow.name);
    EXPECT_EQ(model->research().state().researchTopicDraft, " 新方向 ") << "the draft is kept";
    EXPECT_EQ(model->workflowStore().state().workflowName, "草稿");

    // Same model and same draft, now with the autosave options. The name reaches the database, and
    // the loaded configuration is refreshed with it, so later comparisons start from what is
    // stored.
    test::awaitTask(model->workflowPersist().persistCurrentWorkflow(WorkflowPersist::autosaveOptions()));
    EXPECT_EQ(stored(*model, id).workflow.name, "草稿");
    EXPECT_EQ(model->loadedData().state().loadedConfiguration->workflow.name, "草稿");
}

// Passing true to `saveCurrentWorkflow` makes the save record the end of the onboarding. The flag
// has to change in the database and in the loaded settings alike, and the open guide is closed.
TEST_F(WorkflowPersistTest, MarkingOnboardingCompletedStoresItAndClosesTheGuide) {
    const auto model = loadedModel();
    model->navigation().update([](NavigationState& fields) { fields.onboardingPresented = true; });
    test::awaitTask(model->workflowPersist().saveCurrentWorkflow(true));
    EXPECT_TRUE(model->services().database->settings().loadAppSettings().onboardingCompleted);
    EXPECT_TRUE(model->loadedData().state().loadedAppSettings.onboardingCompleted);
    EXPECT_FALSE(model->navigation().state().onboardingPresented);
}

TEST_F(WorkflowPersistTest, DeletingTheUnpaywallAddressSavesAtOnceLeavesTheGuideOpenAndWaitsOutASave) {
    const auto model = loadedModel();
    // Reads the settings from the database on each call, so the test sees what was really stored
    // and not the editor's copy.
    const auto storedAddress = [&] {
        return model->services().database->settings().loadAppSettings().unpaywallEmail;
    };
    model->applicationSettings().update(
        [](ApplicationSettingsState& fields) { fields.unpaywallEmail = "me@example.org"; });
    test::awaitTask(model->workflowPersist().saveCurrentWorkflow(false));
    // An assertion that ends the test, since deleting an address that was never stored would prove
    // nothing.
    ASSERT_EQ(storedAddress(), "me@example.org");

    // Raises the flag by hand to imitate a save under way. The deletion then leaves the address as
    // it was, and only the second call, made after the flag is lowered, removes it.
    model->workflowStore().update([](WorkflowStoreState& fields) { fields.isSaving = true; });
    test::awaitTask(model->workflowPersist().deleteUnpaywallEmail());
    EXPECT_EQ(model->applicationSettings().state().unpaywallEmail, "me@example.org");
    model->workflowStore().update([](WorkflowStoreState& fields) { fields.isSaving = false; });

    model->navigation().update([](NavigationState& fields) { fields.onboardingPresented = true; });
    test::awaitTask(model->workflowPersist().deleteUnpaywallEmail());
    EXPECT_EQ(model->applicationSettings().state().unpaywallEmail, "");
    EXPECT_EQ(storedAddress(), "");
    // The deletion saves the settings as well, but it must not pass for the end of the guide: the
    // guide stays open and its completion stays unrecorded.
    EXPECT_TRUE(model->navigation().state().onboardingPresented);
    EXPECT_FALSE(model->services().database->settings().loadAppSettings().onboardingCompleted);
}

TEST_F(WorkflowPersistTest, AReportTimeTakenByAnotherWorkflowMovesAndTheSaveSaysSo) {
    const auto model = loadedModel();
    const auto id = selectedID(*model);
    auto& workflows = model->services().database->workflows();
    const auto other = workflows.createWorkflow("其他");
    // The other workflow's fetch schedule is passed back as stored, so that just its report time
    // is replaced, by 09:30.
    workflows.saveSchedules(other.id, stored(*model, other.id).workflow.fetchSchedule,
                            DailySchedule(true, 9, 30, {}));
    // Asks for exactly the minute the other workflow holds. The save moves this one to the next
    // free minute, 09:31, and the editor must follow; otherwise it would still show 09:30 and the
    // next save would ask for it again.
    model->workflowStore().update([](WorkflowStoreState& fields) { fields.digestTime = QTime(9, 30); });

    test::awaitTask(model->workflowPersist().saveCurrentWorkflow(false));
    const auto digest = stored(*model, id).workflow.digestSchedule;
    EXPECT_EQ(digest.hour, 9);
    EXPECT_EQ(digest.minute, 31);
    EXPECT_EQ(model->workflowStore().state().digestTime, QTime(9, 31));
    EXPECT_EQ(model->messages().currentStatusMessage(), "日报时间与其他工作流冲突，已自动调整为 09:31。");
}

TEST_F(WorkflowPersistTest, WithoutAModelThatCanRunOnlyTheAbstractsAreReported) {
    const auto model = loadedModel();
    const auto id = selectedID(*model);
    // The precondition of the whole test. With a model able to run, the expected reduction of the
    // report structure would have no reason to happen.
    ASSERT_FALSE(model->derived().hasRunnableAbstractAnalysisModel())
        << "no key is stored for the seeded chain";
    model->research().update(
        [](ResearchState& fields) { fields.reportStructure = ReportStructure::defaultStructure(); });
    test::awaitTask(model->workflowPersist().saveCurrentWorkflow(false));
    // The editor held the default structure, but without a runnable model the save reduces it to
    // the abstract alone. Database and editor are both checked because the save writes the
    // corrected structure back to the state.
    EXPECT_EQ(stored(*model, id).workflow.reportStructure, ReportStructure::originalAbstractOnly());
    EXPECT_EQ(model->research().state().reportStructure, ReportStructure::originalAbstractOnly());
}

TEST_F(WorkflowPersistTest, TheStoredStructuresFollowTheTopicsAndTheFullTextSet) {
    const auto model = loadedModel();
    const auto id = selectedID(*model);
    model->research().update([](ResearchState& fields) {
        // With the topic list cleared, two of the three full-text modules have to go, each for its
        // own reason; `shortHook` is the one that remains.
        fields.researchTopics.clear();
        fields.fullTextReportStructure = ReportStructure(
            {ReportModule::shortHook, ReportModule::abstractTranslation, ReportModule::relevance});
    });
    test::awaitTask(model->workflowPersist().saveCurrentWorkflow(false));

    // Without a topic there is nothing to judge relevance against; a
    // translation of the abstract is no full-text module.
    const auto expected = ReportStructure({ReportModule::shortHook});
    EXPECT_EQ(stored(*model, id).workflow.fullTextReportStructure, expected);
    EXPECT_EQ(model->research().state().fullTextReportStructure, expected);
    EXPECT_FALSE(stored(*model, id).workflow.reportStructure.isEnabled(ReportModule::relevance));

    // With a topic the relevance module stays.
    model->research().update([](ResearchState& fields) {
        fields.researchTopics = {"睡眠"};
        fields.fullTextReportStructure = ReportStructure({ReportModule::shortHook, ReportModule::relevance});
    });
    // The second save uses the same model, whose full-text structure the first save had cut down.
    // The structure therefore had to be set again above, as adding a topic alone would not show
    // whether the module is kept.
    test::awaitTask(model->workflowPersist().saveCurrentWorkflow(false));
    EXPECT_TRUE(stored(*model, id).workflow.fullTextReportStructure.isEnabled(ReportModule::relevance));
}

// A save starts for the first workflow, and the selection moves to the second before the save has
// read anything. It must then stop: writing on would put the first workflow's edits into the wrong
// record.
TEST_F(WorkflowPersistTest, AReloadOfAnotherWorkflowDuringTheSaveStopsIt) {
    const auto model = loadedModel();
    const auto first = selectedID(*model);
    const auto other = model->services().database->workflows().createWorkflow("第二");
    const auto otherConfiguration = stored(*model, other.id);
    typeWorkflowName(*model, "第一的新名");

    // One worker, held: the save's first read waits behind the gate, so the
    // other workflow surely arrives while the save is under way.
    auto& workers = *model->context().environment().workers;
    workers.setMaxThreadCount(1);
    std::promise<void> opened;
    // The shared future keeps the lambda copyable. The task occupies the only worker until the
    // promise is fulfilled, which replaces any guess about timing.
    workers.start([gate = opened.get_future().share()] { gate.wait(); });

    auto saving = model->workflowPersist().saveCurrentWorkflow(false);
    // Selection and loaded configuration are switched together, as a reload would do, so the model
    // is consistent again but for another workflow.
    model->workflowStore().update([&](WorkflowStoreState& fields) { fields.selectedWorkflowID = other.id; });
    model->loadedData().update(
        [&](LoadedDataState& fields) { fields.loadedConfiguration = otherConfiguration; });
    // The gate has to open before the save is awaited. The other way round, the save would wait
    // for the worker, the worker for the gate, and the test would hang.
    opened.set_value();
    test::awaitTask(std::move(saving));

    EXPECT_EQ(model->messages().currentErrorMessage(), "当前没有可保存的工作流。");
    // Neither record took the typed name: the first workflow was not saved, and the second was not
    // overwritten.
    EXPECT_NE(stored(*model, first).workflow.name, "第一的新名");
    EXPECT_EQ(stored(*model, other.id).workflow.name, "第二");
}

// The login item's failure was thrown before the rest of the save: the
// guide's finish stored onboarding as completed and left the guide open, and
// an ordinary save showed no saved message. Now everything else is done and
// the failure is reported beside it.
TEST_F(WorkflowPersistTest, ALoginItemThatCannotBeChangedStillLetsTheRestOfTheSaveFinish) {
    struct Row {
        const char* name;
        bool finishGuide;
    };
    // One sandbox for both: the ordinary save goes first, before the guide
    // records its completion in the shared database.
    for (const auto& row : {Row{"an ordinary save", false}, Row{"the guide's finish", true}}) {
        SCOPED_TRACE(row.name);
        const auto model = loadedModel();
        // A file where the autostart folder belongs: the entry cannot be written.
        std::filesystem::create_directories(sandbox() / "config");
        { std::ofstream(sandbox() / "config" / "autostart") << "not a folder"; }
        model->applicationSettings().update(
            [](ApplicationSettingsState& fields) { fields.launchAtLoginEnabled = true; });
        // The guide is open in both rows, so the second row can show that it closes in spite of
        // the failure.
        model->navigation().update([](NavigationState& fields) { fields.onboardingPresented = true; });
        typeWorkflowName(*model, "保存后的名字");

        if (row.finishGuide) {
            // Ends the guide through the lifecycle object, the route on which the save also
            // records the completion; the other row calls the ordinary save directly.
            test::awaitTask(model->workflowLifecycle().finishOnboarding(false));
        } else {
            test::awaitTask(model->workflowPersist().saveCurrentWorkflow(false));
        }

        const auto error = model->messages().currentErrorMessage();
        ASSERT_TRUE(error.has_value());
        // Compares only the fixed prefix, because the text after it depends on the failure that
        // was reported.
        EXPECT_TRUE(error->starts_with(LaunchAtLoginService::failurePrefix)) << *error;
        const auto settings = model->services().database->settings().loadAppSettings();
        // The setting is stored although the entry could not be written: the user's choice and the
        // state of the system's login item are kept apart.
        EXPECT_TRUE(settings.launchAtLogin) << "the choice is kept";
        EXPECT_EQ(settings.onboardingCompleted, row.finishGuide) << "only the guide records its end";
        EXPECT_EQ(stored(*model, selectedID(*model)).workflow.name, "保存后的名字");
        EXPECT_FALSE(model->workflowStore().state().isSaving);
        if (row.finishGuide) {
            EXPECT_FALSE(model->navigation().state().onboardingPresented) << "the guide closes";
        } else {
            // Error and status message stand side by side here. The failure does not replace the
            // confirmation that the rest was saved.
            EXPECT_EQ(model->messages().currentStatusMessage(), "设置已保存。");
        }
        // Removes the obstacle so that the next row's model is loaded from a sandbox without it;
        // the row then puts it back itself.
        std::filesystem::remove(sandbox() / "config" / "autostart");
    }
}

} // namespace
} // namespace vellicor
