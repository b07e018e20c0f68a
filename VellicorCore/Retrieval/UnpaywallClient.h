#pragma once

#include "Platform/Clock.h"
#include "Retrieval/UnpaywallLookupResult.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

namespace vellicor {

class HttpClient;
class UnpaywallRequestGate;

// The client of the Unpaywall v2 API: the open-access PDF candidates of one
// DOI. Every request passes the client's request gate. Never retries (the
// caller does). Holds no mutable state of its own; calls may run on several
// threads at once. The contact e-mail travels only as the encoded query item
// "email" and is never part of a message.
class UnpaywallClient {
public:
    static constexpr std::string_view publicBaseURL = "https://api.unpaywall.org/";
    // The largest answer read: one DOI's record is a few kilobytes; a larger
    // one fails with HttpError(tooLarge).
    static constexpr std::uint64_t maximumAnswerBytes = 1024 * 1024;

    // The DOI endpoint is "v2/<DOI>" under `baseURL`; `now` dates "Retry-After".
    UnpaywallClient(std::shared_ptr<HttpClient> session, std::shared_ptr<UnpaywallRequestGate> requestGate,
                    std::string baseURL = std::string(publicBaseURL), NowFunction now = systemNow());

    // A blank DOI gives an empty result at once (no request, gate untouched).
    // `beforeRequest` runs inside the gate just before the request; its
    // failure ends the lookup without a request. A 404 gives an empty result.
    // Throws AppError::configuration "请先填写 Unpaywall 联系邮箱。" for a blank
    // e-mail, AppError::network for an address that cannot be built or an
    // answer that is not HTTP, UnpaywallHTTPFailure for another error status
    // (or the gate's cool-down), the transport's HttpError, JSONDecodeError
    // for an unreadable answer, CancellationError when stopped.
    UnpaywallLookupResult lookupPDF(const std::string& doi, const std::string& email,
                                    const std::function<void()>& beforeRequest,
                                    std::stop_token stop = {}) const;

    const std::shared_ptr<UnpaywallRequestGate>& requestGate() const { return m_requestGate; }

private:
    std::shared_ptr<HttpClient> m_session;
    std::shared_ptr<UnpaywallRequestGate> m_requestGate;
    std::string m_baseURL;
    NowFunction m_now;
};

} // namespace vellicor
