#pragma once

#include <functional>
#include <string>

namespace vellicor {

// A new random (version 4) UUID in upper-case hyphenated text,
// e.g. "3F2504E0-4F89-41D3-9A0C-0305E82C3301".
std::string makeUUIDString();

// Injected wherever new ids are made, so tests can name them.
using UUIDFunction = std::function<std::string()>;

} // namespace vellicor
