#pragma once

#include "Domain/DeliveryOutcome.h"
#include "Reports/NotionClient.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <stop_token>

namespace vellicor {

class RenderService;
class SharedCredentialService;
struct DailyReport;
struct OutputConfig;

// Delivers a stored report to one output of its workflow: a PDF or Markdown
// file in the output's folder, a print job, or a new page in Notion. Holds no
// state of its own: thread-safe; every delivery reads settings, the token and
// the folder afresh. Blocks.
class DestinationService {
public:
    // A file name (numbered suffix and extension included) is cut to at
    // most this many bytes, on a character boundary: the file system takes
    // 255, and the temporary name an atomic write uses beside the file is
    // longer than the file's own.
    static constexpr std::size_t maximumFileNameBytes = 200;
    // Numbered names tried before a folder counts as full.
    static constexpr int maximumNumberedNames = 10000;

    // `defaultReportsDirectory` takes the files of an output whose folder is
    // empty or not absolute (the reports folder of AppPaths).
    DestinationService(std::shared_ptr<const RenderService> renderService,
                       std::shared_ptr<SharedCredentialService> credentialService, NotionClient notionClient,
                       std::filesystem::path defaultReportsDirectory);

    // Never throws: every failure, cancellation included, is an outcome with
    // status failed and the failure's Chinese message as detail. A success
    // names the file written, the printer, or the Notion target; only a PDF
    // file sets `pdfPath`. A disabled output touches nothing.
    DeliveryOutcome deliver(const DailyReport& report, const OutputConfig& config,
                            std::stop_token stop = {}) const;

private:
    DeliveryOutcome deliverPDF(const DailyReport& report, const OutputConfig& config) const;
    DeliveryOutcome deliverMarkdown(const DailyReport& report, const OutputConfig& config) const;
    DeliveryOutcome deliverToPrinter(const DailyReport& report, const OutputConfig& config,
                                     std::stop_token stop) const;
    DeliveryOutcome deliverToNotion(const DailyReport& report, const OutputConfig& config,
                                    std::stop_token stop) const;
    // The output's folder, or the default folder for an empty or relative one.
    std::filesystem::path outputDirectory(const std::string& directoryPath) const;

    std::shared_ptr<const RenderService> m_renderService;
    std::shared_ptr<SharedCredentialService> m_credentialService;
    NotionClient m_notionClient;
    std::filesystem::path m_defaultReportsDirectory;
};

} // namespace vellicor
