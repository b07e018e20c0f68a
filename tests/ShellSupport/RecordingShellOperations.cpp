/*
 * Appends each call's name to `calls` before running `onCall`, so a callback that counts already
 * sees the current call.
 */
#include "ShellSupport/RecordingShellOperations.h"

#include <algorithm>

namespace vellicor::test {

int RecordingShellOperations::count(std::string_view call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

void RecordingShellOperations::record(std::string_view call) {
    calls.emplace_back(call);
    if (onCall) {
        onCall(call);
    }
}

} // namespace vellicor::test
