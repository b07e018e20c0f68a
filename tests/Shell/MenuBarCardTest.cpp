/*
 * Checks the small card with the workflow's name, queue count, next runs and buttons. Each test
 * builds the card on a fixture model, changes the model's stores and reads the labels and buttons
 * back by object name. Fetch and digest clicks end in a recording operations object, while open
 * and quit go through the current AppShellController.
 */
#include "Shell/MenuBarCard.h"

#include "Shell/AppShellController.h"
#include "Shell/MainWindow.h"

#include "ShellSupport/RecordingShellOperations.h"
#include "StateSupport/AppModelTestSupport.h"
#include "StateSupport/AwaitTask.h"

#include <memory>
#include <string>
#include <vector>

#include <QLabel>
#include <QPushButton>
#include <QSettings>

#include <gtest/gtest.h>

namespace vellicor {
namespace {

class MenuBarCardTest : public test::AppModelTest {
protected:
    MenuBarCardTest() { m_model = makeModel(); }

    // Call this only after the test has built m_view, since the label is looked up inside it.
    QString text(const char* name) const {
        return m_view->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    QPushButton* button(const char* name) const {
        return m_view->findChild<QPushButton*>(QString::fromLatin1(name));
    }

    std::unique_ptr<AppModel> m_model;
    test::RecordingShellOperations m_operations;
    // Declared last so that it is destroyed first, while the model and operations it was built
    // with still exist.
    std::unique_ptr<MenuBarCard> m_view;
};

TEST_F(MenuBarCardTest, WithoutAWorkflowItNamesTheProductAndNothingIsPlanned) {
    m_view = std::make_unique<MenuBarCard>(*m_model, m_operations);

    EXPECT_EQ(m_view->width(), 260);
    EXPECT_EQ(text("menuPanelTitle"), QStringLiteral("Mosswick"));
    EXPECT_EQ(text("menuPanelQueued"), QStringLiteral("待处理 0 篇"));
    EXPECT_EQ(text("menuPanelNextFetch"), QStringLiteral("下次抓取：未设置"));
    EXPECT_EQ(text("menuPanelNextDigest"), QStringLiteral("下次日报：未设置"));
    EXPECT_FALSE(button("menuPanelFetch")->isEnabled()) << "during the launch";
    EXPECT_FALSE(button("menuPanelDigest")->isEnabled());
}

TEST_F(MenuBarCardTest, ItFollowsTheStateAndStartsRunsWhenTheyMayStart) {
    m_view = std::make_unique<MenuBarCard>(*m_model, m_operations);
    WorkflowRecord workflow;
    workflow.id = "wf-1";
    workflow.name = "神经科学周报";
    m_model->workflowStore().update([&](auto& state) {
        state.workflows = {workflow};
        state.selectedWorkflowID = "wf-1";
    });
    m_model->pipelineStore().update([](auto& state) {
        state.queuedCount = 1234;
        state.nextFetchDescription = "2026-12-17 06:00";
        state.nextDigestDescription = "已暂停";
    });
    // Ending the launch, with a workflow selected and no run under way, gives the state in which
    // both buttons must work.
    m_model->startup().update([](auto& state) { state.isBootstrappingApp = false; });
    // Events are drained after each change so that updates delivered through the event loop have
    // reached the card before it is read.
    test::drainEvents();

    EXPECT_EQ(text("menuPanelTitle"), QStringLiteral("神经科学周报"));
    EXPECT_EQ(text("menuPanelQueued"), QStringLiteral("待处理 1234 篇")) << "a plain integer";
    EXPECT_EQ(text("menuPanelNextFetch"), QStringLiteral("下次抓取：2026-12-17 06:00"));
    EXPECT_EQ(text("menuPanelNextDigest"), QStringLiteral("下次日报：已暂停"));
    ASSERT_TRUE(button("menuPanelFetch")->isEnabled());
    button("menuPanelFetch")->click();
    button("menuPanelDigest")->click();
    EXPECT_EQ(m_operations.calls, (std::vector<std::string>{"fetch", "digest"}));

    // Retrying deliveries is neither a fetch nor a digest, yet it must disable both buttons.
    m_model->pipelineStore().update([](auto& state) { state.isRetryingDeliveries = true; });
    test::drainEvents();
    EXPECT_FALSE(button("menuPanelFetch")->isEnabled()) << "any run holds both back";
    EXPECT_FALSE(button("menuPanelDigest")->isEnabled());

    m_model->workflowStore().update([](auto& state) { state.selectedWorkflowID = "gone"; });
    test::drainEvents();
    EXPECT_EQ(text("menuPanelTitle"), QStringLiteral("Mosswick")) << "a selection that matches no workflow";
}

TEST_F(MenuBarCardTest, OpenAndQuitGoThroughTheShellAndDoNothingWithoutOne) {
    m_view = std::make_unique<MenuBarCard>(*m_model, m_operations);
    // Guards the two clicks below: a controller left over from elsewhere would make them act, and
    // the case without a shell would go untested.
    ASSERT_EQ(AppShellController::current(), nullptr);
    button("menuPanelOpen")->click();
    button("menuPanelQuit")->click();

    QSettings settings(QString::fromStdString((sandbox() / "window.conf").string()), QSettings::IniFormat);
    MainWindow window(new QLabel, settings);
    int quits = 0;
    AppShellController::Options options;
    options.trayAvailable = [] { return true; };
    options.quit = [&quits] { ++quits; };
    // The card was built before this shell, so its buttons have to find the shell when they are
    // clicked.
    AppShellController shell(options);
    shell.install(m_model.get(), &m_operations, false);
    window.show();
    shell.registerMainWindow(&window);
    // With a tray available, closing hides the window and does not quit, which leaves something
    // for the open button to bring back.
    window.close();
    ASSERT_FALSE(window.isVisible());

    button("menuPanelOpen")->click();
    EXPECT_TRUE(window.isVisible()) << "back from the tray";
    button("menuPanelQuit")->click();
    EXPECT_TRUE(shell.isTerminating());
    EXPECT_EQ(quits, 1);
}

} // namespace
} // namespace vellicor
