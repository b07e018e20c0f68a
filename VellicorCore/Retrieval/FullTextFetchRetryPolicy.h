#pragma once

#include "Platform/HttpError.h"

#include <chrono>
#include <set>
#include <vector>

namespace vellicor {

// When full-text work tries again. An Unpaywall lookup waits delays[0] before
// its second request, delays[1] before its third, and so on; a download
// starts at its retry delay offset. The number of delays bounds the retries.
struct FullTextFetchRetryPolicy {
    std::chrono::nanoseconds initialDownloadDelay{0}; // before the first attempt of each download; 0: none
    std::vector<std::chrono::nanoseconds> delays;
    std::set<int> retryableStatusCodes;
    // Transport failures worth another attempt.
    std::set<HttpErrorKind> retryableURLCodes;

    // 2 s before each download; retries after 2, 5, 10 and 20 s; statuses 403,
    // 408, 425, 429, 500, 502, 503, 504; time-outs, failed connections or
    // TLS handshakes, lost connections and unknown hosts.
    static FullTextFetchRetryPolicy standard();

    bool operator==(const FullTextFetchRetryPolicy&) const = default;
};

} // namespace vellicor
