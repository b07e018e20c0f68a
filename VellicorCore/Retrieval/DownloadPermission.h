#pragma once

#include <string>

namespace vellicor {

// Whether a PDF host may be asked now: go ahead, quietly leave it for later
// (automatic work), or refuse with an explanation (the user's request).
struct DownloadPermission {
    enum class Kind { allowed, skipped, denied };

    Kind kind = Kind::allowed;
    std::string message; // only for `denied`

    static DownloadPermission allowed() { return {Kind::allowed, {}}; }
    static DownloadPermission skipped() { return {Kind::skipped, {}}; }
    static DownloadPermission denied(std::string message) { return {Kind::denied, std::move(message)}; }

    bool operator==(const DownloadPermission&) const = default;
};

} // namespace vellicor
