#pragma once

#include <string>
#include <string_view>

namespace vellicor {

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

// MD5 (RFC 1321) of the bytes as 32 lower-case hexadecimal digits. Only for
// protocols that name it (file checksums); never for anything secret.
std::string md5Hex(std::string_view bytes);

// Cryptographically secure random bytes (OpenSSL). Throws std::runtime_error
// when the generator cannot be seeded, which never happens on a working system.
std::string secureRandomBytes(std::size_t count);

} // namespace vellicor
