#pragma once

#include "Platform/EnumText.h"

#include <string_view>
#include <utility>

namespace vellicor {

// Whether a Zotero library is the user's own or a group's.
enum class ZoteroLibraryType { user, group };

template <>
struct EnumTextTable<ZoteroLibraryType> {
    static constexpr std::pair<ZoteroLibraryType, std::string_view> entries[] = {
        {ZoteroLibraryType::user, "user"},
        {ZoteroLibraryType::group, "group"},
    };
};

} // namespace vellicor
