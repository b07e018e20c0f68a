/*
 * Decides which stored PDF paths belong to a workflow and deletes files on that basis. A path
 * first passes a purely lexical comparison with the workflow's folder, then a walk over the disk
 * that looks for symbolic links. Deletion goes through the same check, and a refusal comes back as
 * an empty optional or false.
 */
#include "Storage/PDFCacheFolder.h"

#include "Platform/UnicodeText.h"

#include <algorithm>
#include <system_error>

namespace vellicor {

namespace {

namespace fs = std::filesystem;

// Works on the text alone: "/a/b/../c/" becomes "/a/c/" and then "/a/c". The bare root "/" has no
// relative part and stays as it is.
fs::path standardized(const fs::path& path) {
    auto normal = path.lexically_normal();
    // "/a/b/" normalises to "/a/b/" with an empty last element.
    if (!normal.has_filename() && normal.has_relative_path()) {
        normal = normal.parent_path();
    }
    return normal;
}

} // namespace

PDFCacheFolder::PDFCacheFolder(const fs::path& root)
    : m_root(standardized(root)) {}

bool PDFCacheFolder::isSafeFolderName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    return std::none_of(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\' || c == '\0'; });
}

std::optional<fs::path> PDFCacheFolder::workflowFolder(std::string_view workflowID) const {
    if (!isSafeFolderName(workflowID)) {
        return std::nullopt;
    }
    return m_root / fs::path(std::string(workflowID));
}

std::optional<fs::path> PDFCacheFolder::containedPath(std::string_view storedPath,
                                                      std::string_view workflowID) const {
    const auto folder = workflowFolder(workflowID);
    const auto text = trimmed(storedPath);
    if (!folder || text.empty() || text.find('\0') != std::string::npos || m_root.empty() ||
        !m_root.is_absolute()) {
        return std::nullopt;
    }
    const fs::path candidate = standardized(fs::path(text));
    if (!candidate.is_absolute()) {
        return std::nullopt;
    }
    // Strictly inside: every element of the folder, then at least one more.
    auto candidateIt = candidate.begin();
    for (auto folderIt = folder->begin(); folderIt != folder->end(); ++folderIt, ++candidateIt) {
        // Whole elements are compared, not characters, so for folder /c/w1 the path /c/w10/a.pdf
        // fails at "w10" although its text begins the same way.
        if (candidateIt == candidate.end() || *candidateIt != *folderIt) {
            return std::nullopt;
        }
    }
    if (candidateIt == candidate.end()) {
        return std::nullopt;
    }
    // No symbolic link from the cache root down to the file itself.
    fs::path walked = m_root;
    // Skips the elements of the root, which `walked` already holds. With root /c and candidate
    // /c/w/a.pdf the loop tests /c, /c/w and finally the file.
    auto checkIt = candidate.begin();
    for (auto rootIt = m_root.begin(); rootIt != m_root.end(); ++rootIt) {
        ++checkIt;
    }
    while (true) {
        std::error_code error;
        // `symlink_status` describes the link itself; `status` would follow it and hide it from
        // the test below.
        const auto status = fs::symlink_status(walked, error);
        if (error || !fs::exists(status)) {
            break; // nothing exists further down
        }
        if (fs::is_symlink(status)) {
            return std::nullopt;
        }
        if (checkIt == candidate.end()) {
            break;
        }
        walked /= *checkIt;
        ++checkIt;
    }
    return candidate;
}

bool PDFCacheFolder::removeCachedFile(std::string_view storedPath, std::string_view workflowID) const {
    const auto path = containedPath(storedPath, workflowID);
    if (!path) {
        return false;
    }
    std::error_code error;
    // A missing entry, a folder and a link all fail this test, so none of them reaches `remove`.
    if (!fs::is_regular_file(fs::symlink_status(*path, error)) || error) {
        return false;
    }
    return fs::remove(*path, error) && !error;
}

} // namespace vellicor
