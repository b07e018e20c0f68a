#pragma once

#include <optional>
#include <string>

namespace vellicor {

struct HttpRequest;

// Makes requests to publishers and open-access services look like those of a
// desktop browser navigating to a page. Each function sets fields on the
// request, replacing values set before, so a later call overrides an earlier
// one. Pure apart from the request it is given.
struct BrowserRequestHeaders {
    // "User-Agent", "Accept-Language", "Cache-Control", "Pragma".
    static void applyCommonHeaders(HttpRequest& request);
    // The common headers plus a top-level navigation to a page; "Referer" is
    // the normalised landing address when there is one.
    static void applyLandingPageHeaders(HttpRequest& request,
                                        const std::optional<std::string>& landingPageURL);
    // The common headers plus a navigation to a PDF from the landing page;
    // "Sec-Fetch-Site" compares the request's address (already set) with the landing address.
    static void applyPDFDownloadHeaders(HttpRequest& request,
                                        const std::optional<std::string>& landingPageURL);
};

} // namespace vellicor
