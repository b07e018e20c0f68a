/*
 * Sets request headers in two layers: the common ones, then those of a document navigation. The
 * landing-page and PDF variants share both and differ in "Accept" and in "Sec-Fetch-Site", which
 * is fixed to "none" for a landing page and derived from the two hosts for a PDF. An address that
 * does not parse is no error: it leads to "none" or to no "Referer" being set.
 */
#include "Retrieval/BrowserRequestHeaders.h"

#include "Platform/HttpRequest.h"
#include "Platform/URLComponents.h"
#include "Platform/UnicodeText.h"

#include <vector>

namespace vellicor {
namespace {

// The trimmed address when it parses; nothing for absent, blank or unparsable text.
std::optional<std::string> normalizedReferer(const std::optional<std::string>& address) {
    const auto text = trimmedOrNil(address);
    if (!text) {
        return std::nullopt;
    }
    const auto components = URLComponents::parse(*text);
    if (!components) {
        return std::nullopt;
    }
    return components->string();
}

// Both sides of a host comparison pass through here and so get the same normalisation. An address
// without a usable host gives nothing and not an empty key, which would make two such addresses
// look equal.
std::optional<std::string> hostOf(std::string_view address) {
    const auto components = URLComponents::parse(trimmed(address));
    if (!components) {
        return std::nullopt;
    }
    const std::string host = hostKey(components->normalizedHost());
    if (host.empty()) {
        return std::nullopt;
    }
    return host;
}

// The last two labels of the host. No public-suffix list is used, so a host
// under a two-level country suffix yields that suffix itself.
std::string registrableDomain(const std::string& host) {
    std::vector<std::string> labels;
    std::string label;
    for (const char c : host + ".") {
        if (c == '.') {
            if (!label.empty()) {
                labels.push_back(label);
            }
            label.clear();
        } else {
            label += c;
        }
    }
    if (labels.size() < 2) {
        return host;
    }
    return labels[labels.size() - 2] + "." + labels.back();
}

std::string secFetchSite(const std::string& requestURL, const std::optional<std::string>& landingPageURL) {
    const auto requestHost = hostOf(requestURL);
    if (!requestHost) {
        return "none";
    }
    const auto referer = normalizedReferer(landingPageURL);
    if (!referer) {
        return "none";
    }
    const auto refererHost = hostOf(*referer);
    if (!refererHost) {
        return "none";
    }
    if (*requestHost == *refererHost) {
        return "same-origin";
    }
    if (registrableDomain(*requestHost) == registrableDomain(*refererHost)) {
        return "same-site";
    }
    return "cross-site";
}

void applyNavigation(HttpRequest& request, std::string accept, std::string site,
                     const std::optional<std::string>& landingPageURL) {
    request.headers.set("Accept", std::move(accept));
    request.headers.set("Sec-Fetch-Dest", "document");
    request.headers.set("Sec-Fetch-Mode", "navigate");
    request.headers.set("Sec-Fetch-Site", std::move(site));
    request.headers.set("Sec-Fetch-User", "?1");
    request.headers.set("Upgrade-Insecure-Requests", "1");
    if (const auto referer = normalizedReferer(landingPageURL)) {
        request.headers.set("Referer", *referer);
    }
}

} // namespace

void BrowserRequestHeaders::applyCommonHeaders(HttpRequest& request) {
    request.headers.set("User-Agent",
                        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, "
                        "like Gecko) Chrome/135.0.0.0 Safari/537.36");
    request.headers.set("Accept-Language", "zh-CN,zh;q=0.9,en-US;q=0.8,en;q=0.7");
    request.headers.set("Cache-Control", "no-cache");
    request.headers.set("Pragma", "no-cache");
}

void BrowserRequestHeaders::applyLandingPageHeaders(HttpRequest& request,
                                                    const std::optional<std::string>& landingPageURL) {
    applyCommonHeaders(request);
    applyNavigation(request,
                    "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/*;q=0.8",
                    "none", landingPageURL);
}

void BrowserRequestHeaders::applyPDFDownloadHeaders(HttpRequest& request,
                                                    const std::optional<std::string>& landingPageURL) {
    applyCommonHeaders(request);
    applyNavigation(request, "application/pdf,application/octet-stream;q=0.9,*/*;q=0.8",
                    secFetchSite(request.url, landingPageURL), landingPageURL);
}

} // namespace vellicor
