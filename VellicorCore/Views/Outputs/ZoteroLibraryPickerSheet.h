#pragma once

#include "Shell/WorkspaceSheet.h"
#include "Views/Outputs/ZoteroLibraryPickerPresenter.h"

#include <memory>

#include <QPointer>

class QStackedWidget;
class QVBoxLayout;

namespace vellicor {

class RowList;
class WorkspaceButton;
class ZoteroConcern;
class ZoteroLibraryChoice;

// The sheet "选择 Zotero 文库": the writable libraries and collections of the
// global Zotero key, one click target each; a click stores the choice as the
// selected workflow's sync location and closes the sheet once that is done,
// whatever its outcome. Shown while the state's
// `zoteroLibraryPickerPresented` holds; every way of closing it clears that
// flag. Failures appear in the main window's banners, not here. GUI thread
// only.
class ZoteroLibraryPickerSheet final : public WorkspaceSheet {
    Q_OBJECT
public:
    // What the sheet reads and changes; each outlives the sheet.
    struct Actions {
        // Listing the libraries, storing the choice and closing the picker.
        ZoteroLibraryChoice& choice;
        // The listed libraries and the picker's flags.
        const ZoteroConcern& zotero;
    };

    explicit ZoteroLibraryPickerSheet(Actions actions, QWidget* parent = nullptr);
    ~ZoteroLibraryPickerSheet() override;

    void apply(const ZoteroLibraryPickerSheetView& view);

    static constexpr int minimumWidth = 640;
    static constexpr int minimumHeight = 420;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void applyState();
    void buildHeader(QVBoxLayout* layout);
    void buildContent(QVBoxLayout* layout);
    void choose(const ZoteroLibraryTarget& target);

    Actions m_actions;
    ZoteroLibraryPickerSheetView m_view;
    WorkspaceButton* m_reload = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_rowsHost = nullptr;
    std::unique_ptr<RowList> m_rows;
};

// Opens the picker over `parent` (or brings the open one forward) and asks
// the state to present it, which lists the libraries when none are listed.
// Returns the sheet; it deletes itself when closed.
ZoteroLibraryPickerSheet* presentZoteroLibraryPicker(ZoteroLibraryPickerSheet::Actions actions,
                                                     QWidget* parent);

} // namespace vellicor
