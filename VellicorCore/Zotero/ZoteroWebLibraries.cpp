/*
 * Asks the Zotero Web API what a key may write to and turns the answers into one flat list of
 * library and collection entries. The key's own record is read first, because it supplies both the
 * permissions and the user ID the group request needs. Groups and collections share one paging
 * template, and each library's collections are then ordered as a tree without further requests. An
 * exception at any step drops the whole list.
 */
#include "Zotero/ZoteroWebLibraries.h"

#include "Platform/AppError.h"
#include "Platform/LocalizedCompare.h"
#include "Platform/UnicodeText.h"
#include "Zotero/ZoteroAPICollectionEnvelope.h"
#include "Zotero/ZoteroAPIGroupEnvelope.h"
#include "Zotero/ZoteroJSON.h"
#include "Zotero/ZoteroKeyInfoResponse.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace vellicor {
namespace {

// Every page of a list: "limit" 100 and "start" advancing by 100 for as long
// as a page comes back full (so a list of exactly 100 costs one more,
// empty, page).
template <class T>
std::vector<T> readZoteroListPages(const ZoteroWebAPIClient& client, const std::string& path,
                                   const std::string& apiKey, const std::stop_token& stop) {
    std::vector<T> records;
    // With pages of at most 100 records, 19,999 is the longest list that can be returned: at
    // 20,000 the last page, index 199, is still full and the loop runs out into the throw.
    for (std::size_t page = 0; page < ZoteroWebLibraries::maximumPages; ++page) {
        const auto offset = page * ZoteroWebLibraries::pageSize;
        const auto url = client.makeURL(path, {{"v", "3"},
                                               {"format", "json"},
                                               {"limit", std::to_string(ZoteroWebLibraries::pageSize)},
                                               {"start", std::to_string(offset)}});
        const auto response = client.perform(url, "GET", apiKey, {}, std::nullopt, stop);
        auto pageRecords =
            decodeZoteroReply<std::vector<T>>(response.body, ZoteroWebAPIClient::replyFailurePrefix);
        const bool full = pageRecords.size() == ZoteroWebLibraries::pageSize;
        records.insert(records.end(), std::make_move_iterator(pageRecords.begin()),
                       std::make_move_iterator(pageRecords.end()));
        if (!full) {
            return records;
        }
    }
    throw AppError::zotero("Zotero Web API 返回的列表过长，已停止读取。");
}

bool grantsLibraryWrite(const ZoteroKeyInfoResponse::Permission& permission) {
    return permission.library && permission.write;
}

// A group's own entry decides; only a group without one falls back to "all".
bool isGroupWritable(const ZoteroKeyInfoResponse::GroupPermissions& permissions, std::int64_t groupID) {
    // Entries are keyed by the group ID in decimal, so group 42 is looked up as "42". If that
    // entry lacks write access, the answer is false even when "all" would grant it.
    const auto& values = permissions.values;
    if (const auto own = values.find(std::to_string(groupID)); own != values.end()) {
        return grantsLibraryWrite(own->second);
    }
    const auto all = values.find("all");
    return all != values.end() && grantsLibraryWrite(all->second);
}

// The library label the picker shows, which is also what libraries are ordered by.
std::string zoteroLibraryLabel(const ZoteroLibraryTarget& library) {
    return library.type == ZoteroLibraryType::group ? library.name + "（群组）" : library.name;
}

// Equal names are not less in either direction, so the stable sorts that use this leave them in
// the order the server listed them.
bool precedesByName(std::string_view left, std::string_view right) {
    return localizedStandardCompare(left, right) == std::weak_ordering::less;
}

} // namespace

ZoteroWebLibraries::ZoteroWebLibraries(ZoteroWebAPIClient client)
    : m_client(std::move(client)) {}

std::vector<ZoteroLibraryTarget> ZoteroWebLibraries::listWritableLibraries(const std::string& apiKey,
                                                                           std::stop_token stop) const {
    const auto keyResponse =
        m_client.perform(m_client.makeURL("keys/current"), "GET", apiKey, {}, std::nullopt, stop);
    const auto key =
        decodeZoteroReply<ZoteroKeyInfoResponse>(keyResponse.body, ZoteroWebAPIClient::replyFailurePrefix);

    std::vector<ZoteroLibraryTarget> libraries;
    // A key without a user entry adds no personal library but still goes on to the groups. An
    // absent files permission counts as no file editing.
    if (const auto& user = key.access.user; user && user->library && user->write) {
        libraries.push_back({ZoteroLibraryType::user, key.userID, std::string(personalLibraryName), true,
                             user->files.value_or(false), std::nullopt, "", 0});
    }

    const auto groups = readZoteroListPages<ZoteroAPIGroupEnvelope>(
        m_client, "users/" + std::to_string(key.userID) + "/groups", apiKey, stop);
    for (const auto& group : groups) {
        if (isGroupWritable(key.access.groups, group.data.id)) {
            libraries.push_back({ZoteroLibraryType::group, group.data.id, group.data.name, true,
                                 group.data.fileEditing != "none", std::nullopt, "", 0});
        }
    }

    // The type is compared first, so a name never decides between the personal library and a
    // group. Sorting has to come before the collections are added, or it would pull them away from
    // their library.
    std::stable_sort(libraries.begin(), libraries.end(), [](const auto& left, const auto& right) {
        if (left.type != right.type) {
            return left.type == ZoteroLibraryType::user;
        }
        return precedesByName(zoteroLibraryLabel(left), zoteroLibraryLabel(right));
    });

    std::vector<ZoteroLibraryTarget> result;
    // Each library costs at least one more request, made one after another. A key for the personal
    // library and two groups, with short lists throughout, makes five: the key, the groups and
    // three collection lists.
    for (const auto& library : libraries) {
        result.push_back(library);
        auto collections = listCollections(library, apiKey, stop);
        result.insert(result.end(), std::make_move_iterator(collections.begin()),
                      std::make_move_iterator(collections.end()));
    }
    return result;
}

std::vector<ZoteroLibraryTarget> ZoteroWebLibraries::listCollections(const ZoteroLibraryTarget& library,
                                                                     const std::string& apiKey,
                                                                     std::stop_token stop) const {
    const auto collections = readZoteroListPages<ZoteroAPICollectionEnvelope>(
        m_client, library.apiPathPrefix() + "/collections", apiKey, stop);
    return flattenCollections(library, collections);
}

std::vector<ZoteroLibraryTarget>
ZoteroWebLibraries::flattenCollections(const ZoteroLibraryTarget& library,
                                       const std::vector<ZoteroAPICollectionEnvelope>& collections) {
    using Siblings = std::vector<const ZoteroAPICollectionEnvelope*>;
    Siblings topLevel;
    std::map<std::string, Siblings> childrenByParent;
    // An entry without a key would save into the library's root, and a key
    // listed twice is one collection: both are left out of the tree.
    std::set<std::string> listedKeys;
    for (const auto& collection : collections) {
        const std::string key = trimmed(collection.key);
        if (key.empty() || !listedKeys.insert(key).second) {
            continue;
        }
        if (const auto& parent = collection.data.parentCollectionKey) {
            // A child is filed under its parent's key whether or not that parent has been read
            // yet, so the order of the list does not matter. Two collections that name each other
            // as parent are both filed here and neither is top-level, so the walk never reaches
            // them.
            childrenByParent[*parent].push_back(&collection);
        } else {
            topLevel.push_back(&collection);
        }
    }
    const auto sortedByName = [](Siblings siblings) {
        std::stable_sort(siblings.begin(), siblings.end(), [](const auto* left, const auto* right) {
            return precedesByName(left->data.name, right->data.name);
        });
        return siblings;
    };

    // An explicit stack instead of recursion: the nesting comes from the
    // server and may be as deep as the list is long. Each key's children are
    // taken once, so repeated keys cannot multiply the entries.
    struct Level {
        Siblings siblings;
        std::size_t next = 0;
        std::int64_t depth = 1;
    };
    // Inside the walk there is one more level than there are names, since the top level belongs to
    // no collection. With A containing B, B is listed while names holds "A", which gives the path
    // "A / B" at depth 2.
    std::vector<Level> levels{{sortedByName(std::move(topLevel)), 0, 1}};
    std::vector<std::string> names; // of the collections whose children are being listed
    std::set<std::string> expandedKeys;
    std::vector<ZoteroLibraryTarget> entries;
    while (!levels.empty()) {
        auto& level = levels.back();
        if (level.next == level.siblings.size()) {
            levels.pop_back();
            if (!names.empty()) {
                names.pop_back();
            }
            continue;
        }
        // The index moves on before any descent, so the walk later resumes at the next sibling.
        // The depth is copied because `level` refers into the vector and may dangle after the
        // push_back below.
        const auto& collection = *level.siblings[level.next++];
        const auto depth = level.depth;
        // Depth 64 is still accepted; the first collection at depth 65 ends the walk, and the
        // entries gathered so far are lost.
        if (depth > maximumCollectionDepth) {
            throw AppError::zotero("Zotero 文库的分类层级过深，无法读取。");
        }

        std::string path;
        for (const auto& name : names) {
            path += name + " / ";
        }
        path += collection.data.name;
        entries.push_back({library.type, library.libraryID, library.name, library.canWrite,
                           library.canEditFiles, trimmedOrNil(collection.key), trimmed(path),
                           std::max<std::int64_t>(depth, 0)});

        // The child list is moved out of the map, so it must not be read a second time. Pushing it
        // as the new last level lists the children before the parent's next sibling.
        const auto children = childrenByParent.find(collection.key);
        if (children != childrenByParent.end() && expandedKeys.insert(collection.key).second) {
            names.push_back(collection.data.name);
            levels.push_back({sortedByName(std::move(children->second)), 0, depth + 1});
        }
    }
    return entries;
}

} // namespace vellicor
