/*
 * Asks lpstat for the print queues and decides which of them a configured name means. Raw output
 * is split into a sorted list of names, and the matching then works on that list alone, so it can
 * also be used with a list obtained elsewhere. Running the tool reports failures as exceptions,
 * while listing the queues turns those into an empty list; a caller of the list therefore can't
 * tell "no queues" from "lpstat failed".
 */
#include "Reports/PrinterCatalog.h"

#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"
#include "Reports/PrintToolOutput.h"

#include <algorithm>
#include <array>

namespace vellicor {
namespace detail::printer_catalog {

// The line breaks of lpstat's output: LF, CR, VT, FF, NEL, LS and PS.
std::size_t lineBreakLength(std::string_view text, std::size_t at) {
    // In UTF-8 the last three marks take two or three bytes, which is why the length is returned
    // and not just a yes or no. CR LF counts as two breaks; the empty line between them is dropped
    // by the caller.
    constexpr std::array<std::string_view, 7> breaks = {"\n", "\r", "\v", "\f", "\u0085", "\u2028", "\u2029"};
    for (const auto mark : breaks) {
        if (text.substr(at, mark.size()) == mark) {
            return mark.size();
        }
    }
    return 0;
}

// Lower-cased, without spaces, underscores and hyphens.
std::string destinationKey(std::string_view name) {
    std::string key = lowercased(name);
    std::erase_if(key, [](char c) { return c == ' ' || c == '_' || c == '-'; });
    return key;
}

} // namespace detail::printer_catalog

PrinterCatalog::PrinterCatalog(PrintToolSettings tools)
    : m_tools(std::move(tools)) {}

std::vector<std::string> PrinterCatalog::availableDestinations(std::stop_token stopToken) const {
    std::string output;
    try {
        output = commandOutput(m_tools.lpstatPath, {"-e"}, stopToken);
    } catch (const AppError&) {
        return {};
    }
    return destinationLines(output);
}

std::vector<std::string> PrinterCatalog::destinationLines(std::string_view output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The loop runs one step past the last byte and treats the end as a break of length 1, so a
    // last line without a line end is kept: "b\na" gives "b" and "a", sorted to "a", "b".
    for (std::size_t at = 0; at <= output.size();) {
        const std::size_t mark =
            at < output.size() ? detail::printer_catalog::lineBreakLength(output, at) : 1;
        if (mark == 0) {
            ++at;
            continue;
        }
        std::string line = trimmed(output.substr(start, at - start));
        if (!line.empty()) {
            lines.push_back(std::move(line));
        }
        at += mark;
        start = at;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::optional<std::string> PrinterCatalog::resolveDestinationName(std::string_view configuredName,
                                                                  std::stop_token stopToken) const {
    // Checked here as well as in the overload below, so that a blank name doesn't start lpstat at
    // all.
    if (isBlank(configuredName)) {
        return std::nullopt;
    }
    return resolveDestinationName(configuredName, availableDestinations(stopToken));
}

std::optional<std::string>
PrinterCatalog::resolveDestinationName(std::string_view configuredName,
                                       const std::vector<std::string>& destinations) {
    using detail::printer_catalog::destinationKey;
    const std::string name = trimmed(configuredName);
    if (name.empty()) {
        return std::nullopt;
    }
    auto listed = [&](const std::string& candidate) {
        return std::find(destinations.begin(), destinations.end(), candidate) != destinations.end();
    };
    // From strict to loose: an exact match must win before the looser rules could pick a similar
    // queue.
    if (listed(name)) {
        return name;
    }
    std::string underscored = name;
    // "Office Printer" finds the queue "Office_Printer" here.
    std::replace(underscored.begin(), underscored.end(), ' ', '_');
    if (listed(underscored)) {
        return underscored;
    }
    const std::string key = destinationKey(name);
    // "office-printer" and "Office_Printer" share the key "officeprinter". When several queues
    // share one key, list order decides: of "HP_1" and "hp-1", the sorted list has "HP_1" first.
    for (const auto& destination : destinations) {
        if (destinationKey(destination) == key) {
            return destination;
        }
    }
    return std::nullopt;
}

std::string PrinterCatalog::commandOutput(const std::filesystem::path& executable,
                                          const std::vector<std::string>& arguments,
                                          std::stop_token stopToken) const {
    ChildProcess::Result result;
    try {
        result = ChildProcess::run(printToolOptions(m_tools, executable, arguments), stopToken);
    } catch (const ChildProcess::LaunchError& error) {
        throw AppError::print(error.what());
    }
    if (result.timedOut) {
        throw AppError::print("读取打印机列表超过 " + printToolTimeoutText(m_tools) + "没有结束，已停止。");
    }
    // This also catches a run ended by a signal if it left no exit status, as an empty optional is
    // unequal to 0.
    if (result.exitStatus != 0) {
        const std::string messages = printToolMessages(result);
        throw AppError::print(messages.empty() ? std::string("无法读取打印机列表。")
                                               : cappedToolMessage(messages));
    }
    // Standard error is left out on success, so a warning can't be taken for a queue name.
    return printToolText(result.standardOutput);
}

} // namespace vellicor
