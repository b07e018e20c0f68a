/*
 * Supplies the process-wide default Zotero choices of a workflow and converts such choices to and
 * from JSON.
 */
#include "Domain/ZoteroWorkflowSettings.h"

#include "Domain/JSONDate.h"
#include "Platform/Json.h"

namespace vellicor {

const ZoteroWorkflowSettings& ZoteroWorkflowSettings::defaultSettings(const NowFunction& now) {
    // The initialiser runs once, inside the first call, even when several threads arrive together.
    // It captures `now` by reference, which is sound because the lambda ends before that call
    // returns; a clock passed later is not read. If `now` throws, nothing is stored and the next
    // call tries again.
    static const ZoteroWorkflowSettings settings = [&] {
        ZoteroWorkflowSettings initial;
        initial.updatedAt = now();
        return initial;
    }();
    return settings;
}

void to_json(Json& json, const ZoteroWorkflowSettings& value) {
    json = Json::object();
    json["enabled"] = value.enabled;
    json["targetTreeViewID"] = value.targetTreeViewID;
    json["targetName"] = value.targetName;
    json["libraryName"] = value.libraryName;
    json["syncEnabled"] = value.syncEnabled;
    // The library id and type are written independently, so one may be present without the other,
    // and reading does not check that they come as a pair.
    jsonSetOptional(json, "syncLibraryID", value.syncLibraryID);
    jsonSetOptional(json, "syncLibraryType", value.syncLibraryType);
    json["syncLibraryName"] = value.syncLibraryName;
    jsonSetOptional(json, "syncCollectionKey", value.syncCollectionKey);
    json["syncCollectionPath"] = value.syncCollectionPath;
    json["updatedAt"] = jsonDate(value.updatedAt);
}

// The names and paths have to be present even when sync is off; an unset one is stored as an empty
// text, not left out.
void from_json(const Json& json, ZoteroWorkflowSettings& value) {
    value.enabled = jsonRequired<bool>(json, "enabled");
    value.targetTreeViewID = jsonRequired<std::string>(json, "targetTreeViewID");
    value.targetName = jsonRequired<std::string>(json, "targetName");
    value.libraryName = jsonRequired<std::string>(json, "libraryName");
    value.syncEnabled = jsonRequired<bool>(json, "syncEnabled");
    value.syncLibraryID = jsonOptional<std::int64_t>(json, "syncLibraryID");
    value.syncLibraryType = jsonOptional<ZoteroLibraryType>(json, "syncLibraryType");
    value.syncLibraryName = jsonRequired<std::string>(json, "syncLibraryName");
    value.syncCollectionKey = jsonOptional<std::string>(json, "syncCollectionKey");
    value.syncCollectionPath = jsonRequired<std::string>(json, "syncCollectionPath");
    value.updatedAt = jsonRequiredDate(json, "updatedAt");
}

} // namespace vellicor
