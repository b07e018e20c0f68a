/*
 * Builds an item's path from the library prefix, the key and an optional suffix. The key is
 * checked before joining, while the suffix is appended as given, slashes included.
 */
#include "Zotero/ZoteroItemPath.h"

#include "Domain/ZoteroLibraryTarget.h"
#include "Platform/AppError.h"

namespace vellicor {

std::string zoteroItemPath(const ZoteroLibraryTarget& target, std::string_view itemKey,
                           std::string_view suffix) {
    if (itemKey.find('/') != std::string_view::npos) {
        throw AppError::zotero("无法构造 Zotero Web API 请求地址。");
    }
    std::string path = target.apiPathPrefix() + "/items/" + std::string(itemKey);
    if (!suffix.empty()) {
        path += "/" + std::string(suffix);
    }
    return path;
}

} // namespace vellicor
