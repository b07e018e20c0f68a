/*
 * Submits one file to CUPS by running lp as a child process. Control goes one way: the configured
 * printer name is resolved against the live queue list, the settings become an argument list, and
 * the tool runs to its end while the caller waits. A failure at any step is thrown as a print
 * error, so a normal return means lp exited with 0 and wrote something. Building the arguments and
 * mapping the paper name touch no state; only running a tool needs the stored tool settings.
 */
#include "Reports/PrintSpooler.h"

#include "Domain/PrinterOutputSettings.h"
#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"
#include "Reports/PrintToolOutput.h"
#include "Reports/PrinterCatalog.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace vellicor {

PrintSpooler::PrintSpooler(PrintToolSettings tools)
    : m_tools(std::move(tools)) {}

void PrintSpooler::print(const std::filesystem::path& file, const PrinterOutputSettings& settings,
                         std::stop_token stopToken) const {
    // A blank name gives no destination, and lp then picks its default. A name that matches
    // nothing must stop here: without the check below, the job would go to that default printer
    // instead. An lpstat that fails yields an empty list, so it also ends in the "not found"
    // error.
    const auto destination = PrinterCatalog(m_tools).resolveDestinationName(settings.printerName, stopToken);
    if (!isBlank(settings.printerName) && !destination) {
        throw AppError::print("找不到打印队列：" + settings.printerName);
    }
    const std::string output = runProcess(m_tools.lpPath, arguments(file, settings, destination), stopToken);
    // The output holds standard error as well, so a message on either stream is enough to pass.
    if (trimmed(output).empty()) {
        throw AppError::print("打印任务没有返回结果。");
    }
}

std::vector<std::string> PrintSpooler::arguments(const std::filesystem::path& file,
                                                 const PrinterOutputSettings& settings,
                                                 const std::optional<std::string>& destinationName) {
    std::vector<std::string> result;
    if (destinationName && !destinationName->empty()) {
        result.insert(result.end(), {"-d", *destinationName});
    }
    // Clamped on both sides: 0 or -3 copies become 1, and 500 become 99.
    result.insert(result.end(),
                  {"-n", std::to_string(std::clamp<std::int64_t>(settings.copies, 1, maximumCopies))});
    result.insert(result.end(), {"-o", "fit-to-page"});
    result.insert(result.end(), {"-o", settings.duplex ? "sides=two-sided-long-edge" : "sides=one-sided"});
    if (const auto media = cupsMediaName(settings.paperName)) {
        result.insert(result.end(), {"-o", "media=" + *media});
    }
    result.push_back(file.string());
    return result;
}

std::optional<std::string> PrintSpooler::cupsMediaName(std::string_view paperName) {
    // lp reads "-o" values as a list of options, so a stored paper name could
    // otherwise add options of its own ("A4 page-ranges=1"): only the paper
    // sizes CUPS knows by these names are passed on; anything else prints on
    // the printer's own default paper.
    struct KnownMedia {
        std::string_view key;
        std::string_view mediaName;
    };
    // Keys must be lower case, because the name is lower-cased before the lookup. The array size
    // must equal the number of rows: a spare row would have an empty key, which a blank paper name
    // would match, giving "media=" with no value.
    static constexpr std::array<KnownMedia, 30> knownMedia = {{
        {"a3", "A3"},
        {"iso-a3", "A3"},
        {"iso_a3_297x420mm", "A3"},
        {"a4", "A4"},
        {"iso-a4", "A4"},
        {"iso_a4_210x297mm", "A4"},
        {"a5", "A5"},
        {"iso-a5", "A5"},
        {"iso_a5_148x210mm", "A5"},
        {"a6", "A6"},
        {"iso-a6", "A6"},
        {"iso_a6_105x148mm", "A6"},
        {"b4", "B4"},
        {"jis-b4", "B4"},
        {"jis_b4_257x364mm", "B4"},
        {"b5", "B5"},
        {"jis-b5", "B5"},
        {"jis_b5_182x257mm", "B5"},
        {"letter", "Letter"},
        {"na-letter", "Letter"},
        {"na_letter_8.5x11in", "Letter"},
        {"legal", "Legal"},
        {"na-legal", "Legal"},
        {"na_legal_8.5x14in", "Legal"},
        {"executive", "Executive"},
        {"na-executive", "Executive"},
        {"na_executive_7.25x10.5in", "Executive"},
        {"tabloid", "Tabloid"},
        {"ledger", "Tabloid"},
        {"na_ledger_11x17in", "Tabloid"},
    }};
    // " ISO-A4 " becomes "iso-a4" and so gives "A4"; a blank name becomes an empty key, equals no
    // row and gives nothing.
    const std::string key = lowercased(trimmed(paperName));
    for (const auto& media : knownMedia) {
        if (media.key == key) {
            return std::string(media.mediaName);
        }
    }
    return std::nullopt;
}

std::string PrintSpooler::runProcess(const std::filesystem::path& executable,
                                     const std::vector<std::string>& arguments,
                                     std::stop_token stopToken) const {
    ChildProcess::Result result;
    try {
        result = ChildProcess::run(printToolOptions(m_tools, executable, arguments), stopToken);
    } catch (const ChildProcess::LaunchError& error) {
        throw AppError::print(std::string("无法启动打印任务：") + error.what());
    }
    // Read before the checks because both the signal and the exit status branch prefer the tool's
    // own words to a general message.
    const std::string messages = printToolMessages(result);
    // Tested first, so a run that was stopped for taking too long is reported as a timeout
    // whatever signal or status the result also carries.
    if (result.timedOut) {
        throw AppError::print("打印任务超过 " + printToolTimeoutText(m_tools) + "没有结束，已停止。");
    }
    if (result.terminatingSignal) {
        throw AppError::print(!messages.empty() ? cappedToolMessage(messages)
                                                : "打印任务提交失败，进程被信号 " +
                                                      std::to_string(*result.terminatingSignal) + " 终止。");
    }
    // An empty optional is unequal to 0, so a result without an exit status counts as a failure
    // too and is shown as -1.
    if (result.exitStatus != 0) {
        throw AppError::print(!messages.empty() ? cappedToolMessage(messages)
                                                : "打印任务提交失败，退出码 " +
                                                      std::to_string(result.exitStatus.value_or(-1)) + "。");
    }
    return messages;
}

} // namespace vellicor
