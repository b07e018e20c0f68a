/*
 * Checks the lookups and the equality of a workflow's configuration, and the equality of a
 * deletion plan. The small builders fill in only what the tests need, with the same workflow id
 * "W" throughout, so records differ by id, kind, purpose or priority. Both lookups depend on the
 * stored order of the lists, which is why equality has to notice reordering as well.
 */
#include "Domain/WorkflowConfiguration.h"

#include "Domain/WorkflowDeletionPlan.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

OutputConfig output(std::string id, OutputKind kind) {
    OutputConfig value;
    value.id = std::move(id);
    value.workflowID = "W";
    value.kind = kind;
    value.configJSON = "{}";
    return value;
}

LLMProfile profile(std::string id, LLMProfilePurpose purpose, std::int64_t priority) {
    LLMProfile value;
    value.id = std::move(id);
    value.workflowID = "W";
    value.purpose = purpose;
    value.priority = priority;
    value.model = "m";
    return value;
}

TEST(WorkflowConfigurationTest, ConfigForKindTakesTheFirstStored) {
    WorkflowConfiguration configuration;
    configuration.outputConfigs = {output("md", OutputKind::markdown), output("pdf-1", OutputKind::pdf),
                                   output("pdf-2", OutputKind::pdf)};
    // Stops the test if nothing is found, since the next line dereferences the optional.
    ASSERT_TRUE(configuration.config(OutputKind::pdf));
    // With two PDF outputs stored the earlier one wins, so reordering outputConfigs can change
    // which one is used.
    EXPECT_EQ(configuration.config(OutputKind::pdf)->id, "pdf-1");
    EXPECT_EQ(configuration.config(OutputKind::markdown)->id, "md");
    EXPECT_EQ(configuration.config(OutputKind::notion), std::nullopt);
}

TEST(WorkflowConfigurationTest, FullTextProfilesKeepStoredOrder) {
    using P = LLMProfilePurpose;
    WorkflowConfiguration configuration;
    // "a" has priority 3 and "c" has 1. Getting {"a", "c"} back shows that the profiles are
    // filtered by purpose but not sorted by priority.
    configuration.llmProfiles = {profile("a", P::fullTextAnalysis, 3), profile("b", P::abstractAnalysis, 0),
                                 profile("c", P::fullTextAnalysis, 1)};
    std::vector<std::string> ids;
    for (const auto& p : configuration.fullTextLLMProfiles()) {
        ids.push_back(p.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "c"}));

    configuration.llmProfiles = {profile("x", P::abstractAnalysis, 0), profile("y", P::abstractAnalysis, 1)};
    EXPECT_TRUE(configuration.fullTextLLMProfiles().empty());
}

TEST(WorkflowConfigurationTest, EqualityFollowsNestedRecordsAndListOrder) {
    WorkflowConfiguration first;
    first.workflow.id = "W";
    first.outputConfigs = {output("pdf", OutputKind::pdf), output("md", OutputKind::markdown)};
    // Each variant is a copy with a single change, so the inequality can only come from that
    // change.
    auto reordered = first;
    std::swap(reordered.outputConfigs[0], reordered.outputConfigs[1]);
    EXPECT_NE(first, reordered);
    auto renamed = first;
    renamed.workflow.name = "其他";
    EXPECT_NE(first, renamed);
    EXPECT_EQ(first, WorkflowConfiguration(first));

    // The nine counts are all non-zero, so setting zoteroSyncCount to 0 below is sure to be a
    // change.
    WorkflowDeletionPlan plan{{"W", "默认工作流", 1, 2, 3, 4, 5, 6, 7, 8, 9}, {"/tmp/a.pdf"}};
    auto otherPaths = plan;
    otherPaths.cachedPDFPaths.push_back("/tmp/b.pdf");
    EXPECT_NE(plan, otherPaths);
    auto otherCount = plan;
    otherCount.preview.zoteroSyncCount = 0;
    EXPECT_NE(plan, otherCount);
}

} // namespace
} // namespace vellicor
