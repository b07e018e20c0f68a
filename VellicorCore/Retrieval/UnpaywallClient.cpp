/*
 * Asks the Unpaywall service where a paper can be read openly. lookupPDF checks its input, builds
 * the request and sends it inside the request gate; makeResult then turns the decoded answer into
 * PDF candidates and one pair of source addresses. A DOI the service does not know gives an empty
 * result, while other error statuses are thrown together with the server's wait.
 */
#include "Retrieval/UnpaywallClient.h"

#include "Platform/AppError.h"
#include "Platform/HttpClient.h"
#include "Platform/HttpError.h"
#include "Platform/HttpRequest.h"
#include "Platform/URLComponents.h"
#include "Platform/UnicodeText.h"
#include "Retrieval/BrowserRequestHeaders.h"
#include "Retrieval/RetryAfterDate.h"
#include "Retrieval/UnpaywallHTTPFailure.h"
#include "Retrieval/UnpaywallRequestGate.h"
#include "Retrieval/UnpaywallResponse.h"

#include <chrono>

namespace vellicor {
namespace {

using namespace std::chrono_literals;

// An error message quotes at most this many characters of the answer.
constexpr std::size_t unpaywallQuotedBodyLength = 1000;

std::optional<std::string> landingPageOf(const UnpaywallLocation& location) {
    // The general address steps in only when the landing page is absent; one that is present but
    // blank is returned as it is.
    return location.landingPageURL ? location.landingPageURL : location.url;
}

std::optional<std::string> fallbackLandingPage(const UnpaywallResponse& response) {
    if (response.bestOALocation) {
        if (const auto landingPage = landingPageOf(*response.bestOALocation)) {
            return trimmedOrNil(*landingPage); // a blank one ends the search
        }
    }
    // Here a blank page is passed over and the search goes on, unlike for the best location above.
    for (const auto& location : response.oaLocations) {
        if (const auto landingPage = trimmedOrNil(landingPageOf(location))) {
            return landingPage;
        }
    }
    return std::nullopt;
}

UnpaywallLookupResult makeResult(const std::string& doi, const UnpaywallResponse& response) {
    std::vector<UnpaywallLocation> locations;
    // The best location is put first, so its PDF is considered before those of the other
    // locations.
    if (response.bestOALocation) {
        locations.push_back(*response.bestOALocation);
    }
    locations.insert(locations.end(), response.oaLocations.begin(), response.oaLocations.end());

    std::vector<OAPDFCandidate> candidates;
    for (const auto& location : locations) {
        // A location without an acceptable PDF address gives no candidate. An unacceptable landing
        // page only leaves the candidate without one.
        if (auto pdfURL = OAPDFCandidate::secureURL(location.urlForPDF)) {
            candidates.push_back({std::move(*pdfURL), OAPDFCandidate::secureURL(landingPageOf(location))});
        }
    }
    candidates = OAPDFCandidate::unique(candidates, 6);

    UnpaywallLookupResult result{doi, std::nullopt, std::nullopt, std::move(candidates)};
    // Both addresses come from the same candidate, so the landing page belongs to the PDF.
    if (!result.candidates.empty()) {
        result.sourcePDFURL = result.candidates.front().sourcePDFURL;
        result.sourceLandingURL = result.candidates.front().landingPageURL;
    }
    // Also reached without any candidate: the result can then name a landing page but no PDF.
    if (!result.sourceLandingURL) {
        result.sourceLandingURL = fallbackLandingPage(response);
    }
    return result;
}

} // namespace

UnpaywallClient::UnpaywallClient(std::shared_ptr<HttpClient> session,
                                 std::shared_ptr<UnpaywallRequestGate> requestGate, std::string baseURL,
                                 NowFunction now)
    : m_session(std::move(session))
    , m_requestGate(std::move(requestGate))
    , m_baseURL(std::move(baseURL))
    , m_now(std::move(now)) {}

UnpaywallLookupResult UnpaywallClient::lookupPDF(const std::string& doi, const std::string& email,
                                                 const std::function<void()>& beforeRequest,
                                                 std::stop_token stop) const {
    const std::string trimmedDOI = trimmed(doi);
    const std::string trimmedEmail = trimmed(email);
    // Tested before the e-mail, so an empty DOI gives an empty result even when no address is set
    // up.
    if (trimmedDOI.empty()) {
        return {trimmedDOI, std::nullopt, std::nullopt, {}};
    }
    if (trimmedEmail.empty()) {
        throw AppError::configuration("请先填写 Unpaywall 联系邮箱。");
    }

    std::string base = m_baseURL;
    // A base address with or without its final slash leads to the same request.
    if (!base.empty() && base.back() != '/') {
        base += '/';
    }
    // The e-mail is a query value like any other: "+", "&", "#" and the rest are
    // percent-encoded, so the service reads exactly the address the user gave.
    const std::string address = base + "v2/" + percentEncoded(trimmedDOI, urlPathAllowedCharacters) + "?" +
                                encodedQuery({{"email", trimmedEmail}});
    // A bad base address fails here, before the gate is entered and before beforeRequest runs.
    const auto components = URLComponents::parse(address);
    if (!components || !components->scheme || !components->host || components->host->empty()) {
        throw AppError::network("无法构造 Unpaywall 请求地址。");
    }

    HttpRequest request;
    request.url = address;
    request.connectTimeout = 45s;
    request.idleTimeout = 45s;
    request.followRedirects = true;
    request.maximumBodySize = maximumAnswerBytes;
    BrowserRequestHeaders::applyCommonHeaders(request);
    // Set after the common headers so that the JSON type is the one that applies.
    request.headers.set("Accept", "application/json");

    // The lambda refers to locals of this call, so it has to run before perform returns.
    return m_requestGate->perform(
        [&]() -> UnpaywallLookupResult {
            // Runs inside the gate, right before sending. If it throws, nothing is sent; an empty
            // function would throw here too.
            beforeRequest();
            const HttpResponse response = m_session->send(request, stop);
            if (response.statusCode < 100 || response.statusCode > 999) {
                throw HttpError(HttpErrorKind::invalidResponse, std::nullopt, "Unpaywall 响应无效。");
            }
            // Checked before the general error branch, which would otherwise report an unknown DOI
            // as a failure.
            if (response.statusCode == 404) {
                return {trimmedDOI, std::nullopt, std::nullopt, {}};
            }
            if (!response.isSuccess()) {
                // A body that is not valid UTF-8 is left out of the message, and the cut falls
                // between whole visible characters.
                const std::string quoted = isValidUTF8(response.body)
                                               ? graphemePrefix(response.body, unpaywallQuotedBodyLength)
                                               : std::string();
                throw UnpaywallHTTPFailure(response.statusCode, retryAfterDate(response, m_now()),
                                           "Unpaywall 请求失败（" + std::to_string(response.statusCode) +
                                               "）：" + quoted);
            }
            return makeResult(trimmedDOI, UnpaywallResponse::decode(response.body));
        },
        stop);
}

} // namespace vellicor
