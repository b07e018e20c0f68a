#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vellicor {

// A TCP server on the IPv4 loopback address 127.0.0.1 at a port the system
// picks, so only programs on this computer can reach it (a browser bringing
// back a sign-in callback). One thread of its own accepts connections, reads
// them in pieces of at most `readSize` bytes and writes replies; the owner's
// events decide what happens to each connection. Sockets never block that
// thread, and a peer that stops reading holds nothing but its own connection.
class LoopbackListener {
public:
    using ConnectionID = std::uint64_t;

    // Run on the listener's thread, one at a time. They may make the requests
    // below but must not destroy the listener.
    struct Events {
        // A connection was accepted; false closes it at once, unread.
        std::function<bool(ConnectionID)> accepted;
        // Bytes arrived; or, with no bytes and `endOfStream`, the peer ended
        // its stream, after which nothing more is read from the connection.
        std::function<void(ConnectionID, std::string_view bytes, bool endOfStream)> received;
        // The listener closed a connection of its own accord: its reply was
        // written (or could not be), or a read failed.
        std::function<void(ConnectionID)> closed;
        // The listening socket failed; no further connections are accepted.
        std::function<void()> failed;
    };

    // Binds 127.0.0.1 at a free port and listens. Throws std::system_error
    // when the socket cannot be made.
    explicit LoopbackListener(std::size_t readSize = 8192);
    // Stops the thread and closes every socket. Never from an event.
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return m_port; }

    // Starts the listener's thread; at most once. The thread ends when the
    // listener accepts no more and holds no connection, or when destroyed.
    void start(Events events);

    // Requests, carried out by the listener's thread in the order they are
    // made. Thread-safe, also from an event; a connection that is unknown or
    // already closed is passed over.

    // Stops reading the connection, writes `bytes`, then closes it.
    void reply(ConnectionID connection, std::string bytes);
    // Closes the connection without a word.
    void close(ConnectionID connection);
    // Closes every connection but `except`.
    void closeAll(std::optional<ConnectionID> except = std::nullopt);
    // Closes the listening socket: later connection attempts are refused.
    void stopAccepting();

private:
    struct Loop;
    std::unique_ptr<Loop> m_loop;
    int m_port = 0;
};

} // namespace vellicor
