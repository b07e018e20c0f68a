#pragma once

#include "Reports/PrintToolSettings.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

// The print queues CUPS knows ("lpstat -e"), and which of them a configured
// printer name means. Nothing is cached: every question runs lpstat again.
// Immutable; blocking; thread-safe.
class PrinterCatalog {
public:
    explicit PrinterCatalog(PrintToolSettings tools = {});

    // The destination names, one per line of "lpstat -e", trimmed, sorted by
    // code point; empty when lpstat cannot run, fails, times out or writes
    // no UTF-8. Throws only CancellationError.
    std::vector<std::string> availableDestinations(std::stop_token stopToken = {}) const;

    // The existing destination a configured name means, asking CUPS afresh;
    // nothing for a blank name (the default destination) or no match.
    std::optional<std::string> resolveDestinationName(std::string_view configuredName,
                                                      std::stop_token stopToken = {}) const;

    // The rule itself, for a given sorted list: the trimmed name when it is
    // listed; else with its spaces made underscores when that is listed;
    // else the first listed name equal to it once both are lower-cased and
    // stripped of spaces, underscores and hyphens. Settings screens use the
    // same rule. Pure.
    static std::optional<std::string> resolveDestinationName(std::string_view configuredName,
                                                             const std::vector<std::string>& destinations);

    // The lines of lpstat's output: split at every line break (LF, CR, VT,
    // FF, U+0085, U+2028, U+2029), trimmed, empty ones dropped, sorted by
    // code point with duplicates kept. Pure.
    static std::vector<std::string> destinationLines(std::string_view output);

    // Runs a tool to its end and returns its standard output untrimmed
    // (empty when it is not UTF-8). Throws AppError::print with the launch
    // failure, with the tool's trimmed output and errors (capped) when it
    // exits with another status than 0, "无法读取打印机列表。" when it says
    // nothing then, or a timeout message; CancellationError when stopped.
    std::string commandOutput(const std::filesystem::path& executable,
                              const std::vector<std::string>& arguments,
                              std::stop_token stopToken = {}) const;

private:
    PrintToolSettings m_tools;
};

} // namespace vellicor
