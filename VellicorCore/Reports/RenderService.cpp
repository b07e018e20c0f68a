/*
 * Draws a stored report as PDF bytes and sends them one of two ways: into a file that replaces the
 * target atomically, or through a short-lived private file to lp. Both ways draw first, so a
 * drawing failure touches no folder or file. Printing then needs a fixed order: check the private
 * folder, create the file exclusively, arrange its removal, and only then submit it. The paper
 * name decides the drawn page size here, and the spooler maps the same setting to a media name on
 * its own.
 */
#include "Reports/RenderService.h"

#include "Domain/DailyReport.h"
#include "Domain/PrinterOutputSettings.h"
#include "Platform/AppError.h"
#include "Platform/AtomicFile.h"
#include "Platform/UnicodeText.h"
#include "Reports/PrintSpooler.h"
#include "Reports/PrinterCatalog.h"
#include "Reports/ReportPDFDocument.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellicor {
namespace detail::render_service {

// Writes all bytes to a descriptor; false on any failure.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A result of 0 counts as a failure too; going on would repeat the same write for ever.
        if (written <= 0) {
            return false;
        }
        // A write may take only part of the bytes, so the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Creates the file exclusively (never through a link, never over another
// file) with the given mode and writes the bytes; false when anything
// fails, and then nothing is left behind.
bool writeNewFile(const std::filesystem::path& file, std::string_view bytes, mode_t mode) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // Returns before the unlink below, so a file that already had this name is left alone.
    if (fd < 0) {
        return false;
    }
    const bool written = writeAll(fd, bytes);
    // Closing can report a write error that came late, so its result counts as much as the
    // writes'. It runs even after a failed write, to free the descriptor.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(file.c_str());
        return false;
    }
    return true;
}

// Removes the file when it goes out of scope, whatever happened meanwhile.
class RemovedAtEnd {
public:
    explicit RemovedAtEnd(std::filesystem::path file)
        : m_file(std::move(file)) {}
    // Not copyable: a copy would delete the file when it went out of scope, perhaps while the
    // other still needs it.
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;
    ~RemovedAtEnd() {
        // The error_code form doesn't throw for a file system error, which matters in a destructor
        // that may run while another exception is under way. A file that is already gone is no
        // error.
        std::error_code ignored;
        std::filesystem::remove(m_file, ignored);
    }

private:
    std::filesystem::path m_file;
};

} // namespace detail::render_service

RenderService::RenderService()
    : RenderService(ReportPDFRenderer(), PrintToolSettings{}, userPrintFolder(), makeUUIDString, {}) {}

RenderService::RenderService(ReportPDFRenderer renderer, PrintToolSettings tools,
                             std::filesystem::path printFolder, UUIDFunction makeUUID,
                             PrinterNamesFunction otherPrinterNames)
    : m_renderer(std::move(renderer))
    , m_tools(std::move(tools))
    , m_printFolder(std::move(printFolder))
    , m_makeUUID(std::move(makeUUID))
    , m_otherPrinterNames(std::move(otherPrinterNames)) {}

std::string RenderService::renderPDF(const DailyReport& report) const {
    return m_renderer.render(ReportPDFDocument::fromReport(report), a4PaperSize);
}

void RenderService::exportPDF(const DailyReport& report, const std::filesystem::path& file) const {
    using namespace detail::render_service;
    const std::string bytes = renderPDF(report);

    // A bare file name such as "report.pdf" has an empty parent path, which can't be created as a
    // folder; "." stands for it.
    const auto folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw AppError::rendering("无法创建文件夹：" + folder.string());
    }
    // The folder never holds half a report, and a failure leaves an older
    // file as it was.
    try {
        using std::filesystem::perms;
        writeUserFileAtomically(
            file, bytes, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
    } catch (const std::filesystem::filesystem_error&) {
        throw AppError::rendering("无法写入 PDF 文件：" + file.string());
    }
}

void RenderService::printReport(const DailyReport& report, const PrinterOutputSettings& settings,
                                std::stop_token stopToken) const {
    using namespace detail::render_service;
    const std::string bytes =
        m_renderer.render(ReportPDFDocument::fromReport(report), pageSize(settings.paperName));

    const auto file = preparedPrintFolder() / ("journal-print-" + m_makeUUID() + ".pdf");
    if (!writeNewFile(file, bytes, 0600)) {
        throw AppError::print("无法写入临时打印文件：" + file.string());
    }
    // Must come after the file was created: set up earlier, it would delete a file of someone
    // else's when the exclusive creation fails. It lives until the print call has returned or
    // thrown, so the file exists as long as lp runs.
    const RemovedAtEnd removeFile(file);
    PrintSpooler(m_tools).print(file, settings, stopToken);
}

std::vector<std::string> RenderService::availablePrinters() const {
    auto names = PrinterCatalog(m_tools).availableDestinations();
    // The list is also empty when lpstat failed, so the other names are used then too.
    if (names.empty() && m_otherPrinterNames) {
        names = m_otherPrinterNames();
        std::sort(names.begin(), names.end());
    }
    return names;
}

std::string RenderService::normalizedPaperName(std::string_view paperName) {
    const std::string key = lowercased(trimmed(paperName));
    return key == "letter" || key == "na-letter" ? "na-letter" : "iso-a4";
}

PDFPageSize RenderService::pageSize(std::string_view paperName) {
    return normalizedPaperName(paperName) == "na-letter" ? letterPaperSize : a4PaperSize;
}

std::filesystem::path RenderService::userPrintFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute path is accepted; a relative one would depend on the working directory.
    if (runtime && *runtime == '/') {
        return std::filesystem::path(runtime) / "vellicor-print";
    }
    std::error_code error;
    auto temporary = std::filesystem::temp_directory_path(error);
    if (error) {
        temporary = "/tmp";
    }
    // The user id keeps users of a shared temporary folder from colliding on one name.
    return temporary / ("vellicor-print-" + std::to_string(::geteuid()));
}

std::filesystem::path RenderService::preparedPrintFolder() const {
    const std::string path = m_printFolder.string();
    // Creates only the last folder of the path; its parent must exist. An existing entry of any
    // kind goes on to the check below.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        throw AppError::print("无法创建临时打印文件夹：" + path);
    }
    // The folder may have been made by someone else before us (the shared
    // temporary folder): it must be a real folder of ours, closed to others.
    struct stat status {};
    // lstat doesn't follow links, so a link to a folder fails the directory test. The mask refuses
    // any right for group or others: 0700 & 077 is 0 and passes, 0750 & 077 is 050 and doesn't.
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & 077) != 0) {
        throw AppError::print("临时打印文件夹不安全，已停止打印：" + path);
    }
    return m_printFolder;
}

} // namespace vellicor
