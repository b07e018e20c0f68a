#pragma once

#include "Platform/JsonFwd.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vellicor {

// The answer to the key information request: whose key it is and what it may do.
struct ZoteroKeyInfoResponse {
    // Access to the key owner's personal library.
    struct UserPermission {
        bool library = false;
        std::optional<bool> files;
        std::optional<bool> notes;
        bool write = false;

        bool operator==(const UserPermission&) const = default;
    };

    // Access to one group library (or to all of them).
    struct Permission {
        bool library = false;
        bool write = false;

        bool operator==(const Permission&) const = default;
    };

    // Group id in decimal, or "all", to its permission; read from the
    // "groups" object itself.
    struct GroupPermissions {
        std::map<std::string, Permission> values;

        bool operator==(const GroupPermissions&) const = default;
    };

    struct Access {
        std::optional<UserPermission> user;
        GroupPermissions groups; // empty when "groups" is absent

        bool operator==(const Access&) const = default;
    };

    std::int64_t userID = 0;
    std::string username;
    Access access;

    bool operator==(const ZoteroKeyInfoResponse&) const = default;
};

// Strict: for example a "user" permission without "write" fails the whole reply.
void from_json(const Json& json, ZoteroKeyInfoResponse::UserPermission& value);
void from_json(const Json& json, ZoteroKeyInfoResponse::Permission& value);
void from_json(const Json& json, ZoteroKeyInfoResponse::GroupPermissions& value);
void from_json(const Json& json, ZoteroKeyInfoResponse::Access& value);
void from_json(const Json& json, ZoteroKeyInfoResponse& value);

} // namespace vellicor
