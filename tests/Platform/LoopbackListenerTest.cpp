/*
 * Drives a LoopbackListener over real sockets with a TCPTestClient and checks which events it
 * reports. ListenerEventLog supplies the callbacks: it records events and bytes under one mutex
 * and also acts as a small echo server, answering once a newline arrives. A test starts the
 * listener with these callbacks, plays the client, and where it depends on an event blocks in
 * waitFor before it looks at the log.
 */
#include "Platform/LoopbackListener.h"

#include "Support/TCPTestClient.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vellicor {
namespace {

using test::TCPTestClient;

// Records the listener's events and lets the test wait for them.
class ListenerEventLog {
public:
    LoopbackListener::Events events(LoopbackListener& listener, bool acceptConnections = true) {
        return {
            .accepted =
                [this, acceptConnections](LoopbackListener::ConnectionID) {
                    note("accepted");
                    return acceptConnections;
                },
            .received =
                [this, &listener](LoopbackListener::ConnectionID connection, std::string_view bytes,
                                  bool end) {
                    // The end of the stream is answered by closing the connection, and the early
                    // return keeps this last call from reaching the echo below.
                    if (end) {
                        note("end");
                        listener.close(connection);
                        return;
                    }
                    {
                        // The inner scope releases the mutex before received() locks it again
                        // below; std::mutex is not recursive, so holding it that far would
                        // deadlock.
                        const std::lock_guard lock(m_mutex);
                        m_received += bytes;
                    }
                    // Looking at the newest piece alone is enough, as the newline arrives in just
                    // one of them. If "hello there\n" comes as "hell", "o th" and "ere\n", the
                    // third piece triggers the reply, which carries all three.
                    if (bytes.find('\n') != std::string_view::npos) {
                        listener.reply(connection, "echo:" + received());
                    }
                },
            .closed = [this](LoopbackListener::ConnectionID) { note("closed"); },
            .failed = [this] { note("failed"); },
        };
    }

    void waitFor(const std::string& event) {
        std::unique_lock lock(m_mutex);
        // The whole log is searched, so an event noted before this call still counts and a
        // spurious wakeup does no harm. There is no timeout: wait only for events that are bound
        // to come.
        m_changed.wait(lock, [&] { return std::count(m_log.begin(), m_log.end(), event) > 0; });
    }

    std::string received() const {
        const std::lock_guard lock(m_mutex);
        return m_received;
    }

    std::vector<std::string> log() const {
        const std::lock_guard lock(m_mutex);
        return m_log;
    }

private:
    void note(std::string event) {
        const std::lock_guard lock(m_mutex);
        m_log.push_back(std::move(event));
        m_changed.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_log; // guarded by m_mutex
    std::string m_received;         // guarded by m_mutex
};

TEST(LoopbackListenerTest, ReadsInPiecesRepliesAndClosesAfterTheReply) {
    LoopbackListener listener(4);
    ASSERT_GT(listener.port(), 0);
    ListenerEventLog log;
    listener.start(log.events(listener));

    TCPTestClient client(listener.port());
    client.send("hello there\n");
    EXPECT_EQ(client.readAll(), "echo:hello there\n");
    log.waitFor("closed");
    // The exact match also shows that no "end" was reported: the connection finished from the
    // listener's side after its reply.
    EXPECT_EQ(log.log(), (std::vector<std::string>{"accepted", "closed"}));
}

TEST(LoopbackListenerTest, RefusedConnectionIsClosedUnread) {
    LoopbackListener listener;
    ListenerEventLog log;
    listener.start(log.events(listener, false));
    TCPTestClient client(listener.port());
    client.send("ignored\n");
    EXPECT_EQ(client.readAll(), "");
    EXPECT_EQ(log.received(), "");
}

TEST(LoopbackListenerTest, EndOfStreamIsReportedOnce) {
    LoopbackListener listener;
    ListenerEventLog log;
    listener.start(log.events(listener));
    {
        // The inner block ends the client's life, and with it the stream; without that, "end"
        // would not be logged and the wait below would not return.
        TCPTestClient client(listener.port());
        client.send("partial");
    }
    log.waitFor("end");
    EXPECT_EQ(log.received(), "partial");
    EXPECT_EQ(log.log(), (std::vector<std::string>{"accepted", "end"}));
}

TEST(LoopbackListenerTest, ListensOnTheLoopbackAddressOnlyAndStopsAcceptingOnRequest) {
    LoopbackListener listener;
    ListenerEventLog log;
    listener.start(log.events(listener));

    // Bound to 127.0.0.1 exactly: the same port on another loopback address
    // of this machine finds nobody.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(probe, 0);
    sockaddr_in other{};
    other.sin_family = AF_INET;
    other.sin_port = htons(static_cast<std::uint16_t>(listener.port()));
    other.sin_addr.s_addr = htonl(0x7F000002); // 127.0.0.2
    EXPECT_NE(::connect(probe, reinterpret_cast<const sockaddr*>(&other), sizeof other), 0);
    ::close(probe);

    TCPTestClient open(listener.port());
    // The connection must be in the listener's hands before accepting stops, otherwise closeAll
    // could miss it. Stopping first also means that no new connection can slip in behind closeAll.
    log.waitFor("accepted");
    listener.stopAccepting();
    listener.closeAll();
    EXPECT_EQ(open.readAll(), "");
    EXPECT_FALSE(TCPTestClient::canConnect(listener.port()));
}

} // namespace
} // namespace vellicor
