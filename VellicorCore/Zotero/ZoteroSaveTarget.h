#pragma once

#include <string>

namespace vellicor {

// Where a connector save puts the item: a library root ("L" + library id)
// or a collection ("C" + collection id) of the running Zotero application.
// A plain value.
struct ZoteroSaveTarget {
    std::string treeViewID;
    std::string targetName;  // the collection's name, or the library's for a root
    std::string libraryName; // the library that holds the target

    bool operator==(const ZoteroSaveTarget&) const = default;

    // The library name for a library root or for a collection without a name
    // of its own, else "<library> / <collection>".
    std::string displayName() const;
};

} // namespace vellicor
