#pragma once

#include "Platform/UpdateDriver.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vellicor {

// The one place that knows how the program is updated. On Linux updates come
// with the package, so the live service holds a DisabledUpdateDriver: it can
// never check, and asking it to check says why. Reads and writes of the
// driver's settings are passed on unchanged. Main thread only.
class UpdateService {
public:
    // Thrown by checkForUpdates() when no updater is configured.
    static constexpr std::string_view notConfiguredMessage =
        "此版本不内置自动更新：新版本随软件包发布，请通过系统的软件包管理器更新。";
    // Thrown by checkForUpdates() while the updater cannot start a check.
    static constexpr std::string_view busyMessage = "当前暂时不能检查更新，请稍后再试。";

    explicit UpdateService(std::shared_ptr<UpdateDriver> driver);

    // The service of this platform: the disabled driver.
    static UpdateService live();

    bool isConfigured() const { return m_driver->isConfigured(); }
    bool canCheckForUpdates() const { return m_driver->canCheckForUpdates(); }
    bool automaticallyChecksForUpdates() const { return m_driver->automaticallyChecksForUpdates(); }
    void setAutomaticallyChecksForUpdates(bool enabled) {
        m_driver->setAutomaticallyChecksForUpdates(enabled);
    }
    bool automaticallyDownloadsUpdates() const { return m_driver->automaticallyDownloadsUpdates(); }
    void setAutomaticallyDownloadsUpdates(bool enabled) {
        m_driver->setAutomaticallyDownloadsUpdates(enabled);
    }
    std::optional<std::string> feedURL() const { return m_driver->feedURL(); }

    // Starts a check the user asked for and returns at once. Throws
    // AppError::configuration (notConfiguredMessage) when the driver is not
    // configured, else AppError::busy (busyMessage) when it cannot check now.
    void checkForUpdates();

private:
    std::shared_ptr<UpdateDriver> m_driver;
};

} // namespace vellicor
