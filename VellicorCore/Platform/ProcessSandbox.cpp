#include "Platform/ProcessSandbox.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vellicor {
namespace {

// ---- Landlock, spoken directly: Debian's C library has no wrappers, and the
// kernel headers of the build machine may know fewer rights than the kernel
// the program runs on. The values are the kernel's ABI.

constexpr std::uint32_t landlockRulesetVersion = 1U << 0;
constexpr int landlockRulePathBeneath = 1;

constexpr std::uint64_t fsExecute = 1ULL << 0;
constexpr std::uint64_t fsReadFile = 1ULL << 2;
constexpr std::uint64_t fsReadDir = 1ULL << 3;
// Every file-system right of ABI 1 (bits 0-12), then REFER (2), TRUNCATE (3)
// and IOCTL_DEV (5).
constexpr std::uint64_t fsRightsOfABI1 = (1ULL << 13) - 1;
constexpr std::uint64_t fsRefer = 1ULL << 13;
constexpr std::uint64_t fsTruncate = 1ULL << 14;
constexpr std::uint64_t fsIoctlDev = 1ULL << 15;
// ABI 4: binding and connecting TCP ports.
constexpr std::uint64_t netRights = (1ULL << 0) | (1ULL << 1);
// ABI 6: abstract UNIX sockets and signals outside the domain.
constexpr std::uint64_t scopes = (1ULL << 0) | (1ULL << 1);

struct LandlockRulesetAttributes {
    std::uint64_t handledAccessFS = 0;
    std::uint64_t handledAccessNet = 0;
    std::uint64_t scoped = 0;
};

struct __attribute__((packed)) LandlockPathBeneath {
    std::uint64_t allowedAccess = 0;
    std::int32_t parentFD = -1;
};

// The same numbers on every architecture.
#ifndef SYS_landlock_create_ruleset
#define SYS_landlock_create_ruleset 444
#define SYS_landlock_add_rule 445
#define SYS_landlock_restrict_self 446
#endif

long landlockABI() {
    return ::syscall(SYS_landlock_create_ruleset, nullptr, 0, landlockRulesetVersion);
}

class OwnedDescriptor {
public:
    explicit OwnedDescriptor(int fd)
        : m_fd(fd) {}
    ~OwnedDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

enum class LandlockOutcome { applied, unavailable, failed };

// Restricts the process to reading below the given folders. A folder that
// does not exist is left out.
LandlockOutcome restrictFileSystem(const ProcessSandbox& sandbox) {
    const long abi = landlockABI();
    if (abi < 1) {
        // Not built into this kernel, or switched off at boot.
        return errno == ENOSYS || errno == EOPNOTSUPP ? LandlockOutcome::unavailable
                                                      : LandlockOutcome::failed;
    }
    LandlockRulesetAttributes attributes;
    attributes.handledAccessFS = fsRightsOfABI1;
    std::size_t attributesSize = sizeof(std::uint64_t);
    if (abi >= 2) {
        attributes.handledAccessFS |= fsRefer;
    }
    if (abi >= 3) {
        attributes.handledAccessFS |= fsTruncate;
    }
    if (abi >= 4) {
        attributes.handledAccessNet = netRights;
        attributesSize = 2 * sizeof(std::uint64_t);
    }
    if (abi >= 5) {
        attributes.handledAccessFS |= fsIoctlDev;
    }
    if (abi >= 6) {
        attributes.scoped = scopes;
        attributesSize = 3 * sizeof(std::uint64_t);
    }
    const OwnedDescriptor ruleset(
        static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, attributesSize, 0U)));
    if (ruleset.get() < 0) {
        return LandlockOutcome::failed;
    }
    const auto allow = [&](const std::filesystem::path& place, std::uint64_t rights) {
        const OwnedDescriptor opened(::open(place.c_str(), O_PATH | O_CLOEXEC));
        if (opened.get() < 0) {
            return errno == ENOENT || errno == ENOTDIR || errno == EACCES;
        }
        struct stat status {};
        if (::fstat(opened.get(), &status) != 0) {
            return false;
        }
        if (!S_ISDIR(status.st_mode)) {
            rights &= ~fsReadDir; // a single file: only the rights a file has
        }
        LandlockPathBeneath rule{rights, opened.get()};
        return ::syscall(SYS_landlock_add_rule, ruleset.get(), landlockRulePathBeneath, &rule, 0U) == 0;
    };
    for (const auto& folder : sandbox.readableFolders) {
        if (!allow(folder, fsReadFile | fsReadDir)) {
            return LandlockOutcome::failed;
        }
    }
    for (const auto& folder : sandbox.loadableFolders) {
        if (!allow(folder, fsReadFile | fsReadDir | fsExecute)) {
            return LandlockOutcome::failed;
        }
    }
    if (::syscall(SYS_landlock_restrict_self, ruleset.get(), 0U) != 0) {
        return LandlockOutcome::failed;
    }
    return LandlockOutcome::applied;
}

// ---- a private root, where the kernel has no Landlock

bool writeWholeFile(const char* path, std::string_view text) {
    const OwnedDescriptor file(::open(path, O_WRONLY | O_CLOEXEC));
    return file.get() >= 0 &&
           ::write(file.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// The flags a bind mount keeps when it is made read-only: inside a user
// namespace the kernel refuses a remount that drops any of them.
unsigned long keptMountFlags(const std::filesystem::path& mountPoint) {
    struct statvfs status {};
    if (::statvfs(mountPoint.c_str(), &status) != 0) {
        return 0;
    }
    unsigned long flags = 0;
    if ((status.f_flag & ST_NOEXEC) != 0) {
        flags |= MS_NOEXEC;
    }
    if ((status.f_flag & ST_NOATIME) != 0) {
        flags |= MS_NOATIME;
    } else if ((status.f_flag & ST_RELATIME) == 0) {
        flags |= MS_STRICTATIME;
    }
    if ((status.f_flag & ST_NODIRATIME) != 0) {
        flags |= MS_NODIRATIME;
    }
    return flags;
}

// Binds `place` of the present root, read-only, at the same place below
// `newRoot`; a symbolic link is followed, as Landlock follows it. A place
// that does not exist is left out.
bool placeBelow(const std::filesystem::path& newRoot, const std::filesystem::path& place) {
    struct stat status {};
    if (!place.is_absolute() || ::stat(place.c_str(), &status) != 0) {
        return true;
    }
    const std::filesystem::path target = newRoot / place.relative_path();
    std::error_code error;
    std::filesystem::create_directories(S_ISDIR(status.st_mode) ? target : target.parent_path(), error);
    if (error) {
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        const OwnedDescriptor file(::open(target.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0444));
        if (file.get() < 0) {
            return false;
        }
    }
    return ::mount(place.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
           ::mount(nullptr, target.c_str(), nullptr,
                   MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV | keptMountFlags(target),
                   nullptr) == 0;
}

// Without Landlock, the same reach by other means: in a user and mount
// namespace of its own the process gets a new, read-only root holding only
// the sandbox's folders, so no file of the user, no /proc of another process
// (its environment, its memory) and no socket file exists for it. What is
// already open (the document, standard input and output) stays usable.
// Needs a single thread, and user namespaces the kernel lets this user make.
bool enterPrivateRoot(const ProcessSandbox& sandbox) {
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        return false;
    }
    // The same user and group inside, so the files keep their owners.
    if (!writeWholeFile("/proc/self/setgroups", "deny") ||
        !writeWholeFile("/proc/self/uid_map", std::to_string(user) + " " + std::to_string(user) + " 1") ||
        !writeWholeFile("/proc/self/gid_map", std::to_string(group) + " " + std::to_string(group) + " 1")) {
        return false;
    }
    // Nothing done here reaches the mounts of other processes.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return false;
    }
    // The new root is built on /tmp, which is replaced in this namespace
    // only; its folders must be passable whatever mask the caller left.
    ::umask(022);
    const std::filesystem::path newRoot = "/tmp";
    if (::mount("vellicor-sandbox", newRoot.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                "mode=0755,size=256k,nr_inodes=1024") != 0) {
        return false;
    }
    // Folders before what lies below them.
    std::vector<std::filesystem::path> places = sandbox.readableFolders;
    places.insert(places.end(), sandbox.loadableFolders.begin(), sandbox.loadableFolders.end());
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    for (const auto& place : places) {
        if (!placeBelow(newRoot, place)) {
            return false;
        }
    }
    // The old root goes for good: put on top of the new one, then detached.
    if (::chdir(newRoot.c_str()) != 0 || ::syscall(SYS_pivot_root, ".", ".") != 0 ||
        ::umount2(".", MNT_DETACH) != 0 || ::chdir("/") != 0) {
        return false;
    }
    return ::mount(nullptr, "/", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC,
                   nullptr) == 0;
}

// No capability is left: not those of the user namespace above, not those
// of a reader started as root.
bool dropCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> none{};
    return ::syscall(SYS_capset, &header, none.data()) == 0;
}

// ---- seccomp

struct FilterDeleter {
    void operator()(void* filter) const { seccomp_release(filter); }
};

// Calls allowed as they are. Names this architecture does not have are
// passed over.
constexpr std::array allowedCalls = {
    // memory
    "brk", "mmap", "munmap", "mprotect", "mremap", "madvise",
    // reading what is open, and looking at files
    "read", "pread64", "readv", "preadv", "lseek", "close", "fstat", "newfstatat", "stat", "lstat", "statx",
    "fstatfs", "statfs", "getdents64", "getdents", "readlink", "readlinkat", "access", "faccessat",
    "faccessat2", "fcntl", "getcwd",
    // threads and their synchronisation
    "futex", "set_robust_list", "get_robust_list", "set_tid_address", "rseq", "sched_yield",
    "sched_getaffinity", "membarrier",
    // time
    "clock_gettime", "clock_getres", "clock_nanosleep", "nanosleep", "gettimeofday", "time",
    // handling signals and waiting for one (sending them: below)
    "rt_sigaction", "rt_sigprocmask", "rt_sigreturn", "sigaltstack", "pause", "restart_syscall",
    // facts about itself and the machine
    "getpid", "getppid", "gettid", "getuid", "geteuid", "getgid", "getegid", "getrusage", "sysinfo", "uname",
    "getrandom",
    // ending
    "exit", "exit_group"};

bool allow(scmp_filter_ctx filter, const char* name, std::initializer_list<scmp_arg_cmp> conditions = {}) {
    const int call = seccomp_syscall_resolve_name(name);
    if (call == __NR_SCMP_ERROR) {
        return true; // not a call of this architecture
    }
    return seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, call, static_cast<unsigned>(conditions.size()),
                                  conditions.begin()) == 0;
}

bool answer(scmp_filter_ctx filter, const char* name, int error) {
    const int call = seccomp_syscall_resolve_name(name);
    if (call == __NR_SCMP_ERROR) {
        return true;
    }
    return seccomp_rule_add(filter, SCMP_ACT_ERRNO(static_cast<std::uint32_t>(error)), call, 0) == 0;
}

bool installSystemCallFilter(pid_t self) {
    const std::unique_ptr<void, FilterDeleter> filter(seccomp_init(SCMP_ACT_ERRNO(EPERM)));
    if (!filter) {
        return false;
    }
    scmp_filter_ctx context = filter.get();
    bool added = true;
    for (const char* name : allowedCalls) {
        added = allow(context, name) && added;
    }
    // Files only for reading: no write access, no creation, no truncation.
    const auto readOnly = [](unsigned argument) {
        return scmp_arg_cmp{argument, SCMP_CMP_MASKED_EQ,
                            static_cast<scmp_datum_t>(O_ACCMODE | O_CREAT | O_TRUNC), 0};
    };
    const auto equals = [](unsigned argument, scmp_datum_t value) {
        return scmp_arg_cmp{argument, SCMP_CMP_EQ, value, 0};
    };
    added = allow(context, "openat", {readOnly(2)}) && added;
    added = allow(context, "open", {readOnly(1)}) && added;
    // The answer and diagnostics only.
    for (const char* name : {"write", "writev"}) {
        added = allow(context, name, {equals(0, STDOUT_FILENO)}) && added;
        added = allow(context, name, {equals(0, STDERR_FILENO)}) && added;
    }
    // Signals only to itself (abort, a thread of its own): Landlock before
    // ABI 6 does not keep signals in, and without it nothing else would.
    // tgkill names the process, tkill a thread (here only the first).
    added = allow(context, "tgkill", {equals(0, static_cast<scmp_datum_t>(self))}) && added;
    added = allow(context, "tkill", {equals(0, static_cast<scmp_datum_t>(self))}) && added;
    // Threads, never processes.
    added =
        allow(context, "clone", {scmp_arg_cmp{0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD}}) && added;
    // Reading its own limits, never changing them.
    added = allow(context, "prlimit64", {equals(2, 0)}) && added;
    added = allow(context, "getrlimit") && added;
    // clone3 passes its flags in memory a filter cannot read; the C library
    // starts threads with clone when it is "not implemented". The same for
    // openat2, whose flags are in memory too.
    added = answer(context, "clone3", ENOSYS) && added;
    added = answer(context, "openat2", ENOSYS) && added;
    return added && seccomp_load(context) == 0;
}

} // namespace

ProcessSandbox ProcessSandbox::pdfReader() {
    ProcessSandbox sandbox;
    sandbox.readableFolders = {"/usr/share/fonts",      "/usr/local/share/fonts", "/etc/fonts",
                               "/usr/share/fontconfig", "/var/cache/fontconfig",  "/usr/share/poppler",
                               "/etc/ld.so.cache"};
    // Character-set converters and the like, loaded only when a library asks
    // for them late.
    sandbox.loadableFolders = {"/usr/lib", "/lib", "/usr/lib64", "/lib64"};
    return sandbox;
}

std::optional<ProcessSandbox::Confinement> ProcessSandbox::enterThisProcess() const {
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        return std::nullopt;
    }
    const auto landlock = restrictFileSystem(*this);
    if (landlock == LandlockOutcome::failed) {
        return std::nullopt;
    }
    // Seccomp alone would leave every file of the user readable, and with
    // them other processes' environment and memory under /proc.
    if (landlock == LandlockOutcome::unavailable && !enterPrivateRoot(*this)) {
        return std::nullopt;
    }
    if (!dropCapabilities() || !installSystemCallFilter(::getpid())) {
        return std::nullopt;
    }
    return landlock == LandlockOutcome::applied ? Confinement::landlock : Confinement::privateRoot;
}

} // namespace vellicor
