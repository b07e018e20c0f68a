#pragma once

#include "ShellSupport/StandInPageFactory.h"

#include <map>

namespace vellicor::test {

// The stand-in pages, counting how often each section's page is built.
class CountingPageFactory final : public RootPageFactory {
public:
    QWidget* makePage(SidebarSection section, RootFrame& frame, QWidget* parent) override {
        ++built[section];
        return m_pages.makePage(section, frame, parent);
    }
    QWidget* makeOnboarding(RootFrame& frame, QWidget* parent) override {
        ++guidesBuilt;
        return m_pages.makeOnboarding(frame, parent);
    }
    QWidget* makeSheetContent(RootSheetKind kind, RootFrame& frame, QWidget* parent) override {
        return m_pages.makeSheetContent(kind, frame, parent);
    }

    // A section gets its entry on its first build, so an empty map means no section page was
    // built.
    std::map<SidebarSection, int> built;
    int guidesBuilt = 0;

private:
    StandInPageFactory m_pages;
};

} // namespace vellicor::test
