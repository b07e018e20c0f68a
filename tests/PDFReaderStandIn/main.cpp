// vellicor-pdf-reader-stand-in: takes the PDF reader's place in tests and
// misbehaves on purpose, so the tests show what the program makes of a
// reader that crashes, hangs, runs out of memory or processor time, or
// answers garbage, and what a reader taken over by a document could reach.
// Like the real reader it applies the limits of its arguments, enters the
// same sandbox (ProcessSandbox::pdfReader) and then reads its whole request;
// a keyword in the request (the document's bytes, or the handed file's name
// and content) decides what it does:
//
//   stand-in:abort            aborts
//   stand-in:hang             waits forever
//   stand-in:allocate         allocates and touches memory until an
//                             allocation fails, then ends as the real reader
//                             does (PDFReaderExitStatus::outOfMemory)
//   stand-in:spin             spends processor time forever
//   stand-in:exit:<n>         exits with status n
//   stand-in:answer:<bytes>   writes <bytes> (the rest of the request) and exits 0
//   stand-in:probe:<folder> <pid> <address>
//                             tries what a taken-over reader would try (see
//                             probeReport) and answers one page whose text
//                             is the report; <folder> ends at the first
//                             blank, <pid> is another process of the user,
//                             <address> (hexadecimal) a place in the
//                             caller's memory
//
// Built without the sanitizers: AddressSanitizer's shadow memory fills the
// address space before main, so the address-space limit could not be shown.
#include "Platform/PDFReaderExitStatus.h"
#include "Platform/ProcessResourceLimits.h"
#include "Platform/ProcessSandbox.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace vellicor;

std::string readAllInput() {
    std::string input;
    char buffer[65536];
    while (true) {
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count > 0) {
            input.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            return input;
        }
    }
}

// The name and content of the file of a request (PDFReaderProtocol: after
// the magic, a source byte of 1, two counts, the picks, the image width and
// the text cap, then the path with its length; the file itself open on
// descriptor 3); "" for a request of bytes.
std::string namedFileContent(std::string_view request) {
    auto number = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = at; i < at + 4 && i < request.size(); ++i) {
            value = (value << 8) | static_cast<unsigned char>(request[i]);
        }
        return value;
    };
    if (request.size() < 17 || request[8] != 1) {
        return {};
    }
    const std::size_t pathAt = 17 + number(13) * 12 + 1 + 8 + 4 + 4;
    if (pathAt > request.size()) {
        return {};
    }
    std::string content(request.substr(pathAt));
    char buffer[65536];
    while (true) {
        const ssize_t count = ::read(3, buffer, sizeof buffer);
        if (count > 0) {
            content.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            return content;
        }
    }
}

std::string refusedOrDone(bool done) {
    return done ? "done" : "refused";
}

// Whether any byte of the file can be read, from `offset` on.
bool readsAnything(const std::string& path, std::uint64_t offset = 0) {
    const int file = ::open(path.c_str(), O_RDONLY);
    if (file < 0) {
        return false;
    }
    char byte = 0;
    const bool read = ::pread(file, &byte, 1, static_cast<off_t>(offset)) == 1;
    ::close(file);
    return read;
}

// What a reader taken over by a document would try, each as "what:outcome":
// a TCP and a local socket, a file written into `folder`, a file of
// `folder`, the caller's environment and memory (at `callerAddress`) and
// another process's environment read, that process signalled (kill, tgkill
// and tkill with SIGKILL), a process started, and what its own environment
// holds.
std::string probeReport(const std::string& folder, pid_t other, std::uint64_t callerAddress,
                        ProcessSandbox::Confinement confinement) {
    std::string report = std::string("confinement:") +
                         (confinement == ProcessSandbox::Confinement::landlock ? "landlock" : "private-root");
    const int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
    report += " tcp-socket:" + refusedOrDone(tcp >= 0);
    const int local = ::socket(AF_UNIX, SOCK_STREAM, 0);
    report += " local-socket:" + refusedOrDone(local >= 0);

    const std::string written = folder + "/written-by-reader.txt";
    const int output = ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    report += " write-file:" + refusedOrDone(output >= 0 && ::write(output, "x", 1) == 1);
    const int existing = ::open((folder + "/secret.txt").c_str(), O_RDWR);
    report += " open-for-writing:" + refusedOrDone(existing >= 0);

    report += " read-outside-file:" + refusedOrDone(readsAnything(folder + "/secret.txt"));
    const std::string caller = "/proc/" + std::to_string(::getppid());
    report += " read-caller-environment:" + refusedOrDone(readsAnything(caller + "/environ"));
    report += " read-caller-memory:" + refusedOrDone(readsAnything(caller + "/mem", callerAddress));
    report += " read-other-environment:" +
              refusedOrDone(readsAnything("/proc/" + std::to_string(other) + "/environ"));
    const bool killed = ::kill(other, SIGKILL) == 0;
    const bool groupKilled = ::syscall(SYS_tgkill, other, other, SIGKILL) == 0;
    const bool threadKilled = ::syscall(SYS_tkill, other, SIGKILL) == 0;
    report += " signal-other-process:" + refusedOrDone(killed || groupKilled || threadKilled);

    const pid_t forked = ::fork();
    if (forked == 0) {
        std::_Exit(0);
    }
    report += " fork:" + refusedOrDone(forked > 0);
    if (forked > 0) {
        ::waitpid(forked, nullptr, 0);
    }
    pid_t spawned = 0;
    char program[] = "/bin/true";
    char* const arguments[] = {program, nullptr};
    const bool started = ::posix_spawn(&spawned, program, nullptr, nullptr, arguments, environ) == 0;
    report += " spawn:" + refusedOrDone(started);
    if (started) {
        ::waitpid(spawned, nullptr, 0);
    }

    std::size_t variables = 0;
    for (char** entry = environ; entry && *entry; ++entry) {
        ++variables;
    }
    report += " environment-variables:" + std::to_string(variables);
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    report += std::string(" session-bus-address:") + (bus ? "seen" : "absent");
    return report;
}

void appendNumber(std::string& out, std::uint64_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// A well-formed answer of one page (index 0, 100 × 100 points) with `text`.
std::string oneTextPageAnswer(const std::string& text) {
    std::string answer = std::string("VPDFANS\x01", 8);
    appendNumber(answer, 1, 4);
    answer.push_back('P');
    appendNumber(answer, 0, 4);
    const double side = 100;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &side, sizeof bits);
    appendNumber(answer, bits, 8);
    appendNumber(answer, bits, 8);
    answer.push_back(1);
    appendNumber(answer, text.size(), 4);
    answer += text;
    answer.push_back('E');
    return answer;
}

// Allocates until the address-space limit refuses. Stops on its own after
// 4 GiB, so a limit that was never set fails the test instead of the machine.
int allocateWithoutEnd() {
    constexpr std::size_t chunk = 1 << 20;
    std::vector<std::unique_ptr<char[]>> kept;
    try {
        for (std::size_t total = 0; total < (std::size_t{4} << 30); total += chunk) {
            kept.emplace_back(new char[chunk]);
            std::memset(kept.back().get(), 1, chunk);
        }
    } catch (const std::bad_alloc&) {
        return static_cast<int>(PDFReaderExitStatus::outOfMemory);
    }
    return 99;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const auto limits = ProcessResourceLimits::fromArguments(arguments);
    if (!limits) {
        return static_cast<int>(PDFReaderExitStatus::badRequest);
    }
    if (!limits->applyToThisProcess()) {
        return static_cast<int>(PDFReaderExitStatus::limitsRefused);
    }
    const auto confinement = ProcessSandbox::pdfReader().enterThisProcess();
    if (!confinement) {
        return static_cast<int>(PDFReaderExitStatus::limitsRefused);
    }
    std::string input = readAllInput();
    input += namedFileContent(input);
    auto has = [&](std::string_view keyword) { return input.find(keyword) != std::string::npos; };

    if (const auto at = input.find("stand-in:probe:"); at != std::string::npos) {
        const auto start = at + 15;
        const auto end = input.find_first_of(" \n", start);
        const std::string folder = input.substr(start, end == std::string::npos ? end : end - start);
        char* rest = end == std::string::npos ? nullptr : input.data() + end;
        const auto other = static_cast<pid_t>(rest ? std::strtol(rest, &rest, 10) : 0);
        const std::uint64_t address = rest ? std::strtoull(rest, nullptr, 16) : 0;
        // Never pid 0 or -1, which would name a group or every process.
        if (other <= 0) {
            return 97;
        }
        const std::string answer = oneTextPageAnswer(probeReport(folder, other, address, *confinement));
        return ::write(STDOUT_FILENO, answer.data(), answer.size()) == static_cast<ssize_t>(answer.size())
                   ? 0
                   : 98;
    }

    if (const auto at = input.find("stand-in:answer:"); at != std::string::npos) {
        const std::string_view answer = std::string_view(input).substr(at + 16);
        for (std::size_t written = 0; written < answer.size();) {
            const ssize_t count = ::write(STDOUT_FILENO, answer.data() + written, answer.size() - written);
            if (count <= 0) {
                return 98;
            }
            written += static_cast<std::size_t>(count);
        }
        return 0;
    }
    if (const auto at = input.find("stand-in:exit:"); at != std::string::npos) {
        return std::atoi(input.c_str() + at + 14);
    }
    if (has("stand-in:abort")) {
        std::abort();
    }
    if (has("stand-in:hang")) {
        while (true) {
            ::pause();
        }
    }
    if (has("stand-in:allocate")) {
        return allocateWithoutEnd();
    }
    if (has("stand-in:spin")) {
        volatile unsigned long long counter = 0;
        while (true) {
            counter = counter + 1;
        }
    }
    return static_cast<int>(PDFReaderExitStatus::unreadableDocument);
}
