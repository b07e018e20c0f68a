#pragma once

#include <string>
#include <string_view>

namespace vellicor {

struct ZoteroLibraryTarget;

// The Web API path of one item of the target's library ("users/1/items/KEY"),
// followed by "/" and `suffix` when one is given ("…/KEY/file"). Item keys
// come from replies and stored rows: a key with "/" would reach another
// resource, so it throws AppError::zotero "无法构造 Zotero Web API 请求地址。"
// (ZoteroWebAPIClient::makeURL refuses the empty, "." and ".." keys).
std::string zoteroItemPath(const ZoteroLibraryTarget& target, std::string_view itemKey,
                           std::string_view suffix = {});

} // namespace vellicor
