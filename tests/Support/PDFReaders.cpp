/*
 * Fills in the settings for running one of four PDF reader programs, whose paths are fixed when
 * the tests are compiled, and probes whether the kernel lets this user mount inside a namespace of
 * its own. The builders start no process; what they leave unset keeps the default of
 * PDFReaderProcess. The probe does its work in a forked child and reports through the exit status.
 */
#include "Support/PDFReaders.h"

#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vellicor::test {

PDFReaderProcess builtPDFReader() {
    PDFReaderProcess reader;
    reader.executable = VELLICOR_PDF_READER_PATH;
    return reader;
}

PDFReaderProcess pdfReaderStandIn(std::chrono::milliseconds timeout, ProcessResourceLimits limits) {
    PDFReaderProcess reader;
    reader.executable = VELLICOR_PDF_READER_STAND_IN_PATH;
    reader.limits = limits;
    reader.timeout = timeout;
    return reader;
}

PDFReaderProcess builtPDFReaderWithoutLandlock() {
    PDFReaderProcess reader;
    reader.executable = VELLICOR_PDF_READER_WITHOUT_LANDLOCK_PATH;
    return reader;
}

PDFReaderProcess pdfReaderStandInWithoutLandlock() {
    PDFReaderProcess reader;
    reader.executable = VELLICOR_PDF_READER_STAND_IN_WITHOUT_LANDLOCK_PATH;
    reader.limits = {};
    return reader;
}

bool userNamespacesAvailable() {
    // Tried in a child of its own: the namespaces must not change this
    // process. Between fork and _exit only plain system calls, as this
    // process may have threads.
    const uid_t user = ::geteuid();
    // Built before the fork, as allocating in the child could hang on a lock another thread held.
    // User 1000 gives "1000 1000 1": id 1000 inside is id 1000 outside, for a range of one.
    const std::string map = std::to_string(user) + " " + std::to_string(user) + " 1";
    const pid_t child = ::fork();
    if (child == 0) {
        bool entered = ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0;
        const int file = entered ? ::open("/proc/self/uid_map", O_WRONLY) : -1;
        entered = file >= 0 && ::write(file, map.data(), map.size()) == static_cast<ssize_t>(map.size());
        // Private first, so that the tmpfs mount can't propagate out of the namespace.
        entered = entered && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                  ::mount("probe", "/tmp", "tmpfs", 0, "size=4k") == 0;
        ::_exit(entered ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

} // namespace vellicor::test
