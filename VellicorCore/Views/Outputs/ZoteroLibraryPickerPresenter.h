#pragma once

#include "Domain/ZoteroLibraryTarget.h"

#include <vector>

#include <QString>

namespace vellicor {

struct ZoteroState;

// What the library picker shows below its reload button.
enum class ZoteroLibraryPickerContent {
    loading, // the progress row, also over an older list
    empty,   // nothing listed yet
    list,    // one row per writable library or collection
};

// One choice of the picker: the target it stores and its full path.
struct ZoteroLibraryPickerRow {
    QString id;
    QString label;
    ZoteroLibraryTarget target;

    bool operator==(const ZoteroLibraryPickerRow&) const = default;
};

// The picker as drawn from the Zotero state.
struct ZoteroLibraryPickerSheetView {
    QString reloadTitle;
    bool reloadEnabled = true;
    ZoteroLibraryPickerContent content = ZoteroLibraryPickerContent::empty;
    // In the order listed, neither sorted nor indented.
    std::vector<ZoteroLibraryPickerRow> rows;

    bool operator==(const ZoteroLibraryPickerSheetView&) const = default;
};

class ZoteroLibraryPickerPresenter {
public:
    ZoteroLibraryPickerPresenter() = delete;

    static ZoteroLibraryPickerSheetView present(const ZoteroState& state);
};

} // namespace vellicor
