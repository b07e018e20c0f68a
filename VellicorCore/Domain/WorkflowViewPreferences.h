#pragma once

#include "Domain/PaperBrowserColumn.h"
#include "Platform/JsonFwd.h"

#include <string>
#include <vector>

namespace vellicor {

// The visible paper-browser columns of one workflow (a row of
// workflow_view_preferences), in display order.
struct WorkflowViewPreferences {
    std::string workflowID;
    std::vector<PaperBrowserColumn> visiblePaperColumns;

    bool operator==(const WorkflowViewPreferences&) const = default;
};

// Keys "workflowID" and "visiblePaperColumns", both required; an unknown
// column text fails the whole record.
void to_json(Json& json, const WorkflowViewPreferences& value);
void from_json(const Json& json, WorkflowViewPreferences& value);

} // namespace vellicor
