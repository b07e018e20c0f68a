#pragma once

#include <string>
#include <string_view>

namespace vellicor {

// Standard Base64 (RFC 4648 alphabet, "=" padding) in one line, without
// line breaks. Pure; any thread.
std::string base64Encoded(std::string_view bytes);

} // namespace vellicor
