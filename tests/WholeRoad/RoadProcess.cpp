/*
 * Starts a child program with its standard output on a pipe and lets a reader thread split that
 * output into lines. The reader appends to `m_lines` and sets `m_ended` under `m_mutex`, then
 * wakes whoever waits in `waitForLine` or `waitForExit`. The process status is touched without the
 * lock, so ending and collecting the program belong to one calling thread. Collecting happens
 * once: after `reap` has filled `m_status`, the process id is not used again.
 */
#include "RoadProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vellicor::road {

namespace {

// Inherited entries named in `changes` are dropped before the new values go in, so a name never
// appears twice. With {"DISPLAY", ":5"} the old DISPLAY goes and "DISPLAY=:5" is added; with an
// empty value it just goes.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto name = text.substr(0, text.find('='));
        if (!changes.contains(name)) {
            result.push_back(text);
        }
    }
    for (const auto& [name, value] : changes) {
        if (!value.empty()) {
            result.push_back(name + "=" + value);
        }
    }
    return result;
}

// The pointers lead into `texts`, which must stay alive and unchanged while they are used. The
// closing null marks the end of the array for `posix_spawn`.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

// Starts the program with its standard output on a new pipe; returns the
// process and the pipe's reading end.
std::pair<pid_t, int> spawnWithOutput(std::vector<std::string> arguments,
                                      std::vector<std::string> environment) {
    int output[2];
    // Close-on-exec keeps both pipe ends out of the started program; the copy that `dup2` makes on
    // standard output does not carry the flag and stays open.
    if (pipe2(output, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    auto argv = pointers(arguments);
    auto envp = pointers(environment);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // With this copy of the writing end left open, the reader would never see the end of the
    // output.
    close(output[1]);
    if (failed != 0) {
        close(output[0]);
        throw std::runtime_error("cannot start " + arguments.front() + ": " + std::strerror(failed));
    }
    return {pid, output[0]};
}

} // namespace

RoadProcess::RoadProcess(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& changes) {
    const auto [pid, output] = spawnWithOutput(arguments, environmentWith(changes));
    m_pid = pid;
    m_reader = std::thread([this, output = output] { readLines(output); });
}

RoadProcess::~RoadProcess() {
    kill();
    if (m_reader.joinable()) {
        m_reader.join();
    }
}

void RoadProcess::readLines(int descriptor) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        // A line may arrive in pieces over several reads, so the unfinished rest stays in
        // `pending`.
        pending.append(buffer, static_cast<std::size_t>(count));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            {
                const std::lock_guard lock(m_mutex);
                m_lines.push_back(pending.substr(0, end));
            }
            m_changed.notify_all();
            pending.erase(0, end + 1);
        }
    }
    close(descriptor);
    {
        const std::lock_guard lock(m_mutex);
        if (!pending.empty()) {
            m_lines.push_back(pending);
        }
        m_ended = true;
    }
    m_changed.notify_all();
}

std::optional<std::string> RoadProcess::waitForLine(const std::string& prefix, std::chrono::seconds limit) {
    std::unique_lock lock(m_mutex);
    std::optional<std::string> found;
    m_changed.wait_for(lock, limit, [&] {
        // Lines passed over are not searched again, so callers must ask for lines in the order
        // they are said. An empty prefix takes the next line, whatever it is.
        for (; m_taken < m_lines.size(); ++m_taken) {
            if (m_lines[m_taken].rfind(prefix, 0) == 0) {
                found = m_lines[m_taken++];
                return true;
            }
        }
        return m_ended;
    });
    return found;
}

std::vector<std::string> RoadProcess::lines() const {
    const std::lock_guard lock(m_mutex);
    return m_lines;
}

void RoadProcess::kill() {
    end(SIGKILL);
}

void RoadProcess::terminate() {
    end(SIGTERM);
}

void RoadProcess::end(int number) {
    // A collected process id may be given to another process, which a late signal would hit.
    if (!m_status) {
        ::kill(m_pid, number);
        reap();
    }
}

void RoadProcess::reap() {
    int raw = 0;
    while (waitpid(m_pid, &raw, 0) < 0 && errno == EINTR) {
    }
    // A program ended by SIGKILL (9) gives 137.
    m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

std::optional<int> RoadProcess::waitForExit(std::chrono::seconds limit) {
    if (m_status) {
        return m_status;
    }
    {
        // The program's output closes when it ends (or hands it on).
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, limit, [&] { return m_ended; })) {
            lock.unlock();
            kill();
            return std::nullopt;
        }
    }
    reap();
    return m_status;
}

} // namespace vellicor::road
