/*
 * Joins library and collection into one label: Main and Papers give "Main / Papers", a root just
 * "Main".
 */
#include "Zotero/ZoteroSaveTarget.h"

#include "Platform/UnicodeText.h"

namespace vellicor {

std::string ZoteroSaveTarget::displayName() const {
    if (treeViewID.starts_with("L") || targetName == libraryName || isBlank(targetName)) {
        return libraryName;
    }
    return libraryName + " / " + targetName;
}

} // namespace vellicor
