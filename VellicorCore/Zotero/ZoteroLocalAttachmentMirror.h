#pragma once

#include "Platform/Uuid.h"
#include "Zotero/ZoteroLocalAttachmentMirrorResult.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vellicor {

// Copies an uploaded PDF into the storage folder of the Zotero desktop
// application, where Zotero keeps it: <storage>/<attachment key>/<file name>,
// so the desktop application opens the attachment without downloading it.
// Immutable; calls may run on several threads at once (each attachment key
// is written by one call only). Blocks on the file system; never throws.
//
// Nothing is written outside the storage folder: the key must look like a
// Zotero key and the name is reduced to a plain file name; the key folder
// and the target are never followed when they are symbolic links; the copy
// is written to a temporary file in the key folder and renamed over the
// target, so a half-written file never carries the target's name.
class ZoteroLocalAttachmentMirror {
public:
    static constexpr std::string_view defaultFileName = "full-text.pdf";
    // The warning of a failed copy: this, then what went wrong.
    static constexpr std::string_view warningPrefix =
        "PDF 已上传到 Zotero，但未能写入本地 Zotero 存储目录，桌面端可能暂时无法直接打开：";

    // `storageDirectory` is the "storage" folder of the local Zotero data
    // folder, or nothing when none was found (no copies are made then).
    // `makeUUID` names the temporary files.
    explicit ZoteroLocalAttachmentMirror(std::optional<std::filesystem::path> storageDirectory,
                                         UUIDFunction makeUUID = makeUUIDString);

    const std::optional<std::filesystem::path>& storageDirectory() const { return m_storageDirectory; }

    // Makes the copy of `source` unless a non-empty regular file already
    // holds the target (it is never compared or replaced) or no storage
    // folder is known: both answer copied false without a warning. An empty
    // regular file at the target is replaced; a folder, a link or anything
    // else there is left alone with a warning. The copy keeps the source's
    // modification time when it can. Any failure is a warning
    // (warningPrefix + the reason); nothing is left behind by it.
    ZoteroLocalAttachmentMirrorResult ensureLocalAttachmentMirror(const std::filesystem::path& source,
                                                                  const std::string& attachmentKey,
                                                                  const std::string& fileName) const noexcept;

    // The last component of `name` read as a path (trailing "/" ignored),
    // trimmed; "full-text.pdf" when that is empty, ".", ".." or holds a NUL.
    static std::string sanitizedAttachmentFileName(std::string_view name);

    // True for what the service uses as an object key: eight upper-case
    // ASCII letters or digits.
    static bool isAttachmentKey(std::string_view key);

private:
    ZoteroLocalAttachmentMirrorResult copyInto(const std::filesystem::path& source,
                                               const std::string& attachmentKey,
                                               const std::string& fileName) const;

    std::optional<std::filesystem::path> m_storageDirectory;
    UUIDFunction m_makeUUID;
};

} // namespace vellicor
