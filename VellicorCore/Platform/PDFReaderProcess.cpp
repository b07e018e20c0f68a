/*
 * Runs the reader program once per document and turns the way it ended into a PDFReadResult.
 * readFile and readBytes reject what cannot be a document before a process is started, then both
 * go through run, which encodes the request, launches the child and classifies its end. A bad
 * document comes back as a status; a reader that cannot be started is thrown, so a broken
 * installation is not mistaken for a bad PDF.
 */
#include "Platform/PDFReaderProcess.h"

#include "Platform/AppError.h"
#include "Platform/ChildProcess.h"
#include "Platform/HelperProgramLocator.h"
#include "Platform/PDFReaderExitStatus.h"
#include "Platform/PDFReaderProtocol.h"

#include <csignal>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellicor {

PDFReaderProcess PDFReaderProcess::standard() {
    PDFReaderProcess reader;
    // A program that is not found leaves the path empty; run reports that when a document is read.
    reader.executable =
        HelperProgramLocator::standard().locate(programName).value_or(std::filesystem::path());
    return reader;
}

ProcessResourceLimits PDFReaderProcess::standardLimits() {
    ProcessResourceLimits limits;
    limits.cpuSeconds = 30;
#if !defined(__SANITIZE_ADDRESS__)
    limits.addressSpaceBytes = 1024ull * 1024 * 1024;
#endif
    return limits;
}

PDFReadResult PDFReaderProcess::readFile(const std::filesystem::path& file, const PDFReadOptions& options,
                                         std::stop_token stop) const {
    const std::string& name = file.native();
    // Such a name could not reach the reader whole; it names no file anyway.
    if (name.empty() || name.find('\0') != std::string::npos ||
        name.size() > PDFReaderProtocol::maximumPathBytes) {
        return {PDFReadStatus::unreadable, {}};
    }
    // Opened here and handed over open: the reader may open no file of its
    // own. Not waiting on a pipe or device named in a stored row, and
    // nothing but a regular file goes on.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return {PDFReadStatus::unreadable, {}};
    }
    // Closes the descriptor on each return below and also when run throws; it stays open until the
    // reader has ended.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    // Checked on the open descriptor rather than the path, so the file examined is the file handed
    // over even if the path is replaced meanwhile.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0 ||
        static_cast<std::uint64_t>(status.st_size) > PDFReaderProtocol::maximumDocumentBytes) {
        return {PDFReadStatus::unreadable, {}};
    }
    PDFReadRequest request;
    // A path that is not empty makes encodeRequest write a file request; the content itself
    // travels through the descriptor.
    request.documentPath = file;
    request.options = options;
    return run(request, std::move(stop), fd);
}

PDFReadResult PDFReaderProcess::readBytes(std::string_view documentBytes, const PDFReadOptions& options,
                                          std::stop_token stop) const {
    if (documentBytes.empty() || documentBytes.size() > PDFReaderProtocol::maximumDocumentBytes) {
        return {PDFReadStatus::unreadable, {}};
    }
    PDFReadRequest request;
    request.documentBytes = documentBytes;
    request.options = options;
    return run(request, std::move(stop), std::nullopt);
}

PDFReadResult PDFReaderProcess::run(const PDFReadRequest& request, std::stop_token stop,
                                    std::optional<int> document) const {
    if (executable.empty()) {
        throw AppError::rendering("找不到 PDF 读取程序 " + std::string(programName) +
                                  "，请重新安装 Mosswick。");
    }
    ChildProcess::Options options;
    options.executable = executable;
    options.arguments = limits.arguments();
    // Nothing of this process's environment: the reader has no use for it,
    // and a reader taken over by a document must find no session bus, proxy
    // or home folder there.
    options.inheritEnvironment = false;
    if (document) {
        options.passedDescriptors = {*document};
    }
    options.timeout = timeout;
    options.maximumOutputBytes = PDFReaderProtocol::maximumAnswerBytes(request.options);
    // The request holds a copy of the document's bytes, or just the path for a file.
    options.standardInput = PDFReaderProtocol::encodeRequest(request);

    ChildProcess::Result ended;
    try {
        ended = ChildProcess::run(options, std::move(stop));
    } catch (const ChildProcess::LaunchError& error) {
        throw AppError::rendering(error.what());
    }

    // Asked before the signal, so a reader stopped at the timeout counts as timedOut and not as
    // crashed.
    if (ended.timedOut) {
        return {PDFReadStatus::timedOut, {}};
    }
    if (ended.terminatingSignal) {
        return {*ended.terminatingSignal == SIGXCPU ? PDFReadStatus::cpuLimitReached : PDFReadStatus::crashed,
                {}};
    }
    // Without an exit status, -1 matches no case and ends as failed, as does a status the enum
    // does not list.
    switch (static_cast<PDFReaderExitStatus>(ended.exitStatus.value_or(-1))) {
    case PDFReaderExitStatus::answered:
        // Exit status 0 alone is not enough: the answer must also decode against the same options
        // that were sent.
        if (auto reading = PDFReaderProtocol::decodeAnswer(ended.standardOutput, request.options)) {
            return {PDFReadStatus::read, std::move(*reading)};
        }
        return {PDFReadStatus::malformedAnswer, {}};
    case PDFReaderExitStatus::unreadableDocument:
        return {PDFReadStatus::unreadable, {}};
    case PDFReaderExitStatus::outOfMemory:
        return {PDFReadStatus::memoryLimitReached, {}};
    case PDFReaderExitStatus::badRequest:
    case PDFReaderExitStatus::limitsRefused:
        break;
    }
    return {PDFReadStatus::failed, {}};
}

} // namespace vellicor
