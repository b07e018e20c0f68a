#pragma once

#include <optional>
#include <string>

namespace vellicor {

// What the update service asks of a software updater. Linux has no updater
// of the program's own (updates come with the package), so the only driver
// is DisabledUpdateDriver; tests put in drivers that answer otherwise. Used
// on the main thread only.
class UpdateDriver {
public:
    virtual ~UpdateDriver() = default;

    // An update source and its signing key are known.
    virtual bool isConfigured() const = 0;
    // A check started by the user may start now.
    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool enabled) = 0;
    // The update source's address, when there is one.
    virtual std::optional<std::string> feedURL() const = 0;
    // Starts a check and returns without waiting for its outcome.
    virtual void checkForUpdates() = 0;
};

} // namespace vellicor
