#pragma once

#include "Domain/SidebarSection.h"
#include "Domain/WorkflowRecord.h"
#include "Shell/RootScreen.h"
#include "ShellSupport/RecordingShellOperations.h"
#include "State/AppModel.h"
#include "StateSupport/AppModelTestSupport.h"
#include "Views/ViewsPageFactory.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include <gtest/gtest.h>

namespace vellicor::test {

// The main window's content as the program routes it: the root screen over a
// real application state (AppModelTest's loopback services, fake timers and
// desktop) with the real pages, the shell's operations recorded in
// `m_shell`. A test makes `m_model` (makeModel), sets what the first page
// should see, then opens the window; it drives the pages by their widgets'
// object names.
class RoutedWindowTest : public AppModelTest {
protected:
    ~RoutedWindowTest() override;

    // Workflows of these names stored in the database and published, the
    // first one selected; the records as stored.
    std::vector<WorkflowRecord> storeWorkflows(const std::vector<std::string>& names);
    // The launch's work marked done and the root screen over `m_model` with
    // the real pages, 1200 x 860, shown with its first page drawn.
    RootScreen& openWindow();
    // Selects the sidebar section and lets its page draw.
    void route(SidebarSection section);
    // Lets work handed to the state's worker pool finish and resume on the
    // event loop, round after round, until a chain of saves or requests is
    // done.
    void settle();
    // Runs the event loop until `condition` holds or `timeout` passes;
    // whether it holds.
    static bool pumpUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // The widget of that type and object name below `root`; a failure of
    // the test (and null) when there is none.
    template <class Widget = QWidget>
    static Widget* namedChild(const QObject* root, const QString& name) {
        auto* widget = root ? root->findChild<Widget*>(name) : nullptr;
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    template <class Widget = QWidget>
    static Widget* namedChild(const QObject* root, const char* name) {
        return namedChild<Widget>(root, QString::fromUtf8(name));
    }

    std::unique_ptr<AppModel> m_model;
    std::shared_ptr<RecordingShellOperations> m_shell = std::make_shared<RecordingShellOperations>();
    std::shared_ptr<ViewsPageFactory> m_pages;
    std::unique_ptr<RootScreen> m_view;
};

} // namespace vellicor::test
