/*
 * Converts the column preferences of a workflow to and from a JSON object, keeping the columns in
 * their display order.
 */
#include "Domain/WorkflowViewPreferences.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const WorkflowViewPreferences& value) {
    json = Json::object();
    json["workflowID"] = value.workflowID;
    json["visiblePaperColumns"] = toJSON(value.visiblePaperColumns);
}

// Assigns in order, so a failure on the columns leaves the new workflowID in value.
void from_json(const Json& json, WorkflowViewPreferences& value) {
    value.workflowID = jsonRequired<std::string>(json, "workflowID");
    value.visiblePaperColumns = jsonRequired<std::vector<PaperBrowserColumn>>(json, "visiblePaperColumns");
}

} // namespace vellicor
