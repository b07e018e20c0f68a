#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vellicor {

// The Exec value of a desktop entry that starts `program` without arguments:
// the path in double quotes, escaped so that a reader that undoes the
// string-value rule and then the quoting rule gets the path back, byte for
// byte. Nothing for a path that is not absolute, not UTF-8, or holds a
// control character: no escaping can carry those through an Exec line.
// Pure, thread-safe.
std::optional<std::string> desktopEntryExecValue(const std::filesystem::path& program);

} // namespace vellicor
