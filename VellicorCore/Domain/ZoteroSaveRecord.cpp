/*
 * Gives a quick-save row its identity and converts it to and from JSON, with the status as text
 * and the dates through the shared date helpers.
 */
#include "Domain/ZoteroSaveRecord.h"

#include "Domain/JSONDate.h"
#include "Platform/Json.h"

namespace vellicor {

// The save target is left out, so saves of one paper to different targets within a workflow share
// an id: "w1" and paper 42 give "w1:42" for each of them.
std::string ZoteroSaveRecord::id() const {
    return workflowID + ":" + std::to_string(paperID);
}

void to_json(Json& json, const ZoteroSaveRecord& value) {
    json = Json::object();
    json["workflowID"] = value.workflowID;
    json["paperID"] = value.paperID;
    json["targetTreeViewID"] = value.targetTreeViewID;
    json["status"] = toJSON(value.status);
    jsonSetOptionalDate(json, "savedAt", value.savedAt);
    json["updatedAt"] = jsonDate(value.updatedAt);
    jsonSetOptional(json, "lastError", value.lastError);
    jsonSetOptional(json, "lastSessionID", value.lastSessionID);
}

// status and updatedAt must be present, while a missing savedAt, lastError or lastSessionID clears
// the field. Fields are assigned in order, so a failure leaves the earlier ones changed.
void from_json(const Json& json, ZoteroSaveRecord& value) {
    value.workflowID = jsonRequired<std::string>(json, "workflowID");
    value.paperID = jsonRequired<std::int64_t>(json, "paperID");
    value.targetTreeViewID = jsonRequired<std::string>(json, "targetTreeViewID");
    value.status = jsonRequired<ZoteroSaveStatus>(json, "status");
    value.savedAt = jsonOptionalDate(json, "savedAt");
    value.updatedAt = jsonRequiredDate(json, "updatedAt");
    value.lastError = jsonOptional<std::string>(json, "lastError");
    value.lastSessionID = jsonOptional<std::string>(json, "lastSessionID");
}

} // namespace vellicor
