#pragma once

#include "Shell/RootPageFactory.h"

#include <QString>

namespace vellicor {

// Stands in for the pages until each is built: a page titled after its
// section saying it is not ready yet (the outputs page inside its form
// section, the paper database page with its inline Zotero line), a guide
// and sheets that say the same. GUI thread only.
class PlaceholderPageFactory final : public RootPageFactory {
public:
    QWidget* makePage(SidebarSection section, RootFrame& frame, QWidget* parent) override;
    QWidget* makeOnboarding(RootFrame& frame, QWidget* parent) override;
    QWidget* makeSheetContent(RootSheetKind kind, RootFrame& frame, QWidget* parent) override;

    // The line every placeholder shows.
    static QString notReadyText();
    // The title of a placeholder sheet (and of the run plan's sheet opened
    // with no workflow to plan, which has no content).
    static QString sheetTitle(RootSheetKind kind);
};

} // namespace vellicor
