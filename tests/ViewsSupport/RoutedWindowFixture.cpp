/*
 * Puts the real root screen over a test's model and steers it by publishing state changes and then
 * draining events. A test has to fill m_model before calling storeWorkflows, openWindow, route or
 * settle, since each of them dereferences it. Workflows stored before openWindow() are already in
 * the state when the first page is built.
 */
#include "ViewsSupport/RoutedWindowFixture.h"

#include "Shell/RootScreenSeams.h"
#include "State/NavigationState.h"
#include "State/StartupState.h"
#include "State/StateContext.h"
#include "State/StateEnvironment.h"
#include "State/WorkflowStoreState.h"
#include "StateSupport/AwaitTask.h"
#include "Storage/AppDatabase.h"
#include "Storage/WorkflowRepository.h"

#include <optional>
#include <utility>

#include <QTest>
#include <QThreadPool>

namespace vellicor::test {

RoutedWindowTest::~RoutedWindowTest() {
    // The pages hold the state; they go first.
    m_view.reset();
    m_pages.reset();
    m_model.reset();
}

std::vector<WorkflowRecord> RoutedWindowTest::storeWorkflows(const std::vector<std::string>& names) {
    std::vector<WorkflowRecord> stored;
    for (const auto& name : names) {
        stored.push_back(m_model->services().database->workflows().createWorkflow(name));
    }
    // The published list is replaced, not extended: after a second call the state holds that
    // call's records alone, and an empty list of names clears the selection.
    m_model->workflowStore().update([&stored](WorkflowStoreState& state) {
        state.workflows = stored;
        state.selectedWorkflowID = stored.empty() ? std::nullopt : std::optional(stored.front().id);
    });
    return stored;
}

RootScreen& RoutedWindowTest::openWindow() {
    m_model->startup().update([](StartupState& state) { state.isBootstrappingApp = false; });
    m_pages = std::make_shared<ViewsPageFactory>(*m_model, m_shell, m_desktop, m_timers, m_clock.function());
    m_view = std::make_unique<RootScreen>(*m_model, RootScreenSeams::live(m_desktop, m_timers, m_pages));
    m_view->resize(1200, 860);
    m_view->show();
    drainEvents();
    return *m_view;
}

void RoutedWindowTest::route(SidebarSection section) {
    m_model->navigation().update([section](NavigationState& state) { state.selectedSection = section; });
    drainEvents();
}

void RoutedWindowTest::settle() {
    // A finished job may queue another once the event loop resumes its caller, so waiting and
    // draining alternate. All 40 rounds run, even over an idle pool.
    for (int round = 0; round < 40; ++round) {
        m_model->context().environment().workers->waitForDone();
        drainEvents();
    }
}

bool RoutedWindowTest::pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return QTest::qWaitFor(condition, static_cast<int>(timeout.count()));
}

} // namespace vellicor::test
