#pragma once

#include "Platform/PDFDocument.h"
#include "Platform/Uuid.h"
#include "Reports/PrintToolSettings.h"
#include "Reports/ReportPDFRenderer.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

struct DailyReport;
struct PrinterOutputSettings;

// Turns a stored report into its PDF and writes it to a file (the PDF
// output) or hands it to CUPS (the printer output), and lists the print
// queues for the settings screen. Immutable; blocking; thread-safe.
class RenderService {
public:
    static constexpr PDFPageSize a4PaperSize{595.28, 841.89};
    static constexpr PDFPageSize letterPaperSize{612, 792};

    // Other printer names for a machine whose CUPS lists no queue.
    using PrinterNamesFunction = std::function<std::vector<std::string>()>;

    // The default renderer, the system's lp and lpstat, temporary print files
    // in the user's own print folder (`userPrintFolder()`), random UUIDs, and
    // no other printer list.
    RenderService();
    // `printFolder` must be a folder only this user can enter; it is created
    // (mode 0700) when missing.
    RenderService(ReportPDFRenderer renderer, PrintToolSettings tools, std::filesystem::path printFolder,
                  UUIDFunction makeUUID, PrinterNamesFunction otherPrinterNames);

    // The report's PDF on A4, as the PDF output writes it. Throws
    // AppError::rendering when drawing fails.
    std::string renderPDF(const DailyReport& report) const;

    // Writes the report's PDF, always on A4, to the file, creating its
    // folder; an existing file is replaced whole (written beside it, then
    // renamed over it). Throws AppError::rendering when drawing, the folder
    // or the file fails.
    void exportPDF(const DailyReport& report, const std::filesystem::path& file) const;

    // Draws the report on the settings' paper, writes it to a new file
    // "journal-print-<UUID>.pdf" in the print folder (created exclusively,
    // mode 0600), submits it with lp and removes the file whether printing
    // worked or not. Throws AppError::rendering or AppError::print (see
    // PrintSpooler), CancellationError when stopped.
    void printReport(const DailyReport& report, const PrinterOutputSettings& settings,
                     std::stop_token stopToken = {}) const;

    // The CUPS queues, sorted; when there are none, the other printer names, sorted.
    std::vector<std::string> availablePrinters() const;

    // "na-letter" for "letter" and "na-letter" (any case, trimmed), else
    // "iso-a4". Pure; settings screens use the same rule.
    static std::string normalizedPaperName(std::string_view paperName);
    // Letter for "na-letter", else A4.
    static PDFPageSize pageSize(std::string_view paperName);

    // "vellicor-print" in $XDG_RUNTIME_DIR (a folder of the user's own), or
    // "vellicor-print-<uid>" in the temporary folder without one.
    static std::filesystem::path userPrintFolder();

private:
    // The print folder, created 0700 when missing; throws AppError::print
    // when it is not a real folder of this user's that no one else can enter.
    std::filesystem::path preparedPrintFolder() const;

    ReportPDFRenderer m_renderer;
    PrintToolSettings m_tools;
    std::filesystem::path m_printFolder;
    UUIDFunction m_makeUUID;
    PrinterNamesFunction m_otherPrinterNames;
};

} // namespace vellicor
