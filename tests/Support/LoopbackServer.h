#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace vellicor::test {

// One request as the loopback server saw it.
struct RecordedRequest {
    std::string method;
    std::string path;   // without the query
    std::string target; // path and query as sent
    std::multimap<std::string, std::string> query;
    std::multimap<std::string, std::string, httplib::detail::ci> headers;
    std::string body;
};

// An HTTP server on 127.0.0.1 at a free port, serving on its own thread until
// destroyed. Register handlers through `server()` before calling `start()`.
// Every request is recorded. Tests speak to it instead of the internet.
class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return *m_server; }

    // Binds a free port and starts serving; returns once the server accepts.
    void start();
    void stop();

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    std::string baseURL() const;

    std::vector<RecordedRequest> requests() const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::jthread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<RecordedRequest> m_requests; // guarded by m_mutex
};

} // namespace vellicor::test
