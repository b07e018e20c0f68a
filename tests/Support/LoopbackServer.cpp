#include "Support/LoopbackServer.h"

#include <chrono>
#include <stdexcept>

namespace vellicor::test {

LoopbackServer::LoopbackServer()
    : m_server(std::make_unique<httplib::Server>()) {
    m_server->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        RecordedRequest recorded;
        recorded.method = request.method;
        recorded.path = request.path;
        recorded.target = request.target;
        recorded.query = {request.params.begin(), request.params.end()};
        recorded.headers = request.headers;
        recorded.body = request.body;
        std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(recorded));
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

LoopbackServer::~LoopbackServer() {
    stop();
}

void LoopbackServer::start() {
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        throw std::runtime_error("loopback server could not bind");
    }
    m_thread = std::jthread([server = m_server.get()] { server->listen_after_bind(); });
    // cpp-httplib 0.11 has no wait_until_ready(); poll until it accepts.
    for (int i = 0; i < 2000 && !m_server->is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void LoopbackServer::stop() {
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

std::string LoopbackServer::baseURL() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

} // namespace vellicor::test
