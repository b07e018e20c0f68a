/*
 * Delivers one report to one configured output: a PDF file, a Markdown file, a printer or Notion.
 * deliver() chooses the method by the output's kind and turns whatever that method throws into a
 * failed outcome, so the methods below it throw freely and return only on success. The two file
 * outputs share one path: find the folder, derive a base name from the report, then write under
 * the first free numbered name. The name is made in steps: cleaned of refused characters, stripped
 * of leading dots, and cut to a byte limit for each attempt.
 */
#include "Reports/DestinationService.h"

#include "Domain/DailyReport.h"
#include "Domain/MarkdownOutputSettings.h"
#include "Domain/OutputConfig.h"
#include "Domain/PDFOutputSettings.h"
#include "Domain/PrinterOutputSettings.h"
#include "Domain/SharedCredentialKind.h"
#include "Platform/AppError.h"
#include "Platform/AtomicFile.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"
#include "Reports/GraphemeClusters.h"
#include "Reports/RenderService.h"
#include "Reports/ReportWording.h"
#include "Storage/SharedCredentialService.h"

#include <string>
#include <system_error>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vellicor {
namespace detail::destination {

namespace fs = std::filesystem;

constexpr std::string_view untitledReportFileName = "未命名报告";

// A blank message is replaced, so a failed outcome always says something.
DeliveryOutcome failedOutcome(OutputKind kind, std::string message) {
    if (isBlank(message)) {
        message = "投递失败：未知错误。";
    }
    return {kind, DeliveryStatus::failed, std::move(message), std::nullopt};
}

// Only the PDF output passes a pdfPath; for the others it stays empty.
DeliveryOutcome succeededOutcome(OutputKind kind, std::string detail,
                                 std::optional<std::string> pdfPath = std::nullopt) {
    return {kind, DeliveryStatus::succeeded, std::move(detail), std::move(pdfPath)};
}

// File names keep every character but those the common file systems refuse
// or read as separators. Line breaks, tabs and every other control character
// (a NUL would end the name early) become spaces; runs of white space shrink
// to one space.
std::string sanitizedFileName(std::string_view raw) {
    // Repaired first, because U8_NEXT gives a negative code point for malformed bytes, and the
    // test for control characters below would turn those into spaces.
    const std::string text = repairUTF8(raw);
    std::string result;
    result.reserve(text.size());
    // A space is written only once another character follows, so "a", tab, line break, "b" becomes
    // "a b", and white space at the end disappears.
    bool pendingSpace = false;
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 codePoint = 0;
        // Moves offset past the whole character, so the bytes from start to offset are its
        // complete encoding, three of them for "论".
        U8_NEXT(text.data(), offset, length, codePoint);
        if (codePoint < 0x20 || codePoint == 0x7F || u_isUWhiteSpace(codePoint)) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace) {
            result += ' ';
            pendingSpace = false;
        }
        switch (codePoint) {
        case '/':
        case '\\':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            // Each refused character becomes its own hyphen: "A/B: C" turns into "A-B- C".
            result += '-';
            break;
        default:
            result.append(text, static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start));
        }
    }
    // White space at the start has left one space in front, which goes here.
    return trimmed(result);
}

// The report's file name without extension: "<date><workflow>论文推送",
// else the title, else "<date>论文推送".
std::string exportBaseName(const DailyReport& report) {
    std::string raw;
    if (auto workflow = trimmedOrNil(report.workflowName)) {
        raw = report.reportDate + *workflow + std::string(reportTitleSuffix);
    } else if (auto title = trimmedOrNil(report.title)) {
        raw = std::move(*title);
    } else {
        raw = report.reportDate + std::string(reportTitleSuffix);
    }
    // Cleaned only after joining, so the date goes through the same rules as the workflow name or
    // the title.
    return sanitizedFileName(raw);
}

// The longest start of the name within `limit` bytes that ends between two
// characters.
std::string fittedName(const std::string& name, std::size_t limit) {
    if (name.size() <= limit) {
        return name;
    }
    std::string fitted;
    for (const auto cluster : graphemeClusters(name)) {
        // The limit counts bytes: with 7, "论文推" of 9 bytes is cut to "论文" of 6. The loop stops at
        // the first cluster that does not fit instead of trying shorter ones later, so the result
        // stays a true start of the name.
        if (fitted.size() + cluster.size() > limit) {
            break;
        }
        fitted += cluster;
    }
    // The cut can fall just behind a space, which would otherwise stand before the number or the
    // dot.
    return trimmed(fitted);
}

// "B.E", "B（1）.E", "B（2）.E", … for attempt 0, 1, 2, …, each cut to the
// longest name that fits; nothing once the numbers run out.
std::optional<std::string> numberedFileName(const std::string& baseName, std::string_view extension,
                                            int attempt) {
    // The number maximumNumberedNames itself is still given out.
    if (attempt > DestinationService::maximumNumberedNames) {
        return std::nullopt;
    }
    const std::string suffix = attempt == 0 ? std::string() : "（" + std::to_string(attempt) + "）";
    // Number, dot and extension are subtracted first, so only the base name is ever shortened.
    // "（1）" takes 7 bytes, as each full-width bracket has 3; with "pdf" that leaves the maximum
    // less 11, and less 4 for attempt 0.
    const std::size_t room = DestinationService::maximumFileNameBytes - suffix.size() - 1 - extension.size();
    return fittedName(baseName, room) + suffix + "." + std::string(extension);
}

// Writes the bytes under the first free numbered name in the folder (which
// is created when missing). The name is claimed by the write itself, never
// replacing what is there, so two deliveries at once each keep their file.
fs::path writeUnderFreeName(const fs::path& folder, const std::string& baseName, std::string_view extension,
                            std::string_view bytes) {
    std::error_code error;
    fs::create_directories(folder, error);
    // A folder that already exists is no error here.
    if (error) {
        throw AppError::rendering("无法创建文件夹：" + folder.string());
    }
    try {
        using fs::perms;
        return writeUserFileUnderFreeName(
            folder, bytes, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read,
            [&](int attempt) { return numberedFileName(baseName, extension, attempt); });
    } catch (const fs::filesystem_error& failure) {
        // Taken to mean that every numbered name was in use; other file system errors are reported
        // as a failed write.
        if (failure.code() == std::errc::file_exists) {
            throw AppError::rendering("无法为报告选择文件名：文件夹中同名文件过多。");
        }
        // Shows the plain name, without number or shortening, whichever attempt failed.
        throw AppError::rendering(
            std::string(extension == "pdf" ? "无法写入 PDF 文件：" : "无法写入 Markdown 文件：") +
            (folder / baseName).string() + "." + std::string(extension));
    }
}

// A name that starts with a dot is hidden in every file manager (a title of
// dots would give "....md"), so leading dots go, and a name of nothing else
// takes the default name.
std::string reportFileBaseName(const DailyReport& report) {
    const std::string name = exportBaseName(report);
    // Skips dots and spaces together, so ". .notes" gives "notes", while dots inside the name
    // stay.
    const std::size_t visible = name.find_first_not_of(". ");
    auto base = trimmedOrNil(visible == std::string::npos ? std::string() : name.substr(visible));
    return base ? std::move(*base) : std::string(untitledReportFileName);
}

} // namespace detail::destination

// credentialService may be null, and Notion output then reports a missing token. renderService
// must be set, since the PDF and printer outputs call it directly.
DestinationService::DestinationService(std::shared_ptr<const RenderService> renderService,
                                       std::shared_ptr<SharedCredentialService> credentialService,
                                       NotionClient notionClient,
                                       std::filesystem::path defaultReportsDirectory)
    : m_renderService(std::move(renderService))
    , m_credentialService(std::move(credentialService))
    , m_notionClient(std::move(notionClient))
    , m_defaultReportsDirectory(std::move(defaultReportsDirectory)) {}

DeliveryOutcome DestinationService::deliver(const DailyReport& report, const OutputConfig& config,
                                            std::stop_token stop) const {
    using namespace detail::destination;
    // A disabled output is reported as a failure, not passed over in silence.
    if (!config.enabled) {
        return failedOutcome(config.kind, "输出方式未启用。");
    }
    try {
        // Printing and Notion receive the stop token; a PDF or Markdown delivery does not look at
        // it and runs to its end.
        switch (config.kind) {
        case OutputKind::pdf:
            return deliverPDF(report, config);
        case OutputKind::markdown:
            return deliverMarkdown(report, config);
        case OutputKind::printer:
            return deliverToPrinter(report, config, stop);
        case OutputKind::notion:
            return deliverToNotion(report, config, stop);
        }
        return failedOutcome(config.kind, "不支持的输出方式。");
    } catch (const AppError& error) {
        return failedOutcome(config.kind, error.message());
    } catch (const CancellationError&) {
        return failedOutcome(config.kind, "投递已取消。");
    } catch (const std::exception& error) {
        // The text of a foreign exception has no promised encoding, so it is repaired before it
        // joins the message.
        return failedOutcome(config.kind, "投递失败：" + repairUTF8(error.what()));
    } catch (...) {
        return failedOutcome(config.kind, "投递失败：未知错误。");
    }
}

std::filesystem::path DestinationService::outputDirectory(const std::string& directoryPath) const {
    if (directoryPath.find('\0') != std::string::npos) {
        // The system would read the path only up to the NUL: another folder.
        throw AppError::configuration("输出文件夹路径无效。");
    }
    const std::filesystem::path directory(directoryPath);
    // A relative path counts as not set, so the place of a report never depends on the process's
    // working directory. "~/reports" is relative too, as nothing expands the tilde, and leads to
    // the default folder.
    if (isBlank(directoryPath) || !directory.is_absolute()) {
        return m_defaultReportsDirectory;
    }
    return directory;
}

DeliveryOutcome DestinationService::deliverPDF(const DailyReport& report, const OutputConfig& config) const {
    using namespace detail::destination;
    const auto settings = decodeJSON<PDFOutputSettings>(config.configJSON).value_or(PDFOutputSettings{});
    const auto folder = outputDirectory(settings.directoryPath);
    // Rendered before the folder is touched, so a failed rendering leaves neither an empty file
    // nor a new folder.
    const std::string bytes = m_renderService->renderPDF(report);
    const auto file = writeUnderFreeName(folder, reportFileBaseName(report), "pdf", bytes);
    return succeededOutcome(OutputKind::pdf, file.string(), file.string());
}

DeliveryOutcome DestinationService::deliverMarkdown(const DailyReport& report,
                                                    const OutputConfig& config) const {
    using namespace detail::destination;
    const auto settings =
        decodeJSON<MarkdownOutputSettings>(config.configJSON).value_or(MarkdownOutputSettings{});
    const auto folder = outputDirectory(settings.directoryPath);
    // Malformed text is refused instead of repaired, so a written file holds exactly the report's
    // bytes.
    if (!isValidUTF8(report.markdown)) {
        throw AppError::rendering("无法将 Markdown 编码为 UTF-8。");
    }
    const auto file = writeUnderFreeName(folder, reportFileBaseName(report), "md", report.markdown);
    return succeededOutcome(OutputKind::markdown, file.string());
}

DeliveryOutcome DestinationService::deliverToPrinter(const DailyReport& report, const OutputConfig& config,
                                                     std::stop_token stop) const {
    using namespace detail::destination;
    // Unreadable settings print as a new printer output would: the default
    // queue, A4, both sides, one copy.
    const auto settings = decodeJSON<PrinterOutputSettings>(config.configJSON)
                              .value_or(PrinterOutputSettings{"", "iso-a4", true, 1});
    m_renderService->printReport(report, settings, stop);
    // An empty printer name stands for the default queue, and the outcome says so instead of
    // showing nothing.
    return succeededOutcome(OutputKind::printer,
                            settings.printerName.empty() ? "默认打印机" : settings.printerName);
}

DeliveryOutcome DestinationService::deliverToNotion(const DailyReport& report, const OutputConfig& config,
                                                    std::stop_token stop) const {
    using namespace detail::destination;
    const NotionOutputSettings settings = config.decodeNotionSettings();
    // The database and the token are both checked before the client is called, so an incomplete
    // setup gives a configuration error and no request.
    if (isBlank(settings.databaseID)) {
        throw AppError::configuration("Notion Data Source / Database ID 为空。");
    }
    // A missing credential service is treated like a missing token.
    const auto token =
        m_credentialService ? m_credentialService->secret(SharedCredentialKind::notionToken()) : std::nullopt;
    if (!token || isBlank(*token)) {
        throw AppError::configuration("请先配置全局 Notion Token。");
    }
    // Failure arrives as an exception, so returning at all means success. The detail below comes
    // from the settings: the target's address, else its name, else a fixed sentence.
    m_notionClient.createReportPage(report, settings, *token, stop);
    if (auto address = trimmedOrNil(settings.targetURL)) {
        return succeededOutcome(OutputKind::notion, std::move(*address));
    }
    if (auto name = trimmedOrNil(settings.targetName)) {
        return succeededOutcome(OutputKind::notion, std::move(*name));
    }
    return succeededOutcome(OutputKind::notion, "Notion Data Source 已写入");
}

} // namespace vellicor
