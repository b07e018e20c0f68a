#pragma once

#include <filesystem>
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

} // namespace vellicor
