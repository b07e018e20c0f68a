#include "Platform/ProcessResourceLimits.h"

#include <algorithm>
#include <charconv>

#include <sys/resource.h>

namespace vellicor {
namespace {

constexpr std::string_view cpuSecondsOption = "--cpu-seconds=";
constexpr std::string_view addressSpaceOption = "--address-space-bytes=";

std::optional<std::uint64_t> positiveNumber(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0) {
        return std::nullopt;
    }
    return value;
}

// Lowers both the soft and the hard limit to `soft` and `hard`, but never
// asks for more than the hard limit the process already has (raising it
// needs privileges the program does not have).
bool lowerLimit(int resource, rlim_t soft, rlim_t hard) {
    rlimit current{};
    if (::getrlimit(resource, &current) != 0) {
        return false;
    }
    rlimit wanted{std::min(soft, current.rlim_max), std::min(hard, current.rlim_max)};
    return ::setrlimit(resource, &wanted) == 0;
}

} // namespace

std::vector<std::string> ProcessResourceLimits::arguments() const {
    std::vector<std::string> result;
    if (cpuSeconds) {
        result.push_back(std::string(cpuSecondsOption) + std::to_string(*cpuSeconds));
    }
    if (addressSpaceBytes) {
        result.push_back(std::string(addressSpaceOption) + std::to_string(*addressSpaceBytes));
    }
    return result;
}

std::optional<ProcessResourceLimits>
ProcessResourceLimits::fromArguments(std::span<const std::string_view> arguments) {
    ProcessResourceLimits limits;
    for (const std::string_view argument : arguments) {
        std::optional<std::uint64_t>* field = nullptr;
        std::string_view value;
        if (argument.starts_with(cpuSecondsOption)) {
            field = &limits.cpuSeconds;
            value = argument.substr(cpuSecondsOption.size());
        } else if (argument.starts_with(addressSpaceOption)) {
            field = &limits.addressSpaceBytes;
            value = argument.substr(addressSpaceOption.size());
        }
        if (!field || field->has_value()) {
            return std::nullopt;
        }
        *field = positiveNumber(value);
        if (!field->has_value()) {
            return std::nullopt;
        }
    }
    return limits;
}

bool ProcessResourceLimits::applyToThisProcess() const {
    bool applied = lowerLimit(RLIMIT_CORE, 0, 0);
    if (cpuSeconds) {
        // SIGXCPU at the soft limit ends the program; the hard limit one
        // second later is SIGKILL for a program that catches SIGXCPU.
        const auto seconds = static_cast<rlim_t>(std::min<std::uint64_t>(*cpuSeconds, 1'000'000'000));
        applied = lowerLimit(RLIMIT_CPU, seconds, seconds + 1) && applied;
    }
    if (addressSpaceBytes) {
        const auto bytes = static_cast<rlim_t>(*addressSpaceBytes);
        applied = lowerLimit(RLIMIT_AS, bytes, bytes) && applied;
    }
    return applied;
}

} // namespace vellicor
