#pragma once

#include "Reports/PrintToolSettings.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

struct PrinterOutputSettings;

// Hands a PDF file to CUPS with "lp": the configured queue (resolved
// through the printer catalog), copies, two-sided printing and paper.
// Immutable; blocking; thread-safe.
class PrintSpooler {
public:
    // More copies than this are printed as this many: a stored setting
    // never sends a queue thousands of pages.
    static constexpr std::int64_t maximumCopies = 99;

    explicit PrintSpooler(PrintToolSettings tools = {});

    // Submits the file. Throws AppError::print "找不到打印队列：" + the name as
    // configured when a non-blank name matches no queue, the errors of
    // `runProcess`, and "打印任务没有返回结果。" when lp succeeds silently;
    // CancellationError when stopped.
    void print(const std::filesystem::path& file, const PrinterOutputSettings& settings,
               std::stop_token stopToken = {}) const;

    // lp's arguments, in order: "-d" and the destination (only when there is
    // one), "-n" and the copies (1 to `maximumCopies`), "-o" "fit-to-page", "-o" and
    // "sides=two-sided-long-edge" or "sides=one-sided", "-o" and "media=" +
    // the CUPS media name (only when there is one), then the file. Pure.
    static std::vector<std::string> arguments(const std::filesystem::path& file,
                                              const PrinterOutputSettings& settings,
                                              const std::optional<std::string>& destinationName);

    // The CUPS name of a known paper size, whatever its case and surrounding
    // space: "A4" for "a4", "iso-a4" and "iso_a4_210x297mm", "Letter" for
    // "letter" and "na-letter", and likewise A3, A5, A6, B4, B5, Legal,
    // Executive and Tabloid (or Ledger). Nothing for a blank or unknown name,
    // which then prints on the printer's default paper.
    static std::optional<std::string> cupsMediaName(std::string_view paperName);

    // Runs a tool to its end; returns its standard output and errors, each
    // trimmed, the non-empty ones joined by a line feed. Throws
    // AppError::print "无法启动打印任务：" + why when it cannot start; the
    // tool's output (capped at 1000 characters) when it exits with another
    // status than 0, or "打印任务提交失败，退出码 N。" when it says nothing;
    // a timeout message when it runs too long; CancellationError when stopped.
    std::string runProcess(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                           std::stop_token stopToken = {}) const;

private:
    PrintToolSettings m_tools;
};

} // namespace vellicor
