#pragma once

#include <string_view>

namespace vellicor::test {

// The argument that turns the test binary into a second copy of the
// program: `<binary> --single-instance-probe <application folder> <mode>`.
// Mode "claim": claim the guard once and exit with the role's code below.
// Mode "serve": claim; when primary, print "listening" and wait (up to a
// minute) for one show request, then exit 0 (1 when none came).
inline constexpr std::string_view singleInstanceProbeArgument = "--single-instance-probe";

inline constexpr int probeExitNotified = 0;
inline constexpr int probeExitPrimary = 10;
inline constexpr int probeExitUnanswered = 11;
inline constexpr int probeExitFailed = 12;

int runSingleInstanceProbe(int argc, char** argv);

} // namespace vellicor::test
