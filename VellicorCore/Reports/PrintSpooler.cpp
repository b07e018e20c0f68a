#include "Reports/PrintSpooler.h"

#include "Domain/PrinterOutputSettings.h"
#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"
#include "Reports/PrintToolOutput.h"
#include "Reports/PrinterCatalog.h"

namespace vellicor {

PrintSpooler::PrintSpooler(PrintToolSettings tools)
    : m_tools(std::move(tools)) {}

void PrintSpooler::print(const std::filesystem::path& file, const PrinterOutputSettings& settings,
                         std::stop_token stopToken) const {
    const auto destination = PrinterCatalog(m_tools).resolveDestinationName(settings.printerName, stopToken);
    if (!isBlank(settings.printerName) && !destination) {
        throw AppError::print("找不到打印队列：" + settings.printerName);
    }
    const std::string output = runProcess(m_tools.lpPath, arguments(file, settings, destination), stopToken);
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
    result.insert(result.end(), {"-n", std::to_string(settings.copies >= 2 ? settings.copies : 1)});
    result.insert(result.end(), {"-o", "fit-to-page"});
    result.insert(result.end(), {"-o", settings.duplex ? "sides=two-sided-long-edge" : "sides=one-sided"});
    if (const auto media = cupsMediaName(settings.paperName)) {
        result.insert(result.end(), {"-o", "media=" + *media});
    }
    result.push_back(file.string());
    return result;
}

std::optional<std::string> PrintSpooler::cupsMediaName(std::string_view paperName) {
    const std::string name = trimmed(paperName);
    const std::string key = lowercased(name);
    if (key.empty()) {
        return std::nullopt;
    }
    if (key == "iso-a4" || key == "a4") {
        return "A4";
    }
    if (key == "na-letter" || key == "letter") {
        return "Letter";
    }
    return name;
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
    const std::string messages = printToolMessages(result);
    if (result.timedOut) {
        throw AppError::print("打印任务超过 " + printToolTimeoutText(m_tools) + "没有结束，已停止。");
    }
    if (result.terminatingSignal) {
        throw AppError::print(!messages.empty() ? cappedToolMessage(messages)
                                                : "打印任务提交失败，进程被信号 " +
                                                      std::to_string(*result.terminatingSignal) + " 终止。");
    }
    if (result.exitStatus != 0) {
        throw AppError::print(!messages.empty() ? cappedToolMessage(messages)
                                                : "打印任务提交失败，退出码 " +
                                                      std::to_string(result.exitStatus.value_or(-1)) + "。");
    }
    return messages;
}

} // namespace vellicor
