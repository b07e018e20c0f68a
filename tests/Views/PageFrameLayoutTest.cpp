// Where the frame puts every page: the pages start at one edge, so switching
// pages moves no title, and scrolling content stays clear of its scroll bar.
#include "Shell/RootSidebar.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspacePageHeader.h"
#include "Shell/WorkspaceScrollArea.h"
#include "StateSupport/AwaitTask.h"
#include "ViewsSupport/RoutedWindowFixture.h"

#include <array>
#include <string_view>

#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

struct FramePage {
    SidebarSection section;
    std::string_view name;
    // The widget the page starts with, when it is not a page header: the
    // account page leads with its bar back to the dashboard, its title
    // centred below it.
    const char* leadingWidget;
    // The page scrolls on a short window with an empty workflow.
    bool scrolls;
};

constexpr std::array<FramePage, 9> framePages{{
    {SidebarSection::dashboard, "dashboard", nullptr, true},
    {SidebarSection::database, "database", nullptr, false},
    {SidebarSection::history, "history", nullptr, true},
    {SidebarSection::journals, "journals", nullptr, true},
    {SidebarSection::research, "research", nullptr, true},
    {SidebarSection::model, "model", nullptr, true},
    {SidebarSection::outputs, "outputs", nullptr, true},
    {SidebarSection::advanced, "advanced", nullptr, true},
    {SidebarSection::account, "account", "accountTopBar", false},
}};

// The frame's inset around every page.
constexpr int pageInset = 24;

class PageFrameLayoutTest : public RoutedWindowTest {
protected:
    PageFrameLayoutTest() {
        m_model = makeModel();
        storeWorkflows({"课题 1"});
        // The history page opens on its runs, a list that scrolls.
        m_model->pipelineStore().update(
            [](PipelineStoreState& state) { state.historyTab = ReportHistoryTab::runs; });
        openWindow();
    }

    void resizeWindow(int width, int height) {
        m_view->resize(width, height);
        drainEvents();
    }

    // The left edge of the page area: the sidebar's right edge and the inset.
    int pageLeft() const {
        const auto* sidebar = m_view->findChild<RootSidebar*>();
        EXPECT_NE(sidebar, nullptr);
        return sidebar ? xInFrame(sidebar) + sidebar->width() + pageInset : -1;
    }

    // The title of the shown page's header, or the page's own leading widget.
    const QWidget* leadingWidget(const FramePage& page) const {
        if (page.leadingWidget) {
            return namedChild(m_view.get(), page.leadingWidget);
        }
        const QWidget* title = nullptr;
        for (const auto* header : m_view->findChildren<WorkspacePageHeader*>()) {
            if (header->isVisible()) {
                EXPECT_EQ(title, nullptr) << "two page headers are shown";
                title = header->titleLabel();
            }
        }
        EXPECT_NE(title, nullptr);
        return title;
    }

    int xInFrame(const QWidget* widget) const { return widget->mapTo(m_view.get(), QPoint(0, 0)).x(); }
};

TEST_F(PageFrameLayoutTest, EveryPageStartsAtTheFramesInset) {
    // A wide screen's window, where the pages' own margins showed most.
    resizeWindow(1600, 1000);
    const int left = pageLeft();
    EXPECT_EQ(left, 210 + pageInset);
    for (const auto& page : framePages) {
        SCOPED_TRACE(std::string(page.name));
        route(page.section);
        const auto* leading = leadingWidget(page);
        ASSERT_NE(leading, nullptr);
        EXPECT_EQ(xInFrame(leading), left);
    }
}

TEST_F(PageFrameLayoutTest, ScrollingContentKeepsAGapToTheScrollBar) {
    // Short enough for every page that can scroll to show its bar.
    resizeWindow(1600, 560);
    for (const auto& page : framePages) {
        SCOPED_TRACE(std::string(page.name));
        route(page.section);
        int bars = 0;
        for (const auto* area : m_view->findChildren<QScrollArea*>()) {
            const auto* bar = area->verticalScrollBar();
            if (!area->isVisible() || !area->widget() || !bar->isVisible()) {
                continue;
            }
            ++bars;
            SCOPED_TRACE(area->objectName().toStdString());
            const int contentRight = xInFrame(area->widget()) + area->widget()->width();
            EXPECT_EQ(contentRight + WorkspaceScrollArea::scrollBarGap, xInFrame(bar));
        }
        EXPECT_EQ(bars > 0, page.scrolls);
    }
}

} // namespace
} // namespace vellicor::test
