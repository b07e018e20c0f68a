#pragma once

#include "Platform/UpdateDriver.h"

namespace vellicor {

// The driver of a program that does not update itself: never configured,
// never able to check, both automatic settings on (writes are ignored), no
// update source; a check does nothing.
class DisabledUpdateDriver final : public UpdateDriver {
public:
    static constexpr bool defaultAutomaticallyChecks = true;
    static constexpr bool defaultAutomaticallyDownloads = true;

    bool isConfigured() const override { return false; }
    bool canCheckForUpdates() const override { return false; }
    bool automaticallyChecksForUpdates() const override { return defaultAutomaticallyChecks; }
    void setAutomaticallyChecksForUpdates(bool) override {}
    bool automaticallyDownloadsUpdates() const override { return defaultAutomaticallyDownloads; }
    void setAutomaticallyDownloadsUpdates(bool) override {}
    std::optional<std::string> feedURL() const override { return std::nullopt; }
    void checkForUpdates() override {}
};

} // namespace vellicor
