#pragma once

#include "Platform/HttpClient.h"
#include "Platform/HttpError.h"

#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vellicor::test {

// An HttpClient in front of a real one that records every request asked of
// it (sent or not), can hold requests to chosen addresses until the test
// lets them go, and can fail them without sending. Lets a test put another
// caller into the middle of an exchange without sleeping. Thread-safe.
class GatedHttpClient final : public HttpClient {
public:
    explicit GatedHttpClient(std::shared_ptr<HttpClient> inner);
    // Lets every held request go.
    ~GatedHttpClient() override;

    // From now on requests to exactly `url` (whose body holds `bodyPart`,
    // when given) wait until open() or until their stop token is triggered.
    void close(const std::string& url, const std::string& bodyPart = {});
    void open();
    // Requests to exactly `url` throw HttpError(kind) without being sent.
    void fail(const std::string& url, HttpErrorKind kind);

    // Blocks until `count` requests to `url` have been asked for in all.
    void waitForRequests(const std::string& url, std::size_t count) const;
    std::size_t requestCount(const std::string& url) const;
    // The addresses asked for, in order.
    std::vector<std::string> urls() const;

protected:
    HttpResponse perform(const HttpRequest& request, const HttpChunkHandler& onChunk,
                         std::stop_token stop) override;

private:
    std::shared_ptr<HttpClient> m_inner;
    mutable std::mutex m_mutex;
    mutable std::condition_variable_any m_changed;
    std::vector<std::string> m_urls;                 // guarded by m_mutex
    std::map<std::string, std::string> m_closed;     // guarded by m_mutex: address, body part
    std::map<std::string, HttpErrorKind> m_failures; // guarded by m_mutex
};

} // namespace vellicor::test
