#pragma once

#include "Support/TemporaryDirectory.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace vellicor::test {

// A CUPS scheduler of the test's own: cupsd with its configuration, spool,
// state and cache in a temporary folder, listening on 127.0.0.1 at a free
// port, with one queue that prints to a file there. Tools reach it with
// CUPS_SERVER=serverAddress(); nothing touches the system's CUPS. Stopped
// and removed with the object.
class PrivateCupsServer {
public:
    PrivateCupsServer();
    ~PrivateCupsServer();
    PrivateCupsServer(const PrivateCupsServer&) = delete;
    PrivateCupsServer& operator=(const PrivateCupsServer&) = delete;

    // Empty when the scheduler is running; else why it could not start
    // (tests skip with this text).
    const std::string& failure() const { return m_failure; }

    // "127.0.0.1:<port>".
    std::string serverAddress() const;

    // Adds a queue that writes each job's document to `outputFile` (which must
    // not exist yet). Returns an empty text, or why it could not.
    std::string addFileQueue(const std::string& name, const std::filesystem::path& outputFile) const;

    // Blocks until `file` in `folder` has been written and closed (watched
    // with inotify, which must have been set up by `watch` before the job was
    // sent), at most `limit`; true when it was.
    class FileWatch {
    public:
        explicit FileWatch(const std::filesystem::path& folder);
        ~FileWatch();
        FileWatch(const FileWatch&) = delete;
        FileWatch& operator=(const FileWatch&) = delete;
        bool waitForClose(const std::string& fileName, std::chrono::milliseconds limit);

    private:
        int m_fd = -1;
    };

    const std::filesystem::path& root() const { return m_root.path(); }

private:
    void stop();

    TemporaryDirectory m_root;
    int m_port = 0;
    std::optional<int> m_pid;
    std::string m_failure;
};

} // namespace vellicor::test
