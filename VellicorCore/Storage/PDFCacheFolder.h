#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vellicor {

// The PDF cache folder, with one subfolder per workflow. Paths read from the
// database are untrusted: only files strictly inside a workflow's own
// subfolder, reached without any symbolic link from the cache root down, are
// ever handed out for deletion or deleted. Reads the file system only;
// thread-safe.
class PDFCacheFolder {
public:
    // `root` is used in its lexically normal form without a trailing separator.
    explicit PDFCacheFolder(const std::filesystem::path& root);

    const std::filesystem::path& root() const { return m_root; }

    // True for one plain path component: not empty, not "." or "..", without
    // "/", "\" or NUL. Workflow ids must pass before they name a folder.
    static bool isSafeFolderName(std::string_view name);

    // root/<workflowID>; nothing for an id that is not a safe folder name.
    std::optional<std::filesystem::path> workflowFolder(std::string_view workflowID) const;

    // The lexically normal form of an absolute stored path when it lies
    // strictly inside the workflow's folder and no existing part of it, from
    // the cache root down, is a symbolic link; nothing otherwise (relative,
    // blank, outside, the folder itself, through a link).
    std::optional<std::filesystem::path> containedPath(std::string_view storedPath,
                                                       std::string_view workflowID) const;

    // Deletes the file when `containedPath` accepts the path and it is a
    // regular file. True when a file was removed; never throws.
    bool removeCachedFile(std::string_view storedPath, std::string_view workflowID) const;

private:
    std::filesystem::path m_root;
};

} // namespace vellicor
