#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellicor {

// All functions are pure and may run on any thread.

// Standard Base64 (RFC 4648 alphabet, "=" padding) in one line, without
// line breaks.
std::string base64Encoded(std::string_view bytes);

// The URL-safe alphabet of RFC 4648 section 5 ("-" and "_" for "+" and "/")
// without "=" padding, as OAuth and JSON Web Signature write their values.
std::string base64URLEncoded(std::string_view bytes);

// Strict standard Base64: a length that is a multiple of four, only the
// standard alphabet, and "=" only as one or two final padding characters.
// Nothing for any other text. Unused low bits of the last group are ignored.
std::optional<std::string> base64Decoded(std::string_view text);

// A JSON Web Signature segment: "-" and "_" read as "+" and "/", the missing
// "=" padding added, then decoded strictly as by base64Decoded. A segment
// whose last group would hold a single character does not decode.
std::optional<std::string> base64URLDecoded(std::string_view text);

} // namespace vellicor
