#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

// The limits a program that reads outside files puts on itself before it
// touches one: processor time and address space, enforced by the kernel.
// posix_spawn cannot set limits for the program it starts, and fork() in a
// threaded process is unsafe, so the started program applies them itself,
// first thing in main, from the arguments its caller gives it. A plain value.
//
// This file uses nothing but the C and C++ libraries: the test stand-ins of
// such programs compile it on its own.
struct ProcessResourceLimits {
    // Processor seconds (RLIMIT_CPU): the kernel sends SIGXCPU when they are
    // used up and SIGKILL a second later.
    std::optional<std::uint64_t> cpuSeconds;
    // Bytes of address space (RLIMIT_AS): an allocation beyond it fails.
    std::optional<std::uint64_t> addressSpaceBytes;

    // The arguments that carry these limits ("--cpu-seconds=20",
    // "--address-space-bytes=1073741824"), none for an absent limit.
    std::vector<std::string> arguments() const;

    // The limits named by exactly these arguments; nothing for an unknown,
    // repeated or malformed argument or a value of 0.
    static std::optional<ProcessResourceLimits> fromArguments(std::span<const std::string_view> arguments);

    // Sets the limits on the calling process (never above a hard limit it
    // already has) and turns core files off, so a crash on a hostile file
    // leaves none of its content on disk. False when the kernel refuses.
    bool applyToThisProcess() const;

    bool operator==(const ProcessResourceLimits&) const = default;
};

} // namespace vellicor
