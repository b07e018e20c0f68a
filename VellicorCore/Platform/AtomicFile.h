#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vellicor {

// Replaces the file at `path` with `bytes` as one step: the bytes go to a new
// file beside it (created with `permissions`, never wider), are flushed to
// disk, and the new file is renamed over the old one, so a reader sees the
// old file or the new one, never a part. The folder must exist. Throws
// std::filesystem::filesystem_error; the old file is then untouched and no
// temporary file is left behind. Blocks on the disk; any thread.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::filesystem::perms permissions);

// The same, but the new file's mode is `permissions` narrowed by the
// process's umask, as for a document the user saves and may share.
void writeUserFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                             std::filesystem::perms permissions);

// Writes `bytes` as a new file in `folder` under the first of the names
// `nameFor(0)`, `nameFor(1)`, … that names nothing yet (a file, a folder or
// a link, dangling or not), until `nameFor` gives nothing. The bytes go to a
// temporary file beside it first (mode `permissions` narrowed by the umask,
// flushed to disk), which then takes the name in one step that never
// replaces anything (renameat2 with RENAME_NOREPLACE, else a hard link), so
// two writers at once never share a name and a file that appeared meanwhile
// is never overwritten. Returns the path written. Throws
// std::filesystem::filesystem_error (EEXIST when every name was taken); no
// temporary file is left behind. The folder must exist. Blocks on the disk.
std::filesystem::path
writeUserFileUnderFreeName(const std::filesystem::path& folder, std::string_view bytes,
                           std::filesystem::perms permissions,
                           const std::function<std::optional<std::string>(int attempt)>& nameFor);

} // namespace vellicor
