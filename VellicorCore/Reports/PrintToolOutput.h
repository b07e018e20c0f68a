#pragma once

#include "Platform/ChildProcess.h"
#include "Reports/PrintToolSettings.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

// Shared by the spooler and the catalog: how a CUPS tool is started and
// how what it said is read. Pure functions; any thread.

// The run of one tool with the settings' environment and timeout.
ChildProcess::Options printToolOptions(const PrintToolSettings& tools,
                                       const std::filesystem::path& executable,
                                       const std::vector<std::string>& arguments);

// A stream as text: the bytes when they are UTF-8, else nothing.
std::string printToolText(std::string_view bytes);

// Standard output and standard error, each decoded and trimmed, the
// non-empty ones joined by a line feed (output first).
std::string printToolMessages(const ChildProcess::Result& result);

// Tool output put into an error message is cut after this many characters.
inline constexpr std::size_t maximumToolMessageCharacters = 1000;
// The text, cut after `maximumToolMessageCharacters` user-perceived
// characters with "…" after it.
std::string cappedToolMessage(std::string_view text);

// "30 秒": the timeout in whole seconds (at least 1).
std::string printToolTimeoutText(const PrintToolSettings& tools);

} // namespace vellicor
