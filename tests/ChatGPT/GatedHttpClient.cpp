/*
 * Puts a gate in front of another HTTP client. Each request is recorded first, then waits while
 * its address is closed, then fails if a failure is set, and only then goes to the inner client.
 * One mutex and one condition variable serve both the held requests and the tests waiting for a
 * request to appear.
 */
#include "GatedHttpClient.h"

#include "Platform/AppError.h"

#include <algorithm>
#include <variant>

namespace vellicor::test {

GatedHttpClient::GatedHttpClient(std::shared_ptr<HttpClient> inner)
    : m_inner(std::move(inner)) {}

GatedHttpClient::~GatedHttpClient() {
    open();
}

// An empty body part holds every request to the address. Closing it again replaces the earlier
// body part.
void GatedHttpClient::close(const std::string& url, const std::string& bodyPart) {
    const std::lock_guard lock(m_mutex);
    m_closed[url] = bodyPart;
}

void GatedHttpClient::open() {
    {
        const std::lock_guard lock(m_mutex);
        m_closed.clear();
    }
    m_changed.notify_all();
}

void GatedHttpClient::fail(const std::string& url, HttpErrorKind kind) {
    const std::lock_guard lock(m_mutex);
    m_failures[url] = kind;
}

void GatedHttpClient::waitForRequests(const std::string& url, std::size_t count) const {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] {
        return static_cast<std::size_t>(std::count(m_urls.begin(), m_urls.end(), url)) >= count;
    });
}

std::size_t GatedHttpClient::requestCount(const std::string& url) const {
    const std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(std::count(m_urls.begin(), m_urls.end(), url));
}

std::vector<std::string> GatedHttpClient::urls() const {
    const std::lock_guard lock(m_mutex);
    return m_urls;
}

HttpResponse GatedHttpClient::perform(const HttpRequest& request, const HttpChunkHandler& onChunk,
                                      std::stop_token stop) {
    {
        std::unique_lock lock(m_mutex);
        m_urls.push_back(request.url);
        // Wakes waitForRequests() before the gate is checked, so a test learns of a request that
        // is about to be held.
        m_changed.notify_all();
        const auto* bytes = std::get_if<HttpBytesBody>(&request.body);
        const auto held = [&] {
            const auto gate = m_closed.find(request.url);
            return gate != m_closed.end() &&
                   (gate->second.empty() ||
                    (bytes != nullptr && bytes->bytes.find(gate->second) != std::string::npos));
        };
        // False only if stop was requested while the request is still held; an open gate lets even
        // a stopped request through to the inner client.
        if (!m_changed.wait(lock, stop, [&] { return !held(); })) {
            throw CancellationError();
        }
        if (const auto failure = m_failures.find(request.url); failure != m_failures.end()) {
            throw HttpError(failure->second);
        }
    }
    // The lock is released by now, so a slow exchange does not block other callers.
    return onChunk ? m_inner->stream(request, onChunk, std::move(stop))
                   : m_inner->send(request, std::move(stop));
}

} // namespace vellicor::test
