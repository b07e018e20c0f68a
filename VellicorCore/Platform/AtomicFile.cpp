#include "Platform/AtomicFile.h"

#include "Platform/Crypto.h"
#include "Platform/HexText.h"

#include <cerrno>
#include <memory>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellicor {

namespace {

[[noreturn]] void throwFileError(const char* what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::system_category()));
}

// Closes and removes the temporary file unless it was renamed into place.
class TemporaryFileGuard {
public:
    TemporaryFileGuard(int descriptor, std::string path)
        : m_descriptor(descriptor)
        , m_path(std::move(path)) {}
    ~TemporaryFileGuard() {
        closeDescriptor();
        if (!m_kept) {
            ::unlink(m_path.c_str());
        }
    }
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;

    int descriptor() const { return m_descriptor; }
    int closeDescriptor() {
        const int result = m_descriptor >= 0 ? ::close(m_descriptor) : 0;
        m_descriptor = -1;
        return result;
    }
    void keep() { m_kept = true; }

private:
    int m_descriptor;
    std::string m_path;
    bool m_kept = false;
};

// Writes the bytes into the temporary file, flushes them to disk and closes it.
void fillTemporaryFile(const std::filesystem::path& path, std::string_view bytes,
                       TemporaryFileGuard& temporary) {
    const int descriptor = temporary.descriptor();
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwFileError("cannot write file", path, errno);
        }
        written += static_cast<std::size_t>(result);
    }
    if (::fsync(descriptor) != 0) {
        throwFileError("cannot write file", path, errno);
    }
    if (temporary.closeDescriptor() != 0) {
        throwFileError("cannot write file", path, errno);
    }
}

// Writes the bytes into the temporary file, flushes them to disk and renames
// the file over `path`.
void replaceWithTemporaryFile(const std::filesystem::path& path, std::string_view bytes,
                              TemporaryFileGuard& temporary, const std::string& temporaryPath) {
    fillTemporaryFile(path, bytes, temporary);
    if (::rename(temporaryPath.c_str(), path.c_str()) != 0) {
        throwFileError("cannot replace file", path, errno);
    }
    temporary.keep();
}

std::string atomicFileRandomSuffix() {
    return hexEncoded(secureRandomBytes(6));
}

// A new, empty file beside `path` for the user's document, open for writing.
struct UserTemporaryFile {
    std::string path;
    std::unique_ptr<TemporaryFileGuard> guard;
};

UserTemporaryFile createUserTemporaryFile(const std::filesystem::path& path,
                                          std::filesystem::perms permissions) {
    // open(2) applies the umask to the mode it creates a file with; the umask
    // itself cannot be read without changing it for every thread. So the
    // temporary file is created by name, exclusively and never through a link.
    const auto mode = static_cast<mode_t>(permissions & std::filesystem::perms::mask);
    for (int attempt = 0;; ++attempt) {
        std::string temporaryPath =
            (path.parent_path() / ("." + path.filename().string() + "." + atomicFileRandomSuffix())).string();
        const int descriptor =
            ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (descriptor < 0) {
            if (errno == EEXIST && attempt < 16) {
                continue;
            }
            throwFileError("cannot create file", path, errno);
        }
        auto guard = std::make_unique<TemporaryFileGuard>(descriptor, temporaryPath);
        return {std::move(temporaryPath), std::move(guard)};
    }
}

// Gives the finished temporary file the name `target` unless something holds
// that name already; 0 on success, else the errno (EEXIST when taken). On
// success the temporary name is gone.
int claimUnusedFileName(const std::string& temporaryPath, const std::filesystem::path& target) {
    if (::renameat2(AT_FDCWD, temporaryPath.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    const int renameError = errno;
    if (renameError != EINVAL && renameError != ENOSYS && renameError != EOPNOTSUPP) {
        return renameError;
    }
    // A file system without the flag: a second hard link fails on a taken
    // name just the same, and the temporary name is removed after it.
    if (::link(temporaryPath.c_str(), target.c_str()) != 0) {
        return errno;
    }
    ::unlink(temporaryPath.c_str());
    return 0;
}

} // namespace

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::filesystem::perms permissions) {
    // mkstemp creates the file with mode 0600 for its owner alone, so the
    // bytes are never readable by others, not even for a moment.
    std::string pattern = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0) {
        throwFileError("cannot create file", path, errno);
    }
    TemporaryFileGuard temporary(descriptor, pattern);

    if (::fchmod(descriptor, static_cast<mode_t>(permissions & std::filesystem::perms::mask)) != 0) {
        throwFileError("cannot set file permissions", path, errno);
    }
    replaceWithTemporaryFile(path, bytes, temporary, pattern);
}

void writeUserFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                             std::filesystem::perms permissions) {
    auto temporary = createUserTemporaryFile(path, permissions);
    replaceWithTemporaryFile(path, bytes, *temporary.guard, temporary.path);
}

std::filesystem::path
writeUserFileUnderFreeName(const std::filesystem::path& folder, std::string_view bytes,
                           std::filesystem::perms permissions,
                           const std::function<std::optional<std::string>(int attempt)>& nameFor) {
    const auto firstName = nameFor(0);
    if (!firstName) {
        throwFileError("cannot create file", folder, EEXIST);
    }
    auto temporary = createUserTemporaryFile(folder / *firstName, permissions);
    fillTemporaryFile(folder / *firstName, bytes, *temporary.guard);
    for (int attempt = 0;; ++attempt) {
        const auto name = attempt == 0 ? firstName : nameFor(attempt);
        if (!name) {
            throwFileError("cannot create file", folder, EEXIST);
        }
        const std::filesystem::path target = folder / *name;
        const int error = claimUnusedFileName(temporary.path, target);
        if (error == 0) {
            temporary.guard->keep();
            return target;
        }
        if (error != EEXIST) {
            throwFileError("cannot create file", target, error);
        }
    }
}

} // namespace vellicor
