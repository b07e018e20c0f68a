#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// One place an open-access PDF of a paper may be downloaded from: a secured
// PDF address and, when known, the landing page that belongs to it.
struct OAPDFCandidate {
    std::string sourcePDFURL; // secured, never empty
    std::optional<std::string> landingPageURL;

    bool operator==(const OAPDFCandidate&) const = default;

    // The address secured for download, or nothing: trimmed, http or https
    // only, with a host and without user or password; http becomes https
    // (dropping port 80); the fragment is removed. Addresses whose host is
    // "localhost" or a literal loopback, private, link-local or unspecified
    // IP address are refused too: they come from outside data and must never
    // make the application request something on the user's own machine or network.
    static std::optional<std::string> secureURL(const std::optional<std::string>& address);

    // The candidates in order, each PDF address once (the first occurrence
    // wins, with its landing page), at most `limit` of them.
    static std::vector<OAPDFCandidate> unique(const std::vector<OAPDFCandidate>& candidates,
                                              std::size_t limit);
};

} // namespace vellicor
