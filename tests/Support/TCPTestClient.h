#pragma once

#include <string>
#include <string_view>

namespace vellicor::test {

// A plain blocking TCP connection to 127.0.0.1 for tests of servers that
// speak raw sockets. A read waits at most 30 seconds, so a server that never
// answers fails the test instead of hanging it.
class TCPTestClient {
public:
    // Connects; fails the test (and leaves the client unconnected) when the
    // connection is refused.
    explicit TCPTestClient(int port);
    ~TCPTestClient();
    TCPTestClient(const TCPTestClient&) = delete;
    TCPTestClient& operator=(const TCPTestClient&) = delete;

    // Whether a connection to the port is accepted by the system at all.
    static bool canConnect(int port);

    // For a server that may or may not still listen: sends `request` when the
    // connection is accepted and returns everything answered; "" when refused.
    static std::string answerIfAccepted(int port, std::string_view request);

    bool isConnected() const { return m_descriptor >= 0; }
    // Sends everything it can; a peer that closed early is not an error.
    void send(std::string_view bytes);
    // Ends the stream towards the peer (it reads its end); reading goes on.
    void finishSending();
    // Everything the peer sends until it closes (or resets) the connection.
    std::string readAll();

private:
    int m_descriptor = -1;
};

} // namespace vellicor::test
