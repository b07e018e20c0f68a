/*
 * Opens blocking TCP connections to loopback, sends raw bytes and collects what the peer answers.
 * A descriptor of -1 means unconnected throughout: sending and finishing then do nothing, and
 * reading returns an empty string. Problems a test should hear of are reported as non-fatal gtest
 * failures, so the calling code runs on after them.
 */
#include "Support/TCPTestClient.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace vellicor::test {

namespace {

// Returns a connected descriptor that the caller must close, or -1.
int connectToLoopback(int port) {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return -1;
    }
    // The limit holds for each single recv, not for a whole answer: a peer that sends something
    // every 20 seconds never reaches it.
    timeval limit{};
    limit.tv_sec = 30;
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return descriptor;
}

} // namespace

// A negative port makes an unconnected client without failing the test; answerIfAccepted starts
// from one.
TCPTestClient::TCPTestClient(int port)
    : m_descriptor(port < 0 ? -1 : connectToLoopback(port)) {
    if (port >= 0) {
        EXPECT_GE(m_descriptor, 0) << "connection to port " << port << " refused: " << std::strerror(errno);
    }
}

TCPTestClient::~TCPTestClient() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

bool TCPTestClient::canConnect(int port) {
    const int descriptor = connectToLoopback(port);
    if (descriptor < 0) {
        return false;
    }
    ::close(descriptor);
    return true;
}

std::string TCPTestClient::answerIfAccepted(int port, std::string_view request) {
    const int descriptor = connectToLoopback(port);
    if (descriptor < 0) {
        return {};
    }
    // The client takes over the descriptor, and its destructor closes it. Going through the public
    // constructor instead would fail the test on a refused connection.
    TCPTestClient client(-1);
    client.m_descriptor = descriptor;
    client.send(request);
    return client.readAll();
}

void TCPTestClient::send(std::string_view bytes) {
    std::size_t sent = 0;
    while (m_descriptor >= 0 && sent < bytes.size()) {
        // The kernel may take only a part. If 4096 of 10000 bytes go out, the next round sends the
        // remaining 5904 from there. MSG_NOSIGNAL turns a closed peer into an error return, where
        // SIGPIPE would end the test program.
        const ssize_t count = ::send(m_descriptor, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        sent += static_cast<std::size_t>(count);
    }
}

void TCPTestClient::finishSending() {
    if (m_descriptor >= 0) {
        ::shutdown(m_descriptor, SHUT_WR);
    }
}

std::string TCPTestClient::readAll() {
    std::string received;
    char buffer[4096];
    while (m_descriptor >= 0) {
        const ssize_t count = ::recv(m_descriptor, buffer, sizeof buffer, 0);
        if (count > 0) {
            received.append(buffer, static_cast<std::size_t>(count));
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            // Only a timeout fails the test. An orderly close (0) or a reset just ends the loop,
            // and the bytes received so far are returned.
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                ADD_FAILURE() << "the server neither answered nor closed the connection";
            }
            break;
        }
    }
    return received;
}

} // namespace vellicor::test
