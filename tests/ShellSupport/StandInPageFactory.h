#pragma once

#include "Shell/RootPageFactory.h"

namespace vellicor::test {

// A light page factory for the frame's tests: a page titled after its
// section with one line of text (the outputs page inside its form section,
// the paper database page with its inline Zotero line), a guide and sheets
// that say the same, and the run plan's empty sheet while no workflow is
// selected, as the live pages give it. GUI thread only.
class StandInPageFactory final : public RootPageFactory {
public:
    QWidget* makePage(SidebarSection section, RootFrame& frame, QWidget* parent) override;
    QWidget* makeOnboarding(RootFrame& frame, QWidget* parent) override;
    QWidget* makeSheetContent(RootSheetKind kind, RootFrame& frame, QWidget* parent) override;
};

} // namespace vellicor::test
