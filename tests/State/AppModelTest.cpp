/*
 * Checks the application state as a whole: its initial values, which model library it takes up,
 * how changes are announced, how it is released, and how it reports missing or failing services.
 * Most tests build a model through the fixture, with a local server, a test clock and timers moved
 * by hand; the last two call AppModel::live with folders inside the sandbox. Library tests must
 * write the cache file before they build the model, because it is read during construction.
 * Announcements arrive by the event loop, so those tests drain events before they count.
 */
#include "StateSupport/AppModelTestSupport.h"

#include "Cloud/AccountService.h"
#include "Cloud/CloudPoolService.h"
#include "Cloud/FeedbackService.h"
#include "Cloud/TopicTrackingService.h"
#include "Domain/ModelLibraryRegistry.h"
#include "LLM/ModelLibraryService.h"
#include "Pipeline/AppPipeline.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Platform/KeychainService.h"
#include "Storage/AppDatabase.h"
#include "Storage/WorkflowRepository.h"
#include "Support/InMemorySecretStore.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace vellicor {
namespace {

using namespace std::chrono_literals;
using test::AppModelTest;

// Gives a library in the encoding that the cache tests write to disk, so that a case differs from
// a good cache only in what it changes on purpose.
std::string libraryText(const ModelLibraryDocument& document) {
    return encodeJSON(toJSON(document));
}

TEST_F(AppModelTest, AFreshStateHoldsTheInitialValuesAndStartsNothing) {
    const auto model = makeModel();

    EXPECT_EQ(model->navigation().state().selectedSection, SidebarSection::dashboard);
    EXPECT_FALSE(model->navigation().state().onboardingPresented);

    const auto& drafts = model->themeDrafts().state();
    EXPECT_EQ(drafts.keywordDraftTerms, (std::array<std::string, 5>{}));
    EXPECT_EQ(drafts.keywordDraftVisibleCount, 1);
    // Five terms have four gaps between them, hence one operator fewer than terms.
    EXPECT_EQ(drafts.keywordDraftOperators.size(), 4u);
    EXPECT_EQ(drafts.topicLatestWithinDaysDraft, "30");
    EXPECT_EQ(drafts.topicClassicMinCitationsDraft, "100");
    EXPECT_EQ(drafts.keywordLatestWithinDaysDraft, "30");
    EXPECT_EQ(drafts.keywordClassicMinCitationsDraft, "100");
    EXPECT_EQ(drafts.selectedThemeJournalIndices,
              (std::set<JournalIndex>{JournalIndex::ssci, JournalIndex::ahci, JournalIndex::scie,
                                      JournalIndex::esci}));

    const auto& outputs = model->outputs().state();
    EXPECT_TRUE(outputs.pdfEnabled);
    EXPECT_FALSE(outputs.markdownEnabled || outputs.printerEnabled || outputs.notionEnabled);
    EXPECT_EQ(outputs.selectedPaperName, "iso-a4");
    EXPECT_TRUE(outputs.duplexEnabled);
    EXPECT_EQ(outputs.copies, 1);
    EXPECT_EQ(outputs.notionTargetType, NotionTargetKind::dataSource);

    EXPECT_EQ(model->feedback().state().feedbackDraft.category, FeedbackCategory::bugReport);
    EXPECT_TRUE(model->feedback().state().feedbackDraft.includeDiagnostics);

    const auto& settings = model->applicationSettings().state();
    EXPECT_FALSE(settings.canCheckForUpdates);
    EXPECT_TRUE(settings.automaticallyChecksForUpdates);
    EXPECT_TRUE(settings.automaticallyDownloadsUpdates);
    // The model takes its time from the test's clock, so the start time can be compared exactly.
    EXPECT_EQ(settings.localExecutionStartedAt, m_clock.now());

    const auto& editor = model->modelEditor().state();
    EXPECT_EQ(editor.selectedProvider.id(), "deepseek");
    EXPECT_EQ(editor.modelTemperature, 0.2);

    EXPECT_EQ(model->research().state().reportStructure, ReportStructure::defaultStructure());
    EXPECT_EQ(model->research().state().fullTextReportStructure, ReportStructure::fullTextDefault());
    // A new state already counts as bootstrapping although nothing has run: the flag is true while
    // both "did" flags are still false.
    EXPECT_TRUE(model->startup().state().isBootstrappingApp);
    EXPECT_FALSE(model->startup().state().didBootstrap || model->startup().state().didFinishContentBootstrap);
    // These stores are compared whole with a default value, so a field added later is covered too
    // if it takes part in the comparison.
    EXPECT_EQ(model->loadedData().state(), LoadedDataState{});
    EXPECT_EQ(model->messages().state(), MessagesState{});
    EXPECT_EQ(model->workflowStore().state(), WorkflowStoreState{});
    EXPECT_EQ(model->pipelineStore().state(), PipelineStoreState{});
    EXPECT_EQ(model->cloudServiceBaseURL(), m_server.baseURL() + "/cloud");

    // Construction sends nothing and starts nothing.
    EXPECT_TRUE(m_server.requests().empty());
    EXPECT_EQ(m_timers->pendingCount(), 0u);
    EXPECT_EQ(model->scheduler(), nullptr);
    EXPECT_FALSE(model->backgroundWork().topicTrackingLoop.has_value());
    EXPECT_TRUE(model->backgroundWork().fullTextPrefetchTasksByWorkflowID.empty());
    EXPECT_EQ(model->services().pipeline->activeRunKind(), std::nullopt);
}

TEST_F(AppModelTest, TheCachedModelLibraryIsUsedOnlyWhenItQualifies) {
    const auto builtIn = test::stateTestLibrary(5);
    const auto newer = test::stateTestLibrary(6, "https://api.deepseek.example/v2");
    // Same version as the built-in library but another address; without that the test couldn't
    // tell which of the two was taken.
    const auto equal = test::stateTestLibrary(5, "https://api.deepseek.example/v5");
    const auto loopbackHTTP = test::stateTestLibrary(7, "http://127.0.0.1:11434/v1");
    // Version 9 would win by number, so only the provider without models can be the reason to
    // refuse it.
    auto broken = test::stateTestLibrary(9);
    broken.providers.front().models.clear();
    const std::string newerText = libraryText(newer);

    // Against a built-in version 5, a cache at 6 wins, one at 5 wins the tie, and one at 4 loses.
    // The refused cases after that mostly build on a version that would win, so the version can't
    // be what refuses them: the oversized file is the good version 6 text followed by 2,000,001
    // spaces, still valid JSON, and the invalid UTF-8 is the same text with two stray bytes after
    // the first 40.
    const struct {
        const char* name;
        std::optional<std::string> cache; // nothing: no file
        ModelLibraryDocument expected;
    } cases[] = {
        {"no cache", std::nullopt, builtIn},
        {"a newer cache", newerText, newer},
        {"a cache of the same version", libraryText(equal), equal},
        {"an older cache", libraryText(test::stateTestLibrary(4, "https://api.deepseek.example/v4")),
         builtIn},
        {"plain http to another host",
         libraryText(test::stateTestLibrary(8, "http://api.deepseek.example/v1")), builtIn},
        {"plain http to this machine", libraryText(loopbackHTTP), loopbackHTTP},
        {"newer but invalid", libraryText(broken), builtIn},
        {"not JSON", "<html>502 Bad Gateway</html>", builtIn},
        {"cut short", newerText.substr(0, newerText.size() / 2), builtIn},
        {"a wrong type", R"({"schemaVersion":"1","version":6,"publishedAt":"x","providers":[]})", builtIn},
        {"invalid UTF-8", newerText.substr(0, 40) + "\xff\xfe" + newerText.substr(40), builtIn},
        {"nested too deep", std::string(10'000, '[') + std::string(10'000, ']'), builtIn},
        {"larger than a download may be", newerText + std::string(2'000'001, ' '), builtIn},
        {"empty", "", builtIn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(modelCatalogFile().parent_path());
        // Removes the file of the case before, so that a case without a cache really finds none.
        std::filesystem::remove(modelCatalogFile());
        if (c.cache) {
            // The unnamed stream is closed at the end of this statement, so the bytes are on disk
            // before the model is built. Binary mode keeps them unchanged for the comparison
            // below.
            std::ofstream(modelCatalogFile(), std::ios::binary) << *c.cache;
        }

        const auto model = makeModel(builtIn);

        EXPECT_EQ(model->modelLibrary().state().modelLibrary, c.expected);
        // The library is also published through the static registry, which code without the model
        // reads; the two must agree.
        EXPECT_EQ(ModelLibraryRegistry::snapshot(), c.expected);
        if (c.cache) {
            EXPECT_EQ(test::readFileBytes(modelCatalogFile()), *c.cache) << "the cache is never touched";
        }
    }

    // A folder where the file should be reads as no cache.
    std::filesystem::remove(modelCatalogFile());
    // The file had to go first, since a folder can't be made where a file of the same name stands.
    std::filesystem::create_directories(modelCatalogFile());
    EXPECT_EQ(makeModel(builtIn)->modelLibrary().state().modelLibrary, builtIn);
}

TEST_F(AppModelTest, TheEditorsDefaultsComeFromTheLibraryHeldBeforeTheCacheIsInstalled) {
    const struct {
        const char* name;
        // When false, the library held at the start lacks the provider, so the editor has no
        // defaults to take from it.
        bool registryDefinesDeepSeek;
        const char* model;
        const char* baseURL;
    } cases[] = {
        {"the library defines deepseek", true, "deepseek-chat", "https://api.deepseek.com"},
        {"it does not, though the cache does", false, "", ""},
    };
    std::filesystem::create_directories(modelCatalogFile().parent_path());
    // Version 3 beats the held version 1 in both cases and has its own address, so a default taken
    // from the cache by mistake would show in baseURL.
    std::ofstream(modelCatalogFile(), std::ios::binary)
        << libraryText(test::stateTestLibrary(3, "https://cached.deepseek.example/v1"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto held = test::stateTestLibrary(1, "https://api.deepseek.com", c.registryDefinesDeepSeek);
        // The registry outlives each model, so it is set anew for each case; otherwise the second
        // would start with what the first one installed.
        ModelLibraryRegistry::replace(held);

        const auto model = makeModel(held);

        const auto& editor = model->modelEditor().state();
        EXPECT_EQ(editor.selectedProvider.id(), "deepseek");
        // In the second case the provider is still selected but its model and address stay empty,
        // even though the cache installed afterwards could have filled them.
        EXPECT_EQ(editor.selectedCatalogModelID, c.model);
        EXPECT_EQ(editor.customModelName, c.model);
        EXPECT_EQ(editor.baseURL, c.baseURL);
        EXPECT_EQ(model->modelLibrary().state().modelLibrary.version, 3)
            << "the cache is installed afterwards";
    }
}

// Counts the state's announcements.
struct StateAnnouncements {
    // The connection keeps this object's address, so the counter must stay where it was made for
    // as long as the model can announce changes.
    explicit StateAnnouncements(AppModel& model) {
        QObject::connect(&model, &StateObject::changed, [this] { ++count; });
    }
    int count = 0;
};

TEST_F(AppModelTest, EachChangeOfASubStoreIsAnnouncedOnceByTheStateOneTurnLater) {
    const auto model = makeModel();
    StateAnnouncements announcements(*model);
    // Notes how many announcements the state had made when the store made its own. A state that
    // passed the change on at once could already stand at 1; zero shows that it waits for a later
    // turn.
    std::optional<int> stateCountWhenTheStoreAnnounced;
    QObject::connect(&model->pipelineStore(), &StateObject::changed,
                     [&] { stateCountWhenTheStoreAnnounced = announcements.count; });

    model->pipelineStore().update([](PipelineStoreState& state) { state.isFetching = true; });
    test::drainEvents();
    EXPECT_EQ(announcements.count, 1);
    EXPECT_EQ(stateCountWhenTheStoreAnnounced, 0)
        << "never announced from inside the store's own announcement";

    // Two different stores change before events are handled, and the count goes from 1 to 2, not
    // to 3.
    model->workflowStore().update([](WorkflowStoreState& state) { state.selectedWorkflowID = "A"; });
    model->messages().setStatusBannerMessage("抓取完成。");
    test::drainEvents();
    EXPECT_EQ(announcements.count, 2) << "changes of one turn are announced once";

    // Each value equals the one already held: the flag was set above, one copy is the initial
    // value, and the banner text is the same once its outer spaces are trimmed.
    model->pipelineStore().update([](PipelineStoreState& state) { state.isFetching = true; });
    model->outputs().update([](OutputsState& state) { state.copies = 1; });
    model->messages().setStatusBannerMessage(" 抓取完成。 ");
    test::drainEvents();
    EXPECT_EQ(announcements.count, 2) << "values set to themselves announce nothing";
}

TEST_F(AppModelTest, NothingIsAnnouncedAfterTheStateIsReleased) {
    auto model = makeModel();
    int announcements = 0;
    QObject::connect(model.get(), &StateObject::changed, [&] { ++announcements; });
    model->pipelineStore().update([](PipelineStoreState& state) { state.isDigesting = true; });
    test::drainEvents();
    // Shows that the listener works, so that the unchanged count at the end means something.
    ASSERT_EQ(announcements, 1);

    // Leaves an announcement pending when the model is released; draining events afterwards must
    // neither deliver it nor touch the freed model.
    model->pipelineStore().update([](PipelineStoreState& state) { state.isDigesting = false; });
    model.reset();
    test::drainEvents();
    EXPECT_EQ(announcements, 1);
}

// A background task that works on the workers until it is asked to stop.
QCoro::Task<> stateBackgroundTask(StateContext& context, std::stop_token stop, std::atomic<bool>& started,
                                  std::atomic<bool>& finished) {
    // The flags are captured by reference, so the caller has to keep them alive until the work has
    // ended.
    auto work = [&started, &finished](std::stop_token token) {
        started = true;
        // Nothing but a stop request ends this loop. A release that waited without cancelling
        // first would hang here.
        while (!token.stop_requested()) {
            std::this_thread::yield();
        }
        finished = true;
    };
    auto working = context.run(std::move(stop), std::move(work));
    co_await working;
}

TEST_F(AppModelTest, ReleaseCancelsTheBackgroundWorkAndWaitsForIt) {
    auto model = makeModel();
    auto& background = model->backgroundWork();
    std::atomic<bool> started[3] = {false, false, false};
    std::atomic<bool> finished[3] = {false, false, false};
    const auto startTask = [&](int index) {
        std::stop_source stop;
        // The token is taken before the stop source is moved into the BackgroundTask on the next
        // line; both then share one stop state, so a stop requested through the handle reaches the
        // running work.
        auto task = stateBackgroundTask(model->context(), stop.get_token(), started[index], finished[index]);
        return BackgroundTask(std::move(stop), std::move(task));
    };
    background.fullTextPrefetchTasksByWorkflowID.emplace("workflow-a", startTask(0));
    background.zoteroLibrarySyncTasksByWorkflowID.emplace("workflow-b", startTask(1));
    background.topicTrackingLoop.emplace(startTask(2));
    int autosaves = 0;
    auto autosave = std::make_unique<PendingWork>();
    // Stands for an autosave still waiting for its delay. Only the test moves these timers, so it
    // can't fire before the release.
    autosave->setDelay(m_timers->startSingleShot(600ms, [&] { ++autosaves; }));
    model->workflowStore().setWorkflowAutosaveTask(std::move(autosave));
    // Waits until the work is really running. Released earlier, a task might be cancelled before
    // it began, and the test would say nothing about stopping live work.
    for (const auto& flag : started) {
        while (!flag) {
            std::this_thread::yield();
        }
    }

    model.reset();

    for (int index = 0; index < 3; ++index) {
        // Checked before events are drained: the flag is set on the worker, so it must be true by
        // the time reset returns, without help from the event loop.
        EXPECT_TRUE(finished[index]) << "task " << index << " ended before release returned";
    }
    // One second is past the 600 ms delay, so an autosave that survived the release would fire
    // now.
    m_timers->advance(1s);
    EXPECT_EQ(autosaves, 0);
    test::drainEvents(); // the tasks resume into the released state and end quietly
}

TEST_F(AppModelTest, WithoutACloudAddressEveryCloudServiceSaysSoAndSendsNothing) {
    const auto model = makeModel(test::stateTestLibrary(1), false);
    const auto& services = model->services();
    EXPECT_EQ(model->cloudServiceBaseURL(), std::nullopt);

    // Each call is wrapped in a function without a result, so services with different parameters
    // and return types fit one table.
    const struct {
        const char* name;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"sign-in",
         [&] { services.accountService->authenticate("li@example.org", "secret", std::nullopt, false); },
         "尚未配置账户服务地址。"},
        {"feedback", [&] { services.feedbackService->submit(FeedbackSubmissionPayload{}); },
         "反馈服务尚未配置。"},
        {"model library refresh", [&] { services.modelLibraryService->refresh(test::stateTestLibrary(1)); },
         "尚未配置模型库服务地址。"},
        {"cloud model pool",
         [&] { services.cloudPoolService->snapshot(model->cloudServiceBaseURL().value_or(""), {}); },
         "尚未配置云端模型服务地址。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "nothing thrown";
        } catch (const AppError& error) {
            EXPECT_EQ(error.kind(), AppError::Kind::configuration);
            EXPECT_EQ(error.message(), c.message);
        }
    }
    // The refusals must come before any request; a message shown after a failed attempt would not
    // be enough.
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(AppModelTest, TheLiveStateIsBuiltWithTheRealServicesOnAFreshHome) {
    // Only the home folder is given. With the other two unset, the paths checked below fall back
    // to ".local/share" and ".config" beneath it.
    const AppPathsEnvironment folders{sandbox() / "home", std::nullopt, std::nullopt};

    const auto model = AppModel::live(m_desktop, folders);

    const auto& paths = model->services().paths;
    EXPECT_EQ(paths.appSupportDirectory, sandbox() / "home" / ".local" / "share" / "Vellicor");
    EXPECT_TRUE(std::filesystem::is_regular_file(paths.databasePath));
    EXPECT_FALSE(model->services().database->workflows().listWorkflows().empty()) << "seeded";
    EXPECT_EQ(model->cloudServiceBaseURL(), AppModel::deploymentCloudServiceBaseURL());
    // A cast of a pointer gives null for another type of store instead of throwing, and the fatal
    // check after it stops the test before the null is used.
    const auto* keychain = dynamic_cast<const KeychainService*>(model->services().secretStore.get());
    ASSERT_NE(keychain, nullptr) << "secrets go to the desktop keyring";
    EXPECT_EQ(keychain->service(), "VellicorApp");
    // A fresh home has no cached library, so the bundled one stays in use.
    EXPECT_EQ(model->modelLibrary().state().modelLibrary, ModelLibraryDocument::bundled());
    EXPECT_EQ(model->shellServices().launchAtLoginService->entryPath(),
              sandbox() / "home" / ".config" / "autostart" / "vellicor.desktop");
    EXPECT_FALSE(model->shellServices().updateService->canCheckForUpdates());
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with the version.
    EXPECT_EQ(model->shellServices().appInfoProvider.combinedVersionString().rfind(VELLICOR_VERSION, 0), 0u);
    EXPECT_EQ(model->modelEditor().state().selectedProvider.id(), "deepseek");
    EXPECT_EQ(model->modelEditor().state().selectedCatalogModelID, "deepseek-chat");
}

TEST_F(AppModelTest, AConstructionFailureReachesTheCallerWithItsMessage) {
    // A plain file stands where the home folder should be, so no folder can be created beneath it.
    writeFile("home-is-a-file", "x");
    // The second case gives its own data folder, under which the database path is
    // "Vellicor/app.db". A folder of that name lets the directories be made but keeps the database
    // from being opened, so the failure comes at a later step.
    std::filesystem::create_directories(sandbox() / "database-is-a-folder" / "data" / "Vellicor" / "app.db");
    const struct {
        const char* name;
        AppPathsEnvironment folders;
    } cases[] = {
        {"the folders cannot be made", {sandbox() / "home-is-a-file", std::nullopt, std::nullopt}},
        {"the database cannot be opened",
         {sandbox() / "database-is-a-folder", sandbox() / "database-is-a-folder" / "data", std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            AppModel::live(m_desktop, c.folders);
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::exception& failure) {
            const auto message = AppModel::constructionFailureMessage(failure);
            EXPECT_EQ(message.rfind("Failed to initialize app model: ", 0), 0u) << message;
            // A text longer than the prefix shows that the cause was added and not just the
            // general sentence.
            EXPECT_GT(message.size(), std::string("Failed to initialize app model: ").size());
        }
    }
}

} // namespace
} // namespace vellicor
