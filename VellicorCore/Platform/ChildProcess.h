#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace vellicor {

// Runs one program to its end: started with posix_spawn from an argument
// vector (never through a shell, never searched for in PATH), standard input
// from /dev/null or fed with given bytes, standard output and standard error
// collected through two pipes; input is written while both outputs are
// drained, so neither side ever blocks the other on a full buffer. The
// program leads its own process group; on a timeout or a stop request the
// whole group gets SIGTERM, then SIGKILL after a grace period, and the
// program is always reaped. A namespace of blocking functions: any thread.
class ChildProcess {
public:
    struct Options {
        std::filesystem::path executable;   // an absolute path
        std::vector<std::string> arguments; // after argv[0], which is the executable's path
        // Set on top of the program's own environment, replacing inherited
        // values of the same names.
        std::vector<std::pair<std::string, std::string>> environment;
        // False: the program gets only `environment`, nothing of this
        // process's (no session bus address, no proxy, no home folder).
        bool inheritEnvironment = true;
        // Open descriptors of this process the program gets as its
        // descriptors 3, 4, … in this order; every other stays here.
        std::vector<int> passedDescriptors;
        std::chrono::milliseconds timeout{30'000};
        // Time the process group has to end after SIGTERM before SIGKILL.
        std::chrono::milliseconds terminationGrace{2'000};
        // Bytes kept of each stream; the rest is read and dropped.
        std::size_t maximumOutputBytes = 16 * 1024 * 1024;
        // Bytes the program reads on its standard input, which then ends.
        // The program may stop reading early; the rest is dropped. Empty:
        // standard input is /dev/null.
        std::string standardInput;
    };

    struct Result {
        std::optional<int> exitStatus;        // the status the program exited with
        std::optional<int> terminatingSignal; // the signal that ended it, when one did
        bool timedOut = false;                // stopped by us after the timeout
        std::string standardOutput;
        std::string standardError;

        bool succeeded() const { return exitStatus == 0 && !timedOut; }
        bool operator==(const Result&) const = default;
    };

    // The program could not be started. `what()` is a complete Chinese
    // description ("找不到程序 /usr/bin/lp。").
    class LaunchError : public std::runtime_error {
    public:
        explicit LaunchError(const std::string& description)
            : std::runtime_error(description) {}
    };

    ChildProcess() = delete;

    // Blocks until the program has ended and its output is collected, or the
    // timeout has passed (then `timedOut` is set and the output so far kept).
    // Throws LaunchError when it cannot start, CancellationError when
    // `stopToken` is triggered (the program is stopped and reaped first).
    static Result run(const Options& options, std::stop_token stopToken = {});
};

} // namespace vellicor
