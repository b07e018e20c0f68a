// vellicor-pdf-reader-stand-in: takes the PDF reader's place in tests and
// misbehaves on purpose, so the tests show what the program makes of a
// reader that crashes, hangs, runs out of memory or processor time, or
// answers garbage. Like the real reader it applies the limits of its
// arguments first and then reads its whole request; a keyword in the
// request (the document's bytes, or the named file's name and content)
// decides what it does:
//
//   stand-in:abort            aborts
//   stand-in:hang             waits forever
//   stand-in:allocate         allocates and touches memory until an
//                             allocation fails, then ends as the real reader
//                             does (PDFReaderExitStatus::outOfMemory)
//   stand-in:spin             spends processor time forever
//   stand-in:exit:<n>         exits with status n
//   stand-in:answer:<bytes>   writes <bytes> (the rest of the request) and exits 0
//
// Built without the sanitizers: AddressSanitizer's shadow memory fills the
// address space before main, so the address-space limit could not be shown.
#include "Platform/PDFReaderExitStatus.h"
#include "Platform/ProcessResourceLimits.h"

#include <cerrno>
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

#include <unistd.h>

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

// The content of the file a request names (PDFReaderProtocol: after the
// magic, a source byte of 1, two counts, the picks, the image width and the
// text cap, then the path with its length); "" for a request of bytes.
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
    std::ifstream file(std::string(request.substr(pathAt)), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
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
    std::string input = readAllInput();
    input += namedFileContent(input);
    auto has = [&](std::string_view keyword) { return input.find(keyword) != std::string::npos; };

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
