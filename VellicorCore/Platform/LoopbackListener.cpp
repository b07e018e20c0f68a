/*
 * Serves TCP connections on the loopback address from a single thread built around poll. Public
 * calls do not touch a socket: they queue a request and wake the thread through an eventfd, and
 * the thread applies it. Events run on that thread without the lock held, so a callback may post
 * requests, which are applied once it returns. A connection is read until a reply is queued for
 * it, then written to, and closed when the reply is out. The constructor already listens, but
 * connections are accepted only after start().
 */
#include "Platform/LoopbackListener.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vellicor {

namespace {

// Reads errno, so it must be called straight after the failing call, before anything else can
// change it.
[[noreturn]] void throwSocketError(const char* what) {
    throw std::system_error(errno, std::system_category(), what);
}

struct ReplyRequest {
    LoopbackListener::ConnectionID connection = 0;
    std::string bytes;
};
struct CloseRequest {
    LoopbackListener::ConnectionID connection = 0;
};
// Without an exception it closes every connection; the listening socket is left alone.
struct CloseAllRequest {
    std::optional<LoopbackListener::ConnectionID> except;
};
struct StopAcceptingRequest {};

using ListenerRequest = std::variant<ReplyRequest, CloseRequest, CloseAllRequest, StopAcceptingRequest>;

// Unread bytes at close make the kernel answer with a reset, which can make
// the peer drop a reply it has not read yet; what has arrived is read away
// first, up to this much.
constexpr std::size_t lingeringInputLimit = 64 * 1024;

} // namespace

// Owns the sockets, the wake-up descriptor and the thread. Once the thread runs, everything but
// the request queue and the wake-up descriptor belongs to it alone.
struct LoopbackListener::Loop {
    // Starts out reading. At the end of the peer's input it stops reading and waits, unpolled, for
    // a reply or a close request. A reply also ends reading, so the two flags are never both true.
    struct Connection {
        int descriptor = -1;
        bool reading = true;
        bool replying = false;
        std::string output;
        std::size_t written = 0;
    };

    std::size_t readSize = 0;
    int listening = -1;
    int wake = -1;
    // Filled in before the thread starts and not changed afterwards, so it is read without the
    // lock.
    Events events;
    std::map<ConnectionID, Connection> connections; // the loop's thread only
    ConnectionID nextConnection = 1;                // the loop's thread only
    std::string readBuffer;

    std::mutex mutex;
    std::vector<ListenerRequest> requests; // guarded by mutex

    std::jthread thread;

    ~Loop() {
        if (thread.joinable()) {
            // The stop must be requested before the wake-up; the other way round, the loop could
            // wake, see no stop, and sleep in poll while join waits for it. The descriptors are
            // closed after the join, when nobody uses them. Destroying the listener from one of
            // its own callbacks would make the thread join itself.
            thread.request_stop();
            signal();
            thread.join();
        }
        for (auto& [id, connection] : connections) {
            ::close(connection.descriptor);
        }
        if (listening >= 0) {
            ::close(listening);
        }
        if (wake >= 0) {
            ::close(wake);
        }
    }

    void post(ListenerRequest request) {
        {
            const std::lock_guard lock(mutex);
            // Queued before the signal, while the loop empties the wake-up counter before it takes
            // the queue. A request therefore cannot be left behind while the loop sleeps.
            requests.push_back(std::move(request));
        }
        signal();
    }

    void signal() const {
        const std::uint64_t one = 1;
        // A full counter already wakes the loop; nothing else can fail here.
        [[maybe_unused]] const auto ignored = ::write(wake, &one, sizeof one);
    }

    void drainWake() const {
        std::uint64_t count = 0;
        // One read resets the counter however many posts added to it, and applyRequests then takes
        // all that is queued. The descriptor is non-blocking, so an empty counter does not stall
        // the loop.
        [[maybe_unused]] const auto ignored = ::read(wake, &count, sizeof count);
    }

    // With `notify` the owner is told of an end it did not ask for directly: a finished reply or a
    // socket error. Closes made by request pass false, which also keeps applyRequests from calling
    // itself through here. References to the connection are dead afterwards.
    void closeConnection(ConnectionID id, bool notify) {
        const auto it = connections.find(id);
        if (it == connections.end()) {
            return;
        }
        ::close(it->second.descriptor);
        connections.erase(it);
        if (notify && events.closed) {
            events.closed(id);
            applyRequests();
        }
    }

    void stopListening() {
        if (listening >= 0) {
            ::close(listening);
            listening = -1;
        }
    }

    void applyRequests() {
        std::vector<ListenerRequest> pending;
        {
            const std::lock_guard lock(mutex);
            // The queue is taken in one step and worked through without the lock, so posting
            // threads wait only for the swap.
            pending.swap(requests);
        }
        for (auto& request : pending) {
            if (auto* reply = std::get_if<ReplyRequest>(&request)) {
                const auto it = connections.find(reply->connection);
                // The first reply wins; a second one, or one for a connection already gone, is
                // dropped. An empty reply is valid and simply ends the connection.
                if (it != connections.end() && !it->second.replying) {
                    it->second.reading = false;
                    it->second.replying = true;
                    it->second.output = std::move(reply->bytes);
                }
            } else if (const auto* close = std::get_if<CloseRequest>(&request)) {
                closeConnection(close->connection, false);
            } else if (const auto* closeAll = std::get_if<CloseAllRequest>(&request)) {
                for (auto it = connections.begin(); it != connections.end();) {
                    if (closeAll->except && it->first == *closeAll->except) {
                        ++it;
                        continue;
                    }
                    ::close(it->second.descriptor);
                    it = connections.erase(it);
                }
            } else {
                stopListening();
            }
        }
    }

    void fail() {
        stopListening();
        if (events.failed) {
            events.failed();
        }
        applyRequests();
    }

    void acceptOne() {
        // Accepted sockets do not inherit the non-blocking mode on Linux, so it is asked for here;
        // a blocking one could hold up every connection.
        const int descriptor = ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor < 0) {
            switch (errno) {
            case EAGAIN:
#if EWOULDBLOCK != EAGAIN
            case EWOULDBLOCK:
#endif
            case EINTR:
            case ECONNABORTED:
            case EPROTO:
                return; // the peer gave up before it was accepted
            default:
                // An error such as running out of descriptors leaves the peer in the queue, and
                // poll would report it again at once. Closing the listening socket ends that,
                // while open connections are still served.
                fail();
                return;
            }
        }
        const ConnectionID id = nextConnection++;
        connections[id].descriptor = descriptor;
        // Without an `accepted` callback every connection is refused. A refused one gets no
        // `closed` event.
        if (!events.accepted || !events.accepted(id)) {
            closeConnection(id, false);
        }
        applyRequests();
    }

    void readFrom(ConnectionID id, Connection& connection) {
        const ssize_t count = ::recv(connection.descriptor, readBuffer.data(), readBuffer.size(), 0);
        if (count > 0) {
            if (events.received) {
                // The view points into the buffer shared by all connections and is valid only
                // during the call.
                events.received(id, std::string_view(readBuffer.data(), static_cast<std::size_t>(count)),
                                false);
            }
            // May erase this connection, so `connection` must not be used after it.
            applyRequests();
        } else if (count == 0) {
            // A socket at its end stays readable, so polling it further would make the loop spin.
            connection.reading = false;
            if (events.received) {
                events.received(id, {}, true);
            }
            applyRequests();
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            closeConnection(id, true);
        }
    }

    void writeTo(ConnectionID id, Connection& connection) {
        while (connection.written < connection.output.size()) {
            // The kernel may take only part: of 100000 bytes it might accept 65536, and the next
            // send starts there with the other 34464. MSG_NOSIGNAL turns a vanished peer into an
            // error instead of a SIGPIPE, which would by default end the process.
            const ssize_t count = ::send(connection.descriptor, connection.output.data() + connection.written,
                                         connection.output.size() - connection.written, MSG_NOSIGNAL);
            if (count < 0) {
                if (errno == EINTR) {
                    continue;
                }
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    return; // the rest when the peer has read some
                }
                closeConnection(id, true);
                return;
            }
            connection.written += static_cast<std::size_t>(count);
        }
        ::shutdown(connection.descriptor, SHUT_WR);
        std::size_t drained = 0;
        while (drained < lingeringInputLimit) {
            const ssize_t count = ::recv(connection.descriptor, readBuffer.data(), readBuffer.size(), 0);
            // Stops at the end of input, on an error, or when nothing more has arrived yet; it
            // does not wait for the peer.
            if (count <= 0) {
                break;
            }
            drained += static_cast<std::size_t>(count);
        }
        closeConnection(id, true);
    }

    void run(std::stop_token stop) {
        std::vector<pollfd> descriptors;
        std::vector<ConnectionID> polled;
        while (!stop.stop_requested()) {
            applyRequests();
            // Nothing is left to serve and nothing new can arrive, so the thread ends by itself.
            if (listening < 0 && connections.empty()) {
                return;
            }
            descriptors.clear();
            polled.clear();
            descriptors.push_back({wake, POLLIN, 0});
            const bool listeningPolled = listening >= 0;
            if (listeningPolled) {
                descriptors.push_back({listening, POLLIN, 0});
            }
            for (const auto& [id, connection] : connections) {
                const short wanted = static_cast<short>((connection.reading ? POLLIN : 0) |
                                                        (connection.replying ? POLLOUT : 0));
                // A connection waiting for its reply is left out, because poll reports errors and
                // hang-ups even when no event is asked for and would return at once each time.
                if (wanted != 0) {
                    descriptors.push_back({connection.descriptor, wanted, 0});
                    polled.push_back(id);
                }
            }
            if (::poll(descriptors.data(), descriptors.size(), -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                fail();
                return;
            }
            if (descriptors[0].revents != 0) {
                drainWake();
            }
            if (stop.stop_requested()) {
                return;
            }
            std::size_t index = 1;
            // Uses the state from before poll, so that `index` keeps step with the array: the
            // wake-up descriptor, the listening socket if polled, then the connections in the
            // order of `polled`.
            if (listeningPolled) {
                const short ready = descriptors[index++].revents;
                if (listening >= 0 && (ready & (POLLERR | POLLNVAL)) != 0) {
                    fail();
                } else if (listening >= 0 && (ready & POLLIN) != 0) {
                    acceptOne();
                }
            }
            for (const ConnectionID id : polled) {
                const short ready = descriptors[index++].revents;
                // Looked up by id, since an earlier callback in this round may have closed the
                // connection and the kernel may reuse its descriptor number.
                const auto it = connections.find(id);
                if (ready == 0 || it == connections.end()) {
                    continue; // closed meanwhile by a request
                }
                if (it->second.reading) {
                    // Also taken when poll reports just an error or a hang-up; recv then tells
                    // which it was.
                    readFrom(id, it->second);
                } else if (it->second.replying) {
                    writeTo(id, it->second);
                }
            }
        }
    }
};

LoopbackListener::LoopbackListener(std::size_t readSize)
    : m_loop(std::make_unique<Loop>()) {
    // A read of 0 bytes returns 0, which would look like the end of the peer's input.
    m_loop->readSize = readSize == 0 ? 1 : readSize;
    m_loop->readBuffer.resize(m_loop->readSize);
    m_loop->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_loop->wake < 0) {
        // If this or a later step throws, the Loop's destructor closes whatever was opened;
        // descriptors still at -1 are skipped.
        throwSocketError("eventfd");
    }
    m_loop->listening = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_loop->listening < 0) {
        throwSocketError("socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel pick a free one, which getsockname reads back below.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_loop->listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throwSocketError("bind");
    }
    if (::listen(m_loop->listening, SOMAXCONN) != 0) {
        throwSocketError("listen");
    }
    socklen_t length = sizeof address;
    if (::getsockname(m_loop->listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throwSocketError("getsockname");
    }
    m_port = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() = default;

void LoopbackListener::start(Events events) {
    Loop& loop = *m_loop;
    // The thread stays joinable even after its loop has ended, so a listener starts only once and
    // later calls change nothing.
    if (loop.thread.joinable()) {
        return;
    }
    loop.events = std::move(events);
    loop.thread = std::jthread([&loop](std::stop_token stop) { loop.run(std::move(stop)); });
}

void LoopbackListener::reply(ConnectionID connection, std::string bytes) {
    // Returns before anything is sent. A request posted before start() waits in the queue for the
    // first round.
    m_loop->post(ReplyRequest{connection, std::move(bytes)});
}

void LoopbackListener::close(ConnectionID connection) {
    m_loop->post(CloseRequest{connection});
}

void LoopbackListener::closeAll(std::optional<ConnectionID> except) {
    m_loop->post(CloseAllRequest{except});
}

void LoopbackListener::stopAccepting() {
    // Open connections are served to their end; when the last is gone, the loop finishes.
    m_loop->post(StopAcceptingRequest{});
}

} // namespace vellicor
