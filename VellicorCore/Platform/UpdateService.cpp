/*
 * Passes a requested update check on to the driver, after turning each reason the driver gives for
 * refusing into an AppError.
 */
#include "Platform/UpdateService.h"

#include "Platform/AppError.h"
#include "Platform/DisabledUpdateDriver.h"

namespace vellicor {

UpdateService::UpdateService(std::shared_ptr<UpdateDriver> driver)
    : m_driver(std::move(driver)) {}

UpdateService UpdateService::live() {
    return UpdateService(std::make_shared<DisabledUpdateDriver>());
}

void UpdateService::checkForUpdates() {
    // Asked first, so an unconfigured driver gives the configuration error even when it cannot
    // check either.
    if (!m_driver->isConfigured()) {
        throw AppError::configuration(std::string(notConfiguredMessage));
    }
    if (!m_driver->canCheckForUpdates()) {
        throw AppError::busy(std::string(busyMessage));
    }
    m_driver->checkForUpdates();
}

} // namespace vellicor
