#include "Platform/AtomicFile.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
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
    if (::rename(pattern.c_str(), path.c_str()) != 0) {
        throwFileError("cannot replace file", path, errno);
    }
    temporary.keep();
}

} // namespace vellicor
