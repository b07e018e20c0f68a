/*
 * Connects the frame to the application state in both directions. The constructor ties the frame's
 * signals to state updates, workflow operations or the methods below, and the state's changed
 * signal to refresh(), which hands the frame a new snapshot. A user's choice therefore reaches the
 * screen by way of the state and is not drawn directly. After rendering, refresh() lets
 * followAutosave() look at the shown page's settings and restarts the progress loop if another
 * workflow was selected.
 */
#include "Shell/RootScreen.h"

#include "Domain/WorkflowRules.h"
#include "Shell/LetRun.h"
#include "Shell/ProgressRefreshLoop.h"
#include "Shell/RootScreenPresenter.h"
#include "Shell/ViewText.h"
#include "Shell/WakeNotifier.h"
#include "Shell/WorkspaceApplicationRules.h"
#include "State/AppModel.h"
#include "State/DashboardProgress.h"
#include "State/DesktopServices.h"
#include "State/MessagesConcern.h"
#include "State/TopicTrackingSync.h"
#include "State/WorkflowAutosave.h"
#include "State/WorkflowLifecycle.h"

#include <exception>
#include <utility>

#include <QGuiApplication>
#include <QVBoxLayout>

namespace vellicor {

// Members are built in the order the header declares them, so m_seams is filled before the frame
// and the loop read from it. `seams` has been moved from by then and must not be used here. Both
// loop callbacks read m_model when called, so each one sees the state of that moment.
RootScreen::RootScreen(AppModel& model, RootScreenSeams seams, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_seams(std::move(seams))
    , m_frame(new RootFrame(*m_seams.pages, this))
    , m_progressLoop(new ProgressRefreshLoop(
          *m_seams.timers, [this] { return RootScreenPresenter::isPipelineBusy(RootSnapshot::of(m_model)); },
          [this] { return m_model.dashboardProgress().refreshDashboardProgress(); }, this)) {
    WorkspaceApplicationRules::install();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    // The lambdas keep this reference after the constructor returns. That holds because it names
    // an object of the model, which outlives the screen, and not a local.
    auto& workflows = m_model.workflowLifecycle();
    connect(m_frame, &RootFrame::sectionChosen, this, [this](SidebarSection section) {
        m_model.navigation().update([section](NavigationState& state) { state.selectedSection = section; });
    });
    connect(m_frame, &RootFrame::workflowChosen, this,
            [&workflows](const QString& workflowID) { workflows.switchWorkflow(stateText(workflowID)); });
    connect(m_frame, &RootFrame::newWorkflowChosen, this, &RootScreen::chooseNewWorkflow);
    connect(m_frame, &RootFrame::renameChosen, this, &RootScreen::chooseRename);
    connect(m_frame, &RootFrame::deleteChosen, this, &RootScreen::chooseDelete);
    connect(m_frame, &RootFrame::createNameEdited, this, [this](const QString& name) {
        m_model.workflowStore().update(
            [name = stateText(name)](WorkflowStoreState& state) { state.createWorkflowName = name; });
    });
    connect(m_frame, &RootFrame::renameNameEdited, this, [this](const QString& name) {
        m_model.workflowStore().update(
            [name = stateText(name)](WorkflowStoreState& state) { state.renameWorkflowName = name; });
    });
    // A sheet's press starts its action and the frame shows at once what the
    // state made of it: the action's flag holding the button, or its end
    // (a refusal, nothing to do).
    connect(m_frame, &RootFrame::createConfirmed, this, [this, &workflows] {
        letRun(workflows.createWorkflow());
        refresh();
    });
    connect(m_frame, &RootFrame::renameConfirmed, this, [this, &workflows] {
        letRun(workflows.renameCurrentWorkflow());
        refresh();
    });
    connect(m_frame, &RootFrame::deleteConfirmed, this, [this, &workflows] {
        letRun(workflows.deleteCurrentWorkflow());
        refresh();
    });
    // Closing clears only the flag. The typed name stays in the state until chooseNewWorkflow()
    // empties it.
    connect(m_frame, &RootFrame::createSheetClosed, this, [this] {
        m_model.workflowStore().update(
            [](WorkflowStoreState& state) { state.createWorkflowPresented = false; });
    });
    connect(m_frame, &RootFrame::renameSheetClosed, this, [this] {
        m_model.workflowStore().update(
            [](WorkflowStoreState& state) { state.renameWorkflowPresented = false; });
    });
    connect(m_frame, &RootFrame::deleteSheetClosed, this,
            [&workflows] { workflows.dismissDeleteWorkflowSheet(); });
    connect(m_frame, &RootFrame::pageSheetClosed, this, &RootScreen::closePageSheet);
    connect(m_frame, &RootFrame::pageShown, this, [this] { followAutosave(); });

    connect(&m_model, &StateObject::changed, this, &RootScreen::refresh);
    connect(m_seams.wake.get(), &WakeNotifier::woke, this, &RootScreen::refreshTopicTracking);
    // With `this` as context, Qt drops the connection when the screen is destroyed, although qApp
    // lives on.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            refreshTopicTracking();
        }
    });

    refresh();
    // Noted before the loop starts, so a later refresh() restarts it only when the selection has
    // moved.
    m_loopWorkflowID = m_model.workflowStore().state().selectedWorkflowID;
    m_progressLoop->restart();
}

RootScreen::~RootScreen() {
    // The loop is a child object, deleted by the base class after m_seams and the other members
    // are gone, so it is stopped while they still exist.
    m_progressLoop->stop();
}

void RootScreen::refresh() {
    auto snapshot = RootSnapshot::of(m_model);
    const auto phase = RootScreenPresenter::phase(snapshot);
    // The copy is renewed on each refresh while the guide is shown, so it holds the latest
    // messages. A loading phase matches neither branch and leaves the copy alone.
    if (phase == RootPhase::onboarding) {
        m_guideMessages = m_model.messages().state();
    } else if (m_guideMessages && phase == RootPhase::mainNavigation) {
        // The guide has its own banner and showed them there; the state
        // keeps a message until it is replaced, and the window's banner
        // area would show it again now, long after the moment it reported.
        m_model.messages().retireMessages(*std::exchange(m_guideMessages, std::nullopt));
        // std::exchange empties m_guideMessages before retireMessages() runs, so a refresh()
        // entered from that call would not retire them again. The snapshot is taken anew because
        // the first one still holds the retired messages.
        snapshot = RootSnapshot::of(m_model);
    }
    m_frame->render(snapshot);
    // Must follow render(), which may change the page section that followAutosave() reads.
    followAutosave();
    // The running check keeps this from starting a loop that is not running, as in the
    // constructor's first refresh(). A change from A to B restarts once, since the next refresh
    // finds B already noted.
    if (m_progressLoop->isRunning() && snapshot.workflows.selectedWorkflowID != m_loopWorkflowID) {
        m_loopWorkflowID = snapshot.workflows.selectedWorkflowID;
        m_progressLoop->restart();
    }
}

void RootScreen::followAutosave() {
    // Only the page shown watches its settings; opening it just takes note.
    const auto shown = m_frame->pageSection();
    bool changed = false;
    if (shown == SidebarSection::research) {
        changed = m_researchAutosave.changed(ResearchAutosaveState::of(m_model));
    } else {
        // Forgetting while another page is shown means that reopening this one starts from a new
        // note, not from settings seen before it was left.
        m_researchAutosave.forget();
    }
    if (shown == SidebarSection::outputs) {
        // The watch stands left of || so that it is called whatever `changed` already holds.
        changed = m_outputAutosave.changed(OutputAutosaveState::of(m_model)) || changed;
    } else {
        m_outputAutosave.forget();
    }
    if (changed) {
        m_model.workflowAutosave().scheduleWorkflowAutosave(pageAutosaveDelay);
    }
}

void RootScreen::chooseNewWorkflow() {
    const auto snapshot = RootSnapshot::of(m_model);
    if (RootScreenPresenter::newWorkflowHitsLimit(snapshot)) {
        const auto& limit = WorkflowRules::limitMessage;
        m_seams.desktop->showAlert(viewText(limit), QString());
        return;
    }
    m_model.workflowStore().update([](WorkflowStoreState& state) {
        // Name and flag change in one update, so the sheet opens with an empty field and not with
        // the text of an earlier attempt.
        state.createWorkflowName.clear();
        state.createWorkflowPresented = true;
    });
}

void RootScreen::chooseRename() {
    if (!RootScreenPresenter::canRenameWorkflow(RootSnapshot::of(m_model))) {
        return;
    }
    m_model.workflowStore().update([](WorkflowStoreState& state) {
        // Each opening starts from the current name, so an edit abandoned earlier does not come
        // back.
        state.renameWorkflowName = state.workflowName;
        state.renameWorkflowPresented = true;
    });
}

void RootScreen::chooseDelete() {
    if (!RootScreenPresenter::canDeleteSelectedWorkflow(RootSnapshot::of(m_model))) {
        return;
    }
    // The sheet is not opened here: the operation loads the deletion preview first and then
    // presents it.
    letRun(m_model.workflowLifecycle().presentDeleteCurrentWorkflow());
}

void RootScreen::closePageSheet(RootSheetKind kind) {
    switch (kind) {
    // The run-plan sheet's flag belongs to the frame, so there is nothing to clear in the state.
    case RootSheetKind::scheduleEditor:
        break;
    case RootSheetKind::notionTargetPicker:
        m_model.outputs().update([](OutputsState& state) { state.notionTargetPickerPresented = false; });
        break;
    case RootSheetKind::feedback:
        m_model.feedback().update([](FeedbackState& state) { state.feedbackSheetPresented = false; });
        break;
    }
}

void RootScreen::refreshTopicTracking() {
    letRun(m_model.topicTrackingSync().refreshTopicTracking());
}

} // namespace vellicor
