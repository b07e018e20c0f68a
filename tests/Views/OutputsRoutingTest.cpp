/*
 * Checks the output settings inside the routed window, where the window builds the page, the
 * picker and the guide, and not the test. A key press, a click or a direct update changes the
 * model, and the window brings its widgets in line while events are drained. So drainEvents stands
 * between a change and any look at the widgets that should follow it.
 */
#include "StateSupport/AwaitTask.h"
#include "Views/Onboarding/OnboardingPage.h"
#include "Views/Outputs/NotionTargetPickerSheet.h"
#include "Views/Outputs/OutputsPage.h"
#include "ViewsSupport/RoutedWindowFixture.h"

#include <memory>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

// The outputs section, the picker sheet and the guide over a real state
// with one stored workflow.
class OutputsRoutingTest : public RoutedWindowTest {
protected:
    // The workflow is stored before the window opens, so the window comes up with it already
    // there.
    OutputsRoutingTest() {
        m_model = makeModel();
        storeWorkflows({"肿瘤免疫"});
        openWindow();
    }
};

TEST_F(OutputsRoutingTest, ThePageEditsTheSelectedWorkflowsOutputs) {
    route(SidebarSection::outputs);
    auto* page = m_view->findChild<OutputsPage*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->style(), OutputsPage::Style::page);
    auto* field = page->findChild<QLineEdit*>(QStringLiteral("notionDatabaseIDField"));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("abc"));
    QApplication::sendEvent(field, &press);
    drainEvents();
    EXPECT_EQ(m_model->outputs().state().notionDatabaseID, "abc");
    // The typed id went into the model and came back in the page's view. No listed target was
    // chosen, so the text shows the bare id where a title would otherwise stand.
    EXPECT_EQ(page->view().notionTargetText, QStringLiteral("Data Source · abc"));
    EXPECT_TRUE(page->view().clearTargetEnabled);
}

TEST_F(OutputsRoutingTest, ThePickerOpensOnTheStateAndAChoiceFillsTheTarget) {
    route(SidebarSection::outputs);
    NotionTargetSummary target;
    target.id = "e3631578-250e-4899-bddb-daf07de42f22";
    target.title = "每日文献";
    target.subtitle = "Data Source";
    // List and flag change in one update, so the sheet does not open on an empty list, which would
    // start a search.
    m_model->outputs().update([&target](OutputsState& state) {
        state.notionAvailableTargets = {target};
        state.notionTargetPickerPresented = true;
    });
    drainEvents();
    auto* sheet = m_view->findChild<NotionTargetPickerSheet*>();
    ASSERT_NE(sheet, nullptr);
    // A list left from before is shown again without a search.
    EXPECT_FALSE(m_model->outputs().state().isLoadingNotionTargets);
    auto* entry = sheet->findChild<QAbstractButton*>(QStringLiteral("notionTarget:") +
                                                     QString::fromStdString(target.id));
    ASSERT_NE(entry, nullptr);
    entry->click();
    drainEvents();
    const auto& state = m_model->outputs().state();
    // The choice also takes back the flag that opened the picker; left set, it would disagree with
    // the closed dialog.
    EXPECT_FALSE(state.notionTargetPickerPresented);
    EXPECT_EQ(state.notionDatabaseID, target.id);
    EXPECT_EQ(m_model->outputs().state().notionTargetDisplayText(), "Data Source · 每日文献");
    // The sheet is used after it has closed, which relies on the dialog being hidden and not yet
    // deleted at this point.
    auto* dialog = qobject_cast<QDialog*>(sheet->parentWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(OutputsRoutingTest, TheGuidesOutputsStepIsTheSamePageInItsFlatLook) {
    // The guide opens in answer to this flag, just as the picker does to its own.
    m_model->navigation().update([](NavigationState& state) { state.onboardingPresented = true; });
    drainEvents();
    auto* guide = m_view->findChild<OnboardingPage*>();
    ASSERT_NE(guide, nullptr);
    guide->showStep(OnboardingStep::outputs);
    drainEvents();
    auto* step = guide->findChild<OutputsPage*>();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->style(), OutputsPage::Style::guide);
    EXPECT_TRUE(step->isVisibleTo(guide));
    // Moving away and back builds the step again with the values as edited.
    auto* toggle = guide->findChild<QAbstractButton*>(QStringLiteral("pdfToggle"));
    // The button belongs to the step that is about to be removed, so its state is noted now and
    // the pointer is not used after the step changes.
    const bool wasOn = toggle->isChecked();
    toggle->click();
    guide->showStep(OnboardingStep::schedule);
    drainEvents();
    // Leaving the step removes its page entirely, so the value found later can only have come from
    // the model.
    EXPECT_EQ(guide->findChild<OutputsPage*>(), nullptr);
    guide->showStep(OnboardingStep::outputs);
    drainEvents();
    step = guide->findChild<OutputsPage*>();
    ASSERT_NE(step, nullptr);
    EXPECT_TRUE(step->isVisibleTo(guide));
    EXPECT_EQ(step->findChild<QAbstractButton*>(QStringLiteral("pdfToggle"))->isChecked(), !wasOn);
    // Also fixes the direction: the PDF output was on at the start, and the one click turned it
    // off.
    EXPECT_FALSE(m_model->outputs().state().pdfEnabled);
}

} // namespace
} // namespace vellicor::test
