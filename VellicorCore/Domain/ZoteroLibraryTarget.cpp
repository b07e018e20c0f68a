/*
 * Derives the texts a reachable library or collection needs, namely its list identity, its request
 * path and its display label, and converts the target to and from JSON.
 */
#include "Domain/ZoteroLibraryTarget.h"
#include "Platform/Json.h"

namespace vellicor {

// Group library 12 without a collection gives "group:12:root".
std::string ZoteroLibraryTarget::id() const {
    return std::string(enumText(type)) + ":" + std::to_string(libraryID) + ":" +
           collectionKey.value_or("root");
}

// The path segments are plural, unlike the enum texts used in id(), so the two cannot share one
// table. The collection is not part of the prefix: a collection of group 12 also gives
// "groups/12".
std::string ZoteroLibraryTarget::apiPathPrefix() const {
    return std::string(type == ZoteroLibraryType::group ? "groups" : "users") + "/" +
           std::to_string(libraryID);
}

// The collection part depends on collectionPath, not on collectionKey. A group library "Lab" with
// path "Papers" gives "Lab（群组） / Papers".
std::string ZoteroLibraryTarget::fullPathLabel() const {
    std::string label = name;
    if (type == ZoteroLibraryType::group) {
        label += "（群组）";
    }
    if (!collectionPath.empty()) {
        label += " / " + collectionPath;
    }
    return label;
}

void to_json(Json& json, const ZoteroLibraryTarget& value) {
    json = Json::object();
    json["type"] = toJSON(value.type);
    json["libraryID"] = value.libraryID;
    json["name"] = value.name;
    json["canWrite"] = value.canWrite;
    json["canEditFiles"] = value.canEditFiles;
    jsonSetOptional(json, "collectionKey", value.collectionKey);
    json["collectionPath"] = value.collectionPath;
    json["collectionDepth"] = value.collectionDepth;
}

void from_json(const Json& json, ZoteroLibraryTarget& value) {
    value.type = jsonRequired<ZoteroLibraryType>(json, "type");
    value.libraryID = jsonRequired<std::int64_t>(json, "libraryID");
    value.name = jsonRequired<std::string>(json, "name");
    value.canWrite = jsonRequired<bool>(json, "canWrite");
    value.canEditFiles = jsonRequired<bool>(json, "canEditFiles");
    value.collectionKey = jsonOptional<std::string>(json, "collectionKey");
    // Required even for the library itself, where the key must be there with an empty text.
    value.collectionPath = jsonRequired<std::string>(json, "collectionPath");
    value.collectionDepth = jsonRequired<std::int64_t>(json, "collectionDepth");
}

} // namespace vellicor
