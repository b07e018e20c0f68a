#include "Platform/ProcessMemoryPrivacy.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vellicor {
namespace {

// Both processes of the test run as one ordinary user: as root, the
// capability to trace would let any reader in. Changing the user makes a
// process private; it is made readable again, as a program started by that
// user is.
void becomeOrdinaryUser() {
    if (::geteuid() == 0) {
        const uid_t nobody = 65534;
        if (::syscall(SYS_setresuid, nobody, nobody, nobody) != 0 || ::prctl(PR_SET_DUMPABLE, 1) != 0) {
            ::_exit(3);
        }
    }
}

// Whether another process of the same user reads the environment of a
// process that did, or did not, keep its memory private; and whether that
// process still reads its own /proc files.
struct PrivacyProbe {
    bool othersRead = false;
    bool ownRead = false;
};

PrivacyProbe probePrivacy(bool keepPrivate) {
    std::array<int, 2> ready{-1, -1};
    std::array<int, 2> release{-1, -1};
    if (::pipe(ready.data()) != 0 || ::pipe(release.data()) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    // Between fork and _exit only plain system calls: the test binary may
    // have threads.
    const pid_t target = ::fork();
    if (target == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        becomeOrdinaryUser();
        if (keepPrivate && !keepProcessMemoryPrivate()) {
            ::_exit(4);
        }
        // What the program and its libraries read of themselves: the
        // executable's path, the status lines, the memory map. (Its files
        // of mode 0400, environ and mem among them, now belong to root.)
        char link[4096];
        char byte = 0;
        bool ownRead = ::prctl(PR_GET_DUMPABLE) == (keepPrivate ? 0 : 1) &&
                       ::readlink("/proc/self/exe", link, sizeof link) > 0;
        for (const char* own : {"/proc/self/status", "/proc/self/maps", "/proc/self/stat"}) {
            const int file = ::open(own, O_RDONLY);
            ownRead = ownRead && file >= 0 && ::read(file, &byte, 1) == 1;
        }
        const char answer = ownRead ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        (void)!::read(release[0], &byte, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    PrivacyProbe probe;
    char answer = 0;
    probe.ownRead = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    const std::string environment = "/proc/" + std::to_string(target) + "/environ";
    const pid_t reader = ::fork();
    if (reader == 0) {
        becomeOrdinaryUser();
        const int file = ::open(environment.c_str(), O_RDONLY);
        char byte = 0;
        ::_exit(file >= 0 && ::read(file, &byte, 1) == 1 ? 0 : 1);
    }
    int status = 0;
    probe.othersRead =
        ::waitpid(reader, &status, 0) == reader && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    ::close(release[1]);
    ::close(ready[0]);
    ::waitpid(target, &status, 0);
    return probe;
}

TEST(ProcessMemoryPrivacyTest, NoOtherProcessOfTheUserReadsAPrivateProcessWhichStillReadsItself) {
    const PrivacyProbe open = probePrivacy(false);
    EXPECT_TRUE(open.othersRead) << "the probe reads nothing even where it may";
    EXPECT_TRUE(open.ownRead);
    const PrivacyProbe kept = probePrivacy(true);
    EXPECT_FALSE(kept.othersRead);
    EXPECT_TRUE(kept.ownRead);
}

} // namespace
} // namespace vellicor
