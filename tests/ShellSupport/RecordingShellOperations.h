#pragma once

#include "Shell/ShellOperations.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor::test {

// The shell's operations as the tray, the menu-bar panel and the pages
// reach them, recorded in order as "fetch", "digest", "check" and "sync" so
// a test asserts on what was asked. It starts nothing; a test that needs an
// answer (the updater's readings published into the state, say) sets
// `onCall`, which runs after each call is recorded.
class RecordingShellOperations final : public ShellOperations {
public:
    void runFetchNow() override { record("fetch"); }
    void runDigestNow() override { record("digest"); }
    void checkForUpdates() override { record("check"); }
    void syncUpdateSettings() override { record("sync"); }

    // How many times the call of that name was made.
    int count(std::string_view call) const;

    std::vector<std::string> calls;
    std::function<void(std::string_view call)> onCall;

private:
    void record(std::string_view call);
};

} // namespace vellicor::test
