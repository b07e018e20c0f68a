#include "Shell/LiveShellOperations.h"

#include "State/AppModel.h"

#include <exception>
#include <string>

namespace vellicor {

LiveShellOperations::LiveShellOperations(AppModel& model)
    : m_model(&model) {}

// The state's run control is not part of this build yet: until it is,
// the two run actions start nothing (their menu items stay disabled while
// the state reports a launch in progress).
void LiveShellOperations::runFetchNow() {}

void LiveShellOperations::runDigestNow() {}

void LiveShellOperations::checkForUpdates() {
    if (!m_model) {
        return;
    }
    try {
        m_model->shellServices().updateService->checkForUpdates();
    } catch (const std::exception& failure) {
        m_model->setErrorBannerMessage(std::string(failure.what()));
        return;
    }
    m_model->setStatusBannerMessage(std::string("正在检查更新…"));
    m_model->setErrorBannerMessage(std::nullopt);
    syncUpdateSettings();
}

void LiveShellOperations::syncUpdateSettings() {
    if (m_model) {
        m_model->syncUpdateSettings();
    }
}

} // namespace vellicor
