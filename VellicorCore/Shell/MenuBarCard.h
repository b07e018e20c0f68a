#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;

namespace vellicor {

class AppModel;
class ShellOperations;
class WorkspaceLabel;

// A compact panel of the program's state for a tray pop-up: the selected
// workflow, the papers waiting, the way back to the main window, the two run
// actions (disabled while the state launches or any run is busy), the next
// automatic runs and quitting. It follows the state's changes; the window
// and quit go through the living AppShellController and do nothing without
// one. `operations` must outlive the card. GUI thread only.
class MenuBarCard final : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 260;

    MenuBarCard(AppModel& model, ShellOperations& operations, QWidget* parent = nullptr);

private:
    void apply();

    QPointer<AppModel> m_model;
    ShellOperations& m_operations;
    WorkspaceLabel* m_title;
    WorkspaceLabel* m_queued;
    QPushButton* m_fetch;
    QPushButton* m_digest;
    WorkspaceLabel* m_nextFetch;
    WorkspaceLabel* m_nextDigest;
};

} // namespace vellicor
