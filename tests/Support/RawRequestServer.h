#pragma once

#include <string>
#include <thread>

namespace vellicor::test {

// A plain HTTP server on 127.0.0.1 that answers exactly one request with a
// fixed reply and keeps the request's bytes as they arrived. For what a
// parsing server hides (a header field sent with an empty value).
class RawRequestServer {
public:
    explicit RawRequestServer(std::string reply);
    ~RawRequestServer();
    RawRequestServer(const RawRequestServer&) = delete;
    RawRequestServer& operator=(const RawRequestServer&) = delete;

    std::string baseURL() const;
    // The request head and body; waits until the request has been answered.
    std::string request();

private:
    int m_listener = -1;
    int m_port = 0;
    std::string m_reply;
    std::string m_request; // written by m_thread before it ends
    std::jthread m_thread;
};

} // namespace vellicor::test
