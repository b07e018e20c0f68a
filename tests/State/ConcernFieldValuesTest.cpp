// The values a concern's fields answer about themselves, read from plain
// fields structs without a model.

#include "State/ModelEditorState.h"
#include "State/PipelineStoreState.h"
#include "State/ThemeDraftsState.h"
#include "State/ZoteroState.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

namespace vellicor {
namespace {

// Each row sets one flag, through a pointer to member, on a fresh struct, so a flag's effect is
// seen alone. The library sync is the one row that must leave the pipeline free: it may run
// without blocking a fetch or a digest.
TEST(ConcernFieldValues, EveryRunFlagButTheLibrarySyncMakesThePipelineBusy) {
    struct Case {
        const char* name;
        bool PipelineStoreState::*flag;
        bool busy;
    };
    const std::array cases{
        Case{"fetching", &PipelineStoreState::isFetching, true},
        Case{"digesting", &PipelineStoreState::isDigesting, true},
        Case{"retrying analyses", &PipelineStoreState::isRetryingAnalysisFailures, true},
        Case{"retrying deliveries", &PipelineStoreState::isRetryingDeliveries, true},
        Case{"syncing the library", &PipelineStoreState::isSyncingZoteroLibrary, false},
    };
    EXPECT_FALSE(PipelineStoreState{}.isPipelineBusy());
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        PipelineStoreState fields;
        fields.*row.flag = true;
        EXPECT_EQ(fields.isPipelineBusy(), row.busy);
    }
}

// The answer depends on the selected provider alone: every other field keeps its default. DeepSeek
// allows the settings, while the Mosswick cloud and the ChatGPT subscription do not.
TEST(ConcernFieldValues, OnlyProvidersOfTheirOwnModelsOfferAdvancedSettings) {
    struct Case {
        const char* provider;
        bool allowed;
    };
    const std::array cases{
        Case{"deepseek", true},
        Case{"mosswick_cloud", false},
        Case{"chatgpt_subscription", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.provider);
        ModelEditorState fields;
        fields.selectedProvider = LLMProvider{row.provider};
        EXPECT_EQ(fields.selectedProviderAllowsAdvancedModelSettings(), row.allowed);
    }
}

TEST(ConcernFieldValues, TheTopicSummarySkipsBlankLevels) {
    ThemeDraftsState fields;
    EXPECT_EQ(fields.selectedThemeTopicHierarchySummary(), "");
    EXPECT_FALSE(fields.hasSelectedThemeTopic());
    // A topic ID of only white space counts as no topic. The summary is independent of it: the two
    // filled levels are joined with the separator, and the blank field level between them leaves
    // no double separator behind.
    fields.selectedThemeTopicID = " \n";
    fields.selectedThemeTopicDomainName = "Social Sciences";
    fields.selectedThemeTopicFieldName = "  ";
    fields.selectedThemeTopicSubfieldName = "Sociology";
    EXPECT_EQ(fields.selectedThemeTopicHierarchySummary(), "Social Sciences · Sociology");
    EXPECT_FALSE(fields.hasSelectedThemeTopic());
    fields.selectedThemeTopicID = "T1";
    EXPECT_TRUE(fields.hasSelectedThemeTopic());
}

// Looks up the saved target among the offered libraries first, and falls back to building one from
// the saved fields.
TEST(ConcernFieldValues, TheSavedLibraryTargetPrefersTheOfferedOne) {
    ZoteroLibraryTarget offered;
    offered.type = ZoteroLibraryType::group;
    offered.libraryID = 7;
    offered.name = "组内文库";
    offered.collectionKey = "K1";
    offered.collectionPath = "A / B";
    offered.collectionDepth = 2;

    ZoteroState fields;
    fields.zoteroAvailableLibraries = {offered};
    // A reference into fields, so every later change to saved is seen by the next lookup.
    auto& saved = fields.zoteroSettings;
    saved.syncLibraryType = ZoteroLibraryType::group;
    saved.syncLibraryID = 7;
    saved.syncLibraryName = "旧名字";
    // The spaces are trimmed before comparing, so this still matches K1. The old name and the
    // longer path do not prevent the match, and the offered target is returned whole, with its
    // current name and its depth of 2.
    saved.syncCollectionKey = " K1 ";
    saved.syncCollectionPath = "A / B / C";
    EXPECT_EQ(fields.selectedZoteroLibraryTarget(), offered);

    // Not offered: built from the saved values, one level per path part.
    saved.syncCollectionKey = "K2";
    const auto built = fields.selectedZoteroLibraryTarget();
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(built->name, "旧名字");
    EXPECT_EQ(built->collectionKey, "K2");
    EXPECT_EQ(built->collectionPath, "A / B / C");
    // The saved path \"A / B / C\" has three parts, which gives a depth of 3.
    EXPECT_EQ(built->collectionDepth, 3);
    EXPECT_TRUE(built->canWrite && built->canEditFiles);

    // Without a collection key the target is the library itself, so the depth is 0 even though a
    // three-part path is still saved.
    saved.syncCollectionKey.reset();
    EXPECT_EQ(fields.selectedZoteroLibraryTarget()->collectionDepth, 0);
    // A blank name leaves nothing to show for the library, so no target is built at all.
    saved.syncLibraryName = " ";
    EXPECT_EQ(fields.selectedZoteroLibraryTarget(), std::nullopt);
}

} // namespace
} // namespace vellicor
