#pragma once

#include "Domain/SidebarSection.h"
#include "Shell/RootSheetKind.h"

class QWidget;

namespace vellicor {

class RootFrame;

// Builds what the frame shows but does not own: the page of each section,
// the first-run guide and the content of the pages' sheets. The frame asks
// only when a page is first shown, and again each time it is shown anew.
// Pages reach the frame's shared parts (the schedule sheet, the inline
// Zotero line) through `frame`. GUI thread only.
class RootPageFactory {
public:
    virtual ~RootPageFactory() = default;

    virtual QWidget* makePage(SidebarSection section, RootFrame& frame, QWidget* parent) = 0;
    virtual QWidget* makeOnboarding(RootFrame& frame, QWidget* parent) = 0;
    // The sheet's content, never null, titled with setWindowTitle (the
    // sheet takes that title); a sheet without content (the run plan while
    // no workflow is selected) is an empty widget carrying the sheet's title.
    virtual QWidget* makeSheetContent(RootSheetKind kind, RootFrame& frame, QWidget* parent) = 0;
};

} // namespace vellicor
