#include "Platform/ChildProcess.h"

#include "Platform/AppError.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vellicor {
namespace detail::child_process {

// A file descriptor closed when it goes out of scope.
class OwnedFD {
public:
    OwnedFD() = default;
    explicit OwnedFD(int fd)
        : m_fd(fd) {}
    OwnedFD(OwnedFD&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1)) {}
    OwnedFD& operator=(OwnedFD&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    OwnedFD(const OwnedFD&) = delete;
    OwnedFD& operator=(const OwnedFD&) = delete;
    ~OwnedFD() { reset(); }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    void reset() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd = -1;
};

struct Pipe {
    OwnedFD read;
    OwnedFD write;
};

std::string launchDescription(const std::filesystem::path& executable, int error) {
    const std::string path = executable.string();
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return "找不到程序 " + path + "。";
    case EACCES:
    case EPERM:
        return "没有权限运行 " + path + "。";
    case ENOEXEC:
        return path + " 不是可以运行的程序。";
    default:
        return "无法运行 " + path + "（系统错误 " + std::to_string(error) + "）。";
    }
}

Pipe makePipe(const std::filesystem::path& executable) {
    std::array<int, 2> fds{-1, -1};
    // Close-on-exec, so the child keeps only the ends it is given as 0, 1, 2;
    // the read ends never block this loop.
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        throw ChildProcess::LaunchError(launchDescription(executable, errno));
    }
    Pipe pipe{OwnedFD(fds[0]), OwnedFD(fds[1])};
    ::fcntl(pipe.read.get(), F_SETFL, ::fcntl(pipe.read.get(), F_GETFL) | O_NONBLOCK);
    return pipe;
}

// Both ends of the program's standard input. A socket rather than a pipe:
// `send` with MSG_NOSIGNAL reports a program that stopped reading as EPIPE,
// where writing to a pipe would raise SIGPIPE and end this whole process.
struct InputChannel {
    OwnedFD ours;
    OwnedFD programs;
};

InputChannel makeInputChannel(const std::filesystem::path& executable) {
    std::array<int, 2> fds{-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds.data()) != 0) {
        throw ChildProcess::LaunchError(launchDescription(executable, errno));
    }
    return {OwnedFD(fds[0]), OwnedFD(fds[1])};
}

// The program's environment with the overrides put in place of inherited
// values of the same names.
std::vector<std::string> childEnvironment(const std::vector<std::pair<std::string, std::string>>& overrides,
                                          bool inherit) {
    std::map<std::string, std::string> replaced(overrides.begin(), overrides.end());
    std::vector<std::string> result;
    for (char** entry = inherit ? environ : nullptr; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        const std::string name(text.substr(0, equals));
        if (replaced.contains(name)) {
            continue;
        }
        result.emplace_back(text);
    }
    for (const auto& [name, value] : replaced) {
        result.push_back(name + "=" + value);
    }
    return result;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

int openProcessFD(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// One output stream being collected.
struct Collector {
    OwnedFD fd;
    std::string* text = nullptr;
    std::size_t limit = 0;

    bool open() const { return static_cast<bool>(fd); }

    // Reads what is there now; closes the stream at its end or on an error.
    void drain() {
        std::array<char, 65536> buffer{};
        while (fd) {
            const ssize_t count = ::read(fd.get(), buffer.data(), buffer.size());
            if (count > 0) {
                const auto room = limit - std::min(limit, text->size());
                text->append(buffer.data(), std::min(room, static_cast<std::size_t>(count)));
                continue;
            }
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            }
            fd.reset();
        }
    }
};

// The bytes for the program's standard input, written as fast as it reads them.
struct Feeder {
    OwnedFD fd;
    std::string_view remaining;

    bool open() const { return static_cast<bool>(fd); }

    // Writes what the channel takes now; closes it after the last byte (the
    // program then reads the end of its input) or when the program no
    // longer reads (the rest is dropped).
    void feed() {
        constexpr std::size_t chunk = 65536;
        while (fd && !remaining.empty()) {
            const ssize_t sent = ::send(fd.get(), remaining.data(), std::min(remaining.size(), chunk),
                                        MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                remaining.remove_prefix(static_cast<std::size_t>(sent));
                continue;
            }
            if (sent < 0 && errno == EINTR) {
                continue;
            }
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            }
            fd.reset();
        }
        fd.reset();
    }
};

class RunningChild {
public:
    RunningChild(pid_t pid, OwnedFD processFD)
        : m_pid(pid)
        , m_processFD(std::move(processFD)) {}

    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

    // Never leaves a child behind, whatever ends the run.
    ~RunningChild() {
        if (!m_reaped) {
            signalGroup(SIGKILL);
            reap(true);
        }
    }

    int processFD() const { return m_processFD.get(); }
    bool reaped() const { return m_reaped; }
    int status() const { return m_status; }

    // Sends the signal to the whole group while the leader is not reaped,
    // so its process group id cannot have been taken by another.
    void signalGroup(int signal) const {
        if (!m_reaped) {
            ::kill(-m_pid, signal);
        }
    }

    // Reaps the child when it has ended (or waits for it when `block`).
    bool reap(bool block) {
        if (m_reaped) {
            return true;
        }
        int status = 0;
        pid_t result = 0;
        do {
            result = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
        } while (result < 0 && errno == EINTR);
        if (result == m_pid || (result < 0 && errno == ECHILD)) {
            m_reaped = true;
            m_status = status;
        }
        return m_reaped;
    }

    // SIGTERM to the group; SIGKILL when the child has not ended within the grace.
    void terminate(std::chrono::milliseconds grace) {
        signalGroup(SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + grace;
        while (!reap(false)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            waitForExit(std::min(left, std::chrono::milliseconds(50)));
        }
        if (!m_reaped) {
            signalGroup(SIGKILL);
            reap(true);
        }
    }

private:
    void waitForExit(std::chrono::milliseconds atMost) const {
        if (m_processFD) {
            pollfd entry{m_processFD.get(), POLLIN, 0};
            ::poll(&entry, 1, static_cast<int>(atMost.count()));
        } else {
            ::poll(nullptr, 0, static_cast<int>(std::min(atMost, std::chrono::milliseconds(10)).count()));
        }
    }

    pid_t m_pid;
    OwnedFD m_processFD;
    bool m_reaped = false;
    int m_status = 0;
};

} // namespace detail::child_process

ChildProcess::Result ChildProcess::run(const Options& options, std::stop_token stopToken) {
    using namespace detail::child_process;
    if (stopToken.stop_requested()) {
        throw CancellationError();
    }

    Pipe output = makePipe(options.executable);
    Pipe errors = makePipe(options.executable);
    Pipe wake = makePipe(options.executable); // written to when a stop is requested
    InputChannel input;
    if (!options.standardInput.empty()) {
        input = makeInputChannel(options.executable);
    }

    std::vector<std::string> argumentTexts;
    argumentTexts.push_back(options.executable.string());
    argumentTexts.insert(argumentTexts.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> environmentTexts =
        childEnvironment(options.environment, options.inheritEnvironment);
    std::vector<char*> argv = pointersTo(argumentTexts);
    std::vector<char*> envp = pointersTo(environmentTexts);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::unique_ptr<posix_spawn_file_actions_t, int (*)(posix_spawn_file_actions_t*)> actionsGuard(
        &actions, posix_spawn_file_actions_destroy);
    if (input.programs) {
        posix_spawn_file_actions_adddup2(&actions, input.programs.get(), STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, output.write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors.write.get(), STDERR_FILENO);
    // The passed descriptors go to 3, 4, … by way of numbers above all of
    // them, so none is overwritten before it was moved. dup2 clears
    // close-on-exec on the copy.
    int highest = STDERR_FILENO;
    for (const int fd : options.passedDescriptors) {
        highest = std::max(highest, fd);
    }
    const int parked = highest + 1;
    for (std::size_t i = 0; i < options.passedDescriptors.size(); ++i) {
        posix_spawn_file_actions_adddup2(&actions, options.passedDescriptors[i],
                                         parked + static_cast<int>(i));
    }
    for (std::size_t i = 0; i < options.passedDescriptors.size(); ++i) {
        posix_spawn_file_actions_adddup2(&actions, parked + static_cast<int>(i),
                                         STDERR_FILENO + 1 + static_cast<int>(i));
    }
    // Whatever else the program has open (databases, sockets) stays with it.
    posix_spawn_file_actions_addclosefrom_np(
        &actions, STDERR_FILENO + 1 + static_cast<int>(options.passedDescriptors.size()));

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    std::unique_ptr<posix_spawnattr_t, int (*)(posix_spawnattr_t*)> attributesGuard(&attributes,
                                                                                    posix_spawnattr_destroy);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t allSignals;
    sigfillset(&allSignals);
    sigdelset(&allSignals, SIGKILL);
    sigdelset(&allSignals, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    // Its own group, so a timeout also stops whatever the tool started.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int spawnError =
        ::posix_spawn(&pid, argumentTexts.front().c_str(), &actions, &attributes, argv.data(), envp.data());
    output.write.reset();
    errors.write.reset();
    input.programs.reset();
    if (spawnError != 0) {
        throw LaunchError(launchDescription(options.executable, spawnError));
    }
    RunningChild child(pid, OwnedFD(openProcessFD(pid)));

    Result result;
    Feeder feeder{std::move(input.ours), options.standardInput};
    Collector collectors[] = {{std::move(output.read), &result.standardOutput, options.maximumOutputBytes},
                              {std::move(errors.read), &result.standardError, options.maximumOutputBytes}};
    const int wakeFD = wake.write.get();
    std::stop_callback onStop(stopToken, [wakeFD] {
        const char byte = 1;
        while (::write(wakeFD, &byte, 1) < 0 && errno == EINTR) {
        }
    });

    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    bool stopped = false;
    while (!child.reaped()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            break;
        }
        std::vector<pollfd> entries;
        for (const auto& collector : collectors) {
            if (collector.open()) {
                entries.push_back({collector.fd.get(), POLLIN, 0});
            }
        }
        if (feeder.open()) {
            entries.push_back({feeder.fd.get(), POLLOUT, 0});
        }
        entries.push_back({wake.read.get(), POLLIN, 0});
        // Without a process descriptor the exit is noticed by looking now and then.
        auto wait = left;
        if (child.processFD() >= 0) {
            entries.push_back({child.processFD(), POLLIN, 0});
        } else {
            wait = std::min(wait, std::chrono::milliseconds(20));
        }
        const int ready = ::poll(entries.data(), entries.size(), static_cast<int>(wait.count()));
        if (ready < 0 && errno != EINTR) {
            result.timedOut = true;
            break;
        }
        if (stopToken.stop_requested()) {
            stopped = true;
            break;
        }
        if (feeder.open()) {
            feeder.feed();
        }
        for (auto& collector : collectors) {
            collector.drain();
        }
        child.reap(false);
    }
    feeder.fd.reset();

    if (stopped || result.timedOut) {
        child.terminate(options.terminationGrace);
    }
    // Everything the program wrote before it ended is in the pipes now; a
    // descendant that still holds them open is not waited for.
    for (auto& collector : collectors) {
        collector.drain();
    }
    if (stopped) {
        throw CancellationError();
    }
    const int status = child.status();
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.terminatingSignal = WTERMSIG(status);
    }
    return result;
}

} // namespace vellicor
