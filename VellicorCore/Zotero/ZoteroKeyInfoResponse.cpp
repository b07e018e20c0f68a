/*
 * Reads a key's owner and permissions from the outside in: the top-level reader asks for the
 * access object, which in turn reads the user and group permissions through their own overloads.
 * An error in a nested value therefore reaches the caller of the outermost read.
 */
#include "Zotero/ZoteroKeyInfoResponse.h"

#include "Platform/Json.h"

namespace vellicor {

void from_json(const Json& json, ZoteroKeyInfoResponse::UserPermission& value) {
    value.library = jsonRequired<bool>(json, "library");
    value.files = jsonOptional<bool>(json, "files");
    value.notes = jsonOptional<bool>(json, "notes");
    value.write = jsonRequired<bool>(json, "write");
}

void from_json(const Json& json, ZoteroKeyInfoResponse::Permission& value) {
    value.library = jsonRequired<bool>(json, "library");
    value.write = jsonRequired<bool>(json, "write");
}

void from_json(const Json& json, ZoteroKeyInfoResponse::GroupPermissions& value) {
    // The object's own keys become the map's keys, so {"all": {"library": true, "write": false}}
    // yields one entry, "all".
    value.values = jsonValue<std::map<std::string, ZoteroKeyInfoResponse::Permission>>(json);
}

void from_json(const Json& json, ZoteroKeyInfoResponse::Access& value) {
    value.user = jsonOptional<ZoteroKeyInfoResponse::UserPermission>(json, "user");
    // Absent groups become an empty map, so callers can search it without a separate check.
    value.groups = jsonOptional<ZoteroKeyInfoResponse::GroupPermissions>(json, "groups")
                       .value_or(ZoteroKeyInfoResponse::GroupPermissions{});
}

void from_json(const Json& json, ZoteroKeyInfoResponse& value) {
    value.userID = jsonRequired<std::int64_t>(json, "userID");
    value.username = jsonRequired<std::string>(json, "username");
    value.access = jsonRequired<ZoteroKeyInfoResponse::Access>(json, "access");
}

} // namespace vellicor
