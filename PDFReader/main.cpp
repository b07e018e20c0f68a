// vellicor-pdf-reader: reads one downloaded PDF for the program and answers
// its page count, page texts and page images (PDFReaderProtocol). It runs
// unattended on outside files, so it puts its resource limits on itself and
// confines itself (ProcessSandbox: no sockets, no programs, no file opened
// for writing, no signal to another process, only fonts and the like to
// read) before it reads anything; a file comes open on descriptor 3. Every way it can fail ends only this
// process.
//
//   vellicor-pdf-reader [--cpu-seconds=N] [--address-space-bytes=N] < request > answer
//
// Exit statuses: PDFReaderExitStatus.
#include "Platform/PDFDocument.h"
#include "Platform/PDFPageImageSize.h"
#include "Platform/PDFReaderExitStatus.h"
#include "Platform/PDFReaderProtocol.h"
#include "Platform/ProcessResourceLimits.h"
#include "Platform/ProcessSandbox.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The leak checker stops the program's threads from a helper process it
// starts at exit, and the sandbox lets no process start: in the test build
// the reader is checked by AddressSanitizer without it. (It gets no
// environment, so this is where its options come from.)
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
#endif

namespace {

using namespace vellicor;

[[noreturn]] void endReader(PDFReaderExitStatus status) {
    std::_Exit(static_cast<int>(status));
}

// All of standard input, or nothing once it grows beyond `limit` or fails.
std::optional<std::string> readStandardInput(std::size_t limit) {
    std::string input;
    std::vector<char> buffer(1 << 16);
    while (true) {
        const ssize_t count = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (count > 0) {
            if (input.size() + static_cast<std::size_t>(count) > limit) {
                return std::nullopt;
            }
            input.append(buffer.data(), static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return std::nullopt;
        }
        return input;
    }
}

void writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // The answer cannot be delivered; the caller takes any ending
            // but `answered` for a failure.
            endReader(PDFReaderExitStatus::unreadableDocument);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The document the caller handed over open: mapped, never copied. Nothing
// for an empty, oversized or unmappable file.
struct MappedDocument {
    void* address = MAP_FAILED;
    std::size_t size = 0;
    MappedDocument() = default;
    MappedDocument(const MappedDocument&) = delete;
    MappedDocument& operator=(const MappedDocument&) = delete;
    ~MappedDocument() {
        if (address != MAP_FAILED) {
            ::munmap(address, size);
        }
    }
    std::string_view bytes() const { return {static_cast<const char*>(address), size}; }
};

bool mapDocument(int fd, MappedDocument& mapped) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0 ||
        static_cast<std::uint64_t>(status.st_size) > PDFReaderProtocol::maximumDocumentBytes) {
        return false;
    }
    mapped.size = static_cast<std::size_t>(status.st_size);
    mapped.address = ::mmap(nullptr, mapped.size, PROT_READ, MAP_PRIVATE, fd, 0);
    return mapped.address != MAP_FAILED;
}

PDFReadPage readPage(const PDFDocument& document, int index, const PDFPageSize& size,
                     const PDFReadOptions& options) {
    PDFReadPage page;
    page.index = index;
    page.size = size;
    if (options.maximumTextBytes > 0) {
        if (const auto text = document.pageText(index)) {
            page.text = std::string(PDFReaderProtocol::utf8Prefix(*text, options.maximumTextBytes));
        }
    }
    if (options.imageWidth) {
        if (const auto pixels = PDFPageImageSize::fitting(size, *options.imageWidth)) {
            if (const auto image = document.renderPage(index, pixels->width, pixels->height)) {
                page.pngData = image->pngData();
            }
        }
    }
    return page;
}

int readerMain(int argc, char** argv) {
    std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
    const auto limits = ProcessResourceLimits::fromArguments(arguments);
    if (!limits) {
        return static_cast<int>(PDFReaderExitStatus::badRequest);
    }
    if (!limits->applyToThisProcess()) {
        return static_cast<int>(PDFReaderExitStatus::limitsRefused);
    }
    // Before any byte of the request: a document that takes the reader over
    // finds nothing to reach. Where the sandbox cannot be had whole (no
    // Landlock and no user namespaces), nothing is read.
    if (!ProcessSandbox::pdfReader().enterThisProcess()) {
        return static_cast<int>(PDFReaderExitStatus::limitsRefused);
    }

    // The largest request: the document's bytes plus a header far below a megabyte.
    const auto input = readStandardInput(PDFReaderProtocol::maximumDocumentBytes + (1 << 20));
    const auto request = input ? PDFReaderProtocol::decodeRequest(*input) : std::nullopt;
    if (!request) {
        return static_cast<int>(PDFReaderExitStatus::badRequest);
    }
    MappedDocument mapped;
    if (!request->documentPath.empty() && !mapDocument(PDFReaderProtocol::documentDescriptor, mapped)) {
        return static_cast<int>(PDFReaderExitStatus::unreadableDocument);
    }
    const auto document = PDFDocument::openBorrowedData(request->documentPath.empty() ? request->documentBytes
                                                                                      : mapped.bytes());
    if (!document) {
        return static_cast<int>(PDFReaderExitStatus::unreadableDocument);
    }

    const int pageCount = document->pageCount();
    writeAll(PDFReaderProtocol::encodeAnswerStart(pageCount));
    for (const int index : request->options.pages.indices(pageCount)) {
        const auto size = document->pageSize(index);
        if (!size) {
            continue; // a page the document lists but cannot produce is left out
        }
        writeAll(PDFReaderProtocol::encodeAnswerPage(readPage(*document, index, *size, request->options)));
    }
    writeAll(PDFReaderProtocol::encodeAnswerEnd());
    return static_cast<int>(PDFReaderExitStatus::answered);
}

} // namespace

int main(int argc, char** argv) {
    try {
        return readerMain(argc, argv);
    } catch (const std::bad_alloc&) {
        endReader(PDFReaderExitStatus::outOfMemory);
    } catch (...) {
        endReader(PDFReaderExitStatus::unreadableDocument);
    }
}
