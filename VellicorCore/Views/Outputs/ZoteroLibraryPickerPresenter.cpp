/*
 * Turns the Zotero state into the plain value that the picker sheet draws, keeping nothing between
 * calls. Loading takes precedence over the other two contents, yet the rows are filled in every
 * case, so an older list stays in the value while a new one is read.
 */
#include "Views/Outputs/ZoteroLibraryPickerPresenter.h"

#include "Shell/ViewText.h"
#include "State/ZoteroState.h"

namespace vellicor {

ZoteroLibraryPickerSheetView ZoteroLibraryPickerPresenter::present(const ZoteroState& state) {
    ZoteroLibraryPickerSheetView view;
    const bool loading = state.isLoadingZoteroLibraries;
    view.reloadTitle = loading ? QStringLiteral("读取中...") : QStringLiteral("重新读取文库");
    view.reloadEnabled = !loading;
    if (loading) {
        view.content = ZoteroLibraryPickerContent::loading;
    } else if (state.zoteroAvailableLibraries.empty()) {
        view.content = ZoteroLibraryPickerContent::empty;
    } else {
        view.content = ZoteroLibraryPickerContent::list;
    }
    view.rows.reserve(state.zoteroAvailableLibraries.size());
    for (const auto& target : state.zoteroAvailableLibraries) {
        view.rows.push_back({viewText(target.id()), viewText(target.fullPathLabel()), target});
    }
    return view;
}

} // namespace vellicor
