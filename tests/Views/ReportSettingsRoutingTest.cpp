#include "StateSupport/AppModelTestSupport.h"

#include "Shell/RootView.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceStepper.h"
#include "ShellSupport/RecordingShellOperations.h"
#include "StateSupport/AwaitTask.h"
#include "Storage/AppDatabase.h"
#include "Storage/WorkflowRepository.h"
#include "Views/Settings/ReportCustomizationPage.h"
#include "Views/ViewsPageFactory.h"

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

void reportRoutingType(QWidget* field, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
}

// The research section over a real state with one stored workflow.
class ReportSettingsRoutingTest : public AppModelTest {
protected:
    ReportSettingsRoutingTest() {
        m_model = makeModel();
        m_workflow = m_model->services().database->workflows().createWorkflow("肿瘤免疫");
        m_model->startup().update([](StartupState& state) { state.isBootstrappingApp = false; });
        m_model->workflowStore().update([this](WorkflowStoreState& state) {
            state.workflows = {m_workflow};
            state.selectedWorkflowID = m_workflow.id;
        });
        auto pages = std::make_shared<ViewsPageFactory>(
            *m_model, std::make_shared<RecordingShellOperations>(), m_desktop, m_timers, m_clock.function());
        RootViewSeams seams = RootViewSeams::live(*m_model, m_desktop);
        seams.timers = m_timers;
        seams.pages = pages;
        m_view = std::make_unique<RootView>(*m_model, std::move(seams));
        m_view->resize(1200, 860);
        m_view->show();
        m_model->navigation().update(
            [](NavigationState& state) { state.selectedSection = SidebarSection::research; });
        drainEvents();
    }
    ~ReportSettingsRoutingTest() override {
        m_view.reset();
        m_model.reset();
    }

    ReportCustomizationPage* page() const { return m_view->findChild<ReportCustomizationPage*>(); }
    template <class Widget = QAbstractButton>
    Widget* pageChild(const char* name) const {
        auto* root = page();
        auto* widget = root ? root->findChild<Widget*>(QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<RootView> m_view;
    WorkflowRecord m_workflow;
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
    EXPECT_TRUE(pageChild("addTopicButton")->isEnabled());
    pageChild("addTopicButton")->click();
    drainEvents();
    EXPECT_EQ(m_model->research().state().researchTopicError.value_or("-"), "这个研究方向已经添加过了。");
    EXPECT_EQ(pageChild<WorkspaceLabel>("topicError")->text(), QStringLiteral("这个研究方向已经添加过了。"));
    pageChild("removeTopicButton")->click();
    drainEvents();
    EXPECT_TRUE(m_model->research().state().researchTopics.empty());
    EXPECT_FALSE(pageChild<WorkspaceLabel>("topicError")->isVisible());

    const auto before = m_model->workflowStore().state().batchSize;
    pageChild<WorkspaceStepper>("batchStepper")->incrementButton()->click();
    drainEvents();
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
    EXPECT_TRUE(m_model->applicationSettings().state().unpaywallEmail.empty());
    EXPECT_FALSE(page()->savingEmail());
}

} // namespace
} // namespace vellicor::test
