/*
 * Copies a file into a key-named folder under the storage directory and reports the result as a
 * value instead of an exception. The public call handles the case of no storage folder and turns
 * exceptions into warnings; the private one validates the names, opens the folders, checks the
 * target, then copies and renames. Work inside the storage folder goes through directory
 * descriptors and relative names, so a path swapped in between cannot redirect the later steps.
 */
#include "Zotero/ZoteroLocalAttachmentMirror.h"

#include "Platform/UnicodeText.h"
#include "Zotero/ZoteroFileErrorDescription.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellicor {
namespace {

// Owns one open descriptor.
class MirrorDescriptor {
public:
    explicit MirrorDescriptor(int fd = -1)
        : m_fd(fd) {}
    ~MirrorDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // Copying would leave two owners closing the same descriptor number.
    MirrorDescriptor(const MirrorDescriptor&) = delete;
    MirrorDescriptor& operator=(const MirrorDescriptor&) = delete;

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    // Closes now, reporting the error a delayed write may surface only here.
    int close() {
        // The member is cleared before closing, so the destructor does not close the number again,
        // even when this close reports an error.
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

ZoteroLocalAttachmentMirrorResult mirrorWarning(std::string_view reason) {
    return {false, std::string(ZoteroLocalAttachmentMirror::warningPrefix) + std::string(reason)};
}

ZoteroLocalAttachmentMirrorResult mirrorFailure(int errorNumber) {
    return mirrorWarning(zoteroFileErrorDescription(errorNumber));
}

// Writes all of `size` bytes, resuming after interruptions; 0 or an errno.
int writeWhole(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        // A write may take fewer bytes than asked: if 4096 of 65536 are accepted, the loop goes on
        // with the remaining 61440.
        const auto written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

// Copies the rest of `from` into `to`; 0 or an errno.
int copyContents(int from, int to) {
    std::string buffer(1 << 16, '\0');
    while (true) {
        const auto got = ::read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // A read of zero bytes is the end of the file, so an empty source gives an empty copy and
        // success.
        if (got == 0) {
            return 0;
        }
        if (const int error = writeWhole(to, buffer.data(), static_cast<std::size_t>(got)); error != 0) {
            return error;
        }
    }
}

} // namespace

ZoteroLocalAttachmentMirror::ZoteroLocalAttachmentMirror(
    std::optional<std::filesystem::path> storageDirectory, UUIDFunction makeUUID)
    : m_storageDirectory(std::move(storageDirectory))
    , m_makeUUID(std::move(makeUUID)) {}

ZoteroLocalAttachmentMirrorResult
ZoteroLocalAttachmentMirror::ensureLocalAttachmentMirror(const std::filesystem::path& source,
                                                         const std::string& attachmentKey,
                                                         const std::string& fileName) const noexcept {
    // No storage folder is a normal state, so the result has neither a copy nor a warning.
    if (!m_storageDirectory) {
        return {};
    }
    try {
        return copyInto(source, attachmentKey, fileName);
    } catch (...) {
        // Out of memory, or a UUID source that failed: still only a warning.
        return mirrorWarning("无法复制文件。");
    }
}

ZoteroLocalAttachmentMirrorResult ZoteroLocalAttachmentMirror::copyInto(const std::filesystem::path& source,
                                                                        const std::string& attachmentKey,
                                                                        const std::string& fileName) const {
    // The key names a folder: anything but a Zotero key (such as "..", or a
    // text with "/") could point outside the storage folder.
    if (!isAttachmentKey(attachmentKey)) {
        return mirrorWarning("Zotero 返回的附件标识无效。");
    }
    const auto name = sanitizedAttachmentFileName(fileName);

    // The storage folder itself is the user's choice (it may well be a link
    // to another disk); only what lies inside it is held to the rules below.
    std::error_code created;
    // The error code is not examined because the open below fails with its own errno if the folder
    // could not be made.
    std::filesystem::create_directories(*m_storageDirectory, created);
    const MirrorDescriptor storage(::open(m_storageDirectory->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!storage) {
        return mirrorFailure(errno);
    }
    // EEXIST is accepted since the folder may remain from an earlier call; whether it really is a
    // folder is settled by the open that follows.
    if (::mkdirat(storage.get(), attachmentKey.c_str(), 0755) != 0 && errno != EEXIST) {
        return mirrorFailure(errno);
    }
    const MirrorDescriptor folder(
        ::openat(storage.get(), attachmentKey.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        // O_NOFOLLOW together with O_DIRECTORY rejects a link or a plain file here, which deserves
        // a clearer reason than the general errno text.
        if (errno == ELOOP || errno == ENOTDIR) {
            return mirrorWarning("附件文件夹的位置已被文件或链接占用。");
        }
        return mirrorFailure(errno);
    }

    struct stat existing {};
    // The target is examined without following links, so a link counts as an occupied place rather
    // than as the file it points to.
    if (::fstatat(folder.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(existing.st_mode)) {
            return mirrorWarning("目标位置已有同名的文件夹或链接，未覆盖。");
        }
        if (existing.st_size > 0) {
            return {};
        }
    } else if (errno != ENOENT) {
        return mirrorFailure(errno);
    }

    const MirrorDescriptor input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat sourceStatus {};
    // When the open failed, fstat is skipped by the short circuit, so errno still describes the
    // open.
    if (!input || ::fstat(input.get(), &sourceStatus) != 0) {
        return mirrorFailure(errno);
    }

    // The temporary file sits in the same folder as the target, which keeps the rename within one
    // file system. The unique name keeps concurrent copies apart.
    const std::string temporaryName = ".mosswick-" + m_makeUUID() + ".part";
    MirrorDescriptor output(::openat(folder.get(), temporaryName.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!output) {
        return mirrorFailure(errno);
    }
    int error = copyContents(input.get(), output.get());
    if (error == 0) {
        // The modification time is a courtesy: a copy without it is still good.
        const struct timespec times[2] = {sourceStatus.st_atim, sourceStatus.st_mtim};
        (void)::futimens(output.get(), times);
        // Closing comes before the rename, so an error reported only at close stops the file from
        // receiving its final name.
        error = output.close();
    }
    // The rename replaces an empty target in one step; readers see either the old file or the
    // complete copy.
    if (error == 0 && ::renameat(folder.get(), temporaryName.c_str(), folder.get(), name.c_str()) != 0) {
        error = errno;
    }
    // Copy, close and rename errors all meet here, and the first one is reported because it was
    // saved before unlinkat could change errno.
    if (error != 0) {
        (void)::unlinkat(folder.get(), temporaryName.c_str(), 0);
        return mirrorFailure(error);
    }
    return {true, std::nullopt};
}

// Cuts to the last component first and trims afterwards, so the special names are tested in their
// final form: "a/b.pdf//" gives "b.pdf", and "a/ .. " gives the default name.
std::string ZoteroLocalAttachmentMirror::sanitizedAttachmentFileName(std::string_view name) {
    while (!name.empty() && name.back() == '/') {
        name.remove_suffix(1);
    }
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    auto plain = trimmed(name);
    // An embedded NUL would end the name early once it is passed as a C string.
    if (plain.empty() || plain == "." || plain == ".." || plain.find('\0') != std::string::npos) {
        return std::string(defaultFileName);
    }
    return plain;
}

// Compares character ranges directly, independent of locale: "ABCD2345" passes, "abcd2345" does
// not. Slashes, dots and NULs are excluded too, which copyInto relies on when using the key as a
// folder name.
bool ZoteroLocalAttachmentMirror::isAttachmentKey(std::string_view key) {
    return key.size() == 8 && std::all_of(key.begin(), key.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

} // namespace vellicor
