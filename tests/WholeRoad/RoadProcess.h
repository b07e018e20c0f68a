#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace vellicor::road {

// A program the whole-road test starts: its arguments, its environment (the
// test's own with `changes` applied; an empty value removes a variable), and
// its standard output read line by line on a thread of its own, so the test
// can wait for what the program says. Standard error goes where the test's
// goes. Ended with SIGKILL if still running when destroyed.
class RoadProcess {
public:
    RoadProcess(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& changes);
    ~RoadProcess();
    RoadProcess(const RoadProcess&) = delete;
    RoadProcess& operator=(const RoadProcess&) = delete;

    // The first line said since the last one taken that starts with
    // `prefix`; nothing when the program ended without it or `limit` passed.
    std::optional<std::string> waitForLine(const std::string& prefix,
                                           std::chrono::seconds limit = std::chrono::seconds(120));
    // Every line said so far.
    std::vector<std::string> lines() const;
    // Ends the program with SIGKILL and collects it.
    void kill();
    // Asks the program to end (SIGTERM) and collects it.
    void terminate();
    // The exit status (128 + signal when ended by one); nothing when the
    // program is still running after `limit` (it is then killed).
    std::optional<int> waitForExit(std::chrono::seconds limit = std::chrono::seconds(120));

private:
    void readLines(int descriptor);
    // Sends `number` to a program still running and collects it.
    void end(int number);
    // Waits for the program's end and keeps its status.
    void reap();

    pid_t m_pid = -1;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines; // guarded by m_mutex
    std::size_t m_taken = 0;          // guarded by m_mutex; lines before this were searched
    bool m_ended = false;             // guarded by m_mutex; standard output closed
    std::optional<int> m_status;
    std::thread m_reader;
};

} // namespace vellicor::road
