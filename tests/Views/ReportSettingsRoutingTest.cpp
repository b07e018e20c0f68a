/*
 * Drives the report settings page inside a routed window and checks that what is typed and clicked
 * there lands in the app model's state. Before each test the fixture makes the model, stores one
 * workflow, opens the window and routes to the research section, in that order. The tests find the
 * page's children by object name, send them key events or clicks, and drain the event queue before
 * they read the state or the redrawn widgets.
 */
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceStepper.h"
#include "StateSupport/AwaitTask.h"
#include "Views/Settings/ReportCustomizationPage.h"
#include "ViewsSupport/RoutedWindowFixture.h"

#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

// One key event carries the whole string as its text, so a line edit takes several Chinese
// characters as a single keystroke and treats them as typed, which `setText` would not do.
void reportRoutingType(QWidget* field, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
}

// The research section over a real state with one stored workflow.
class ReportSettingsRoutingTest : public RoutedWindowTest {
protected:
    ReportSettingsRoutingTest() {
        m_model = makeModel();
        storeWorkflows({"肿瘤免疫"});
        openWindow();
        route(SidebarSection::research);
    }

    ReportCustomizationPage* page() const { return m_view->findChild<ReportCustomizationPage*>(); }
    template <class Widget = QAbstractButton>
    Widget* pageChild(const char* name) const {
        return namedChild<Widget>(page(), name);
    }
};

TEST_F(ReportSettingsRoutingTest, EditsReachTheStateOfTheSelectedWorkflow) {
    ASSERT_NE(page(), nullptr);
    auto* field = pageChild<QLineEdit>("topicField");
    reportRoutingType(field, QStringLiteral("伦理"));
    drainEvents();
    EXPECT_EQ(m_model->research().state().researchTopicDraft, "伦理");
    pageChild("addTopicButton")->click();
    drainEvents();
    EXPECT_EQ(m_model->research().state().researchTopics, std::vector<std::string>{"伦理"});
    EXPECT_TRUE(field->text().isEmpty());

    // A second copy is refused in red under the list.
    reportRoutingType(field, QStringLiteral("伦理"));
    drainEvents();
    EXPECT_EQ(m_model->research().state().researchTopicDraft, "伦理");
    // A duplicate draft leaves the button enabled; the refusal comes with the click.
    EXPECT_TRUE(pageChild("addTopicButton")->isEnabled());
    pageChild("addTopicButton")->click();
    drainEvents();
    EXPECT_EQ(m_model->research().state().researchTopicError.value_or("-"), "这个研究方向已经添加过了。");
    EXPECT_EQ(pageChild<WorkspaceLabel>("topicError")->text(), QStringLiteral("这个研究方向已经添加过了。"));
    // The list holds one topic here, so the name can only find that topic's button. Removing it
    // also takes the error away.
    pageChild("removeTopicButton")->click();
    drainEvents();
    EXPECT_TRUE(m_model->research().state().researchTopics.empty());
    EXPECT_FALSE(pageChild<WorkspaceLabel>("topicError")->isVisible());

    const auto before = m_model->workflowStore().state().batchSize;
    pageChild<WorkspaceStepper>("batchStepper")->incrementButton()->click();
    drainEvents();
    // The stepper stops at 10: a batch of 5 becomes 6, while a batch of 10 stays at 10.
    EXPECT_EQ(m_model->workflowStore().state().batchSize, std::min<std::int64_t>(before + 1, 10));

    pageChild("editScheduleButton")->click();
    drainEvents();
    EXPECT_TRUE(m_view->frame().scheduleEditorPresented());
}

TEST_F(ReportSettingsRoutingTest, AnInvalidEmailIsRefusedOnThePage) {
    ASSERT_NE(page(), nullptr);
    pageChild("disclosureHeader")->click();
    auto* field = pageChild<QLineEdit>("emailField");
    reportRoutingType(field, QStringLiteral("not-an-address"));
    pageChild("saveEmailButton")->click();
    drainEvents();
    EXPECT_EQ(pageChild<WorkspaceLabel>("emailError")->text(),
              QStringLiteral("请输入有效的邮箱地址，或清空后保存。"));
    // The refused text must not reach the settings, and the page must not be left waiting for a
    // save.
    EXPECT_TRUE(m_model->applicationSettings().state().unpaywallEmail.empty());
    EXPECT_FALSE(page()->savingEmail());
}

} // namespace
} // namespace vellicor::test
