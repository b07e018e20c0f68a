#pragma once

#include "Platform/JsonFwd.h"

#include <cstddef>
#include <string>

namespace vellicor {

// The JSON text of a model request body. A full-text analysis carries its
// page images as data URLs of several hundred kilobytes each; written by the
// JSON library they would be escaped byte by byte and held twice. Pure; any
// thread.
namespace RequestBodyEncoding {

// Texts at least this long are set aside and written back as they are when
// nothing in them needs escaping.
inline constexpr std::size_t longTextLength = 4096;

// The compact text of `body`, byte for byte what its dump with invalid UTF-8
// replaced gives. Long texts of printable ASCII without quotes or
// backslashes (Base64 data URLs) are moved out of `body` before it is
// written and copied into their places afterwards; `body` is consumed.
// Throws what the JSON library throws for an unwritable value.
std::string encode(Json&& body);

} // namespace RequestBodyEncoding

} // namespace vellicor
