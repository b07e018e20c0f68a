#pragma once

#include "Shell/AutosaveWatch.h"
#include "Shell/OutputAutosaveState.h"
#include "Shell/ResearchAutosaveState.h"
#include "Shell/RootFrame.h"
#include "Shell/RootScreenSeams.h"
#include "State/MessagesState.h"

#include <optional>
#include <string>

#include <QWidget>

namespace vellicor {

class AppModel;
class ProgressRefreshLoop;

// The content of the main window. Shows the application state through its
// frame (the phase, the sidebar, banners, the page, the sheets) and turns
// the user's choices into changes and operations of the state: navigation,
// the workflow picker and menu, the workflow sheets (each confirming press
// starts one operation), the workflow-limit alert, and the delayed
// autosave of the report settings and outputs pages when their settings
// change. Keeps the dashboard's progress fresh every two seconds while a
// run is busy (restarted when the workflow changes) and refreshes topic
// tracking when the application becomes active or the computer wakes.
// Messages reported while the first-run guide was shown were the guide's:
// they do not follow the user into the main window. Never waits on the state's work. GUI thread only.
class RootScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pageAutosaveDelay{600};

    // `model` outlives the screen.
    RootScreen(AppModel& model, RootScreenSeams seams, QWidget* parent = nullptr);
    ~RootScreen() override;

    RootFrame& frame() const { return *m_frame; }
    ProgressRefreshLoop& progressLoop() const { return *m_progressLoop; }

private:
    void refresh();
    void followAutosave();
    void chooseNewWorkflow();
    void chooseRename();
    void chooseDelete();
    void closePageSheet(RootSheetKind kind);
    void refreshTopicTracking();

    AppModel& m_model;
    RootScreenSeams m_seams;
    RootFrame* m_frame;
    ProgressRefreshLoop* m_progressLoop;
    std::optional<std::string> m_loopWorkflowID;
    AutosaveWatch<ResearchAutosaveState> m_researchAutosave;
    AutosaveWatch<OutputAutosaveState> m_outputAutosave;
    // The messages as the guide last showed them, while it is shown.
    std::optional<MessagesState> m_guideMessages;
};

} // namespace vellicor
