/*
 * Forwards the shell's requests to the parts of the AppModel that carry them out, and turns the
 * start of an update check into banners. Each operation first tests the model pointer, which
 * QPointer clears when the model is destroyed.
 */
#include "Shell/LiveShellOperations.h"

#include "State/AppModel.h"

#include <exception>
#include <string>

namespace vellicor {

LiveShellOperations::LiveShellOperations(AppModel& model)
    : m_model(&model) {}

// The runs report through the state's banners; nothing waits for them here.
void LiveShellOperations::runFetchNow() {
    if (m_model) {
        auto run = m_model->runControl().runFetchNow();
        static_cast<void>(run);
    }
}

void LiveShellOperations::runDigestNow() {
    if (m_model) {
        auto run = m_model->runControl().runDigestNow();
        static_cast<void>(run);
    }
}

void LiveShellOperations::checkForUpdates() {
    if (!m_model) {
        return;
    }
    try {
        m_model->shellServices().updateService->checkForUpdates();
    } catch (const std::exception& failure) {
        // A check that could not be started shows its reason and ends here, leaving the status
        // banner and the update settings as they were.
        m_model->messages().setErrorBannerMessage(std::string(failure.what()));
        return;
    }
    m_model->messages().setStatusBannerMessage(std::string("正在检查更新…"));
    m_model->messages().setErrorBannerMessage(std::nullopt);
    syncUpdateSettings();
}

void LiveShellOperations::syncUpdateSettings() {
    if (m_model) {
        m_model->contentBootstrap().syncUpdateSettings();
    }
}

} // namespace vellicor
