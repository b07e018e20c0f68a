/*
 * Checks the JSON form of a workflow's visible paper columns, where the order of the columns is
 * kept.
 */
#include "Domain/WorkflowViewPreferences.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

TEST(WorkflowViewPreferencesTest, JSONForm) {
    const WorkflowViewPreferences preferences{
        "WF-1", {PaperBrowserColumn::authors, PaperBrowserColumn::fullTextStatus, PaperBrowserColumn::doi}};
    EXPECT_EQ(encodeJSON(preferences),
              R"({"visiblePaperColumns":["authors","full_text_status","doi"],"workflowID":"WF-1"})");
    EXPECT_EQ(decodeJSONStrict<WorkflowViewPreferences>(encodeJSON(preferences)), preferences);

    // The column list alone is what the stored column holds.
    EXPECT_EQ(decodeJSON<std::vector<PaperBrowserColumn>>(R"(["pushedAt","authors"])"),
              (std::vector{PaperBrowserColumn::pushedAt, PaperBrowserColumn::authors}));

    // Both keys are required and spelled exactly, so "workflowId" does not stand in for
    // "workflowID". One unknown column name fails the whole document: the column is written
    // "full_text_status", and its C++ name "fullTextStatus" is refused.
    const char* unreadable[] = {
        R"({"workflowID": "WF-1"})",
        R"({"visiblePaperColumns": []})",
        R"({"workflowID": "WF-1", "visiblePaperColumns": ["authors", "fullTextStatus"]})",
        R"({"workflowId": "WF-1", "visiblePaperColumns": []})",
    };
    for (const auto* text : unreadable) {
        SCOPED_TRACE(text);
        EXPECT_THROW(decodeJSONStrict<WorkflowViewPreferences>(text), JSONDecodeError);
    }
}

} // namespace
} // namespace vellicor
