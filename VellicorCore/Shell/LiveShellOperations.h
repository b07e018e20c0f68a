#pragma once

#include "Shell/ShellOperations.h"

#include <QPointer>

namespace vellicor {

class AppModel;

// The shell's operations on the live application state. Does nothing once
// the state is gone. Main thread only.
class LiveShellOperations final : public ShellOperations {
public:
    explicit LiveShellOperations(AppModel& model);

    void runFetchNow() override;
    void runDigestNow() override;
    void checkForUpdates() override;
    void syncUpdateSettings() override;

private:
    QPointer<AppModel> m_model;
};

} // namespace vellicor
