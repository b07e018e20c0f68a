#pragma once

#include "Shell/WorkspaceSheet.h"

namespace vellicor {

// The sheet shown when the main window is closed on a desktop without a
// tray: the program goes on with its schedules, the window can only be
// minimised, and quitting is offered. "最小化" is the default answer
// (Return); Escape and the title bar's close button answer the same.
// `quitChosen` tells, once the sheet has finished, whether "退出 …" was
// pressed. GUI thread only.
class NoTrayNotice final : public WorkspaceSheet {
    Q_OBJECT
public:
    // `displayName` is the program's name in the texts ("Mosswick").
    explicit NoTrayNotice(const QString& displayName, QWidget* parent = nullptr);

    bool quitChosen() const { return m_quitChosen; }

private:
    bool m_quitChosen = false;
};

} // namespace vellicor
