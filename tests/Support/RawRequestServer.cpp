/*
 * Accepts one TCP connection on a loopback port, reads one HTTP request from it and sends back a
 * reply fixed in advance. The constructor listens before it starts the thread, so a client may
 * connect as soon as the object exists. Only the thread writes m_request, and request() joins the
 * thread before reading it, which is why no mutex is needed.
 */
#include "Support/RawRequestServer.h"

#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vellicor::test {

RawRequestServer::RawRequestServer(std::string reply)
    : m_reply(std::move(reply)) {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the address is still zero, so bind lets the kernel pick a free one; getsockname
    // then writes it back for m_port.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 1) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("raw server could not listen");
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::jthread([this] {
        const int connection = ::accept(m_listener, nullptr, nullptr);
        if (connection < 0) {
            return;
        }
        std::string received;
        char buffer[4096];
        while (true) {
            const auto headEnd = received.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                std::size_t bodyLength = 0;
                const auto field = received.find("Content-Length: ");
                if (field != std::string::npos && field < headEnd) {
                    // The 16 skips the field's name, colon and space; stoul stops at the CR that
                    // ends the line.
                    bodyLength = std::stoul(received.substr(field + 16));
                }
                // With the blank line found at 50 and a length of 12, the request is complete at
                // 50 + 4 + 12 = 66 bytes.
                if (received.size() >= headEnd + 4 + bodyLength) {
                    break;
                }
            }
            const auto count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0) {
                break;
            }
            received.append(buffer, static_cast<std::size_t>(count));
        }
        m_request = received;
        (void)::send(connection, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
        ::close(connection);
    });
}

RawRequestServer::~RawRequestServer() {
    ::shutdown(m_listener, SHUT_RDWR); // ends an accept that never got a connection
    if (m_thread.joinable()) {
        m_thread.join();
    }
    ::close(m_listener);
}

std::string RawRequestServer::baseURL() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::string RawRequestServer::request() {
    // A second call finds the thread already joined and returns the same bytes.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    return m_request;
}

} // namespace vellicor::test
