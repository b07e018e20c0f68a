#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellicor {

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

// SHA-256 of the bytes: the 32 raw digest bytes.
std::string sha256Digest(std::string_view bytes);

// MD5 (RFC 1321) of the bytes as 32 lower-case hexadecimal digits. Only for
// protocols that name it (file checksums); never for anything secret.
std::string md5Hex(std::string_view bytes);

// Cryptographically secure random bytes (OpenSSL). Throws std::runtime_error
// when the generator cannot be seeded, which never happens on a working system.
std::string secureRandomBytes(std::size_t count);

// Whether `signature` is a valid RSASSA-PKCS1-v1_5 signature with SHA-256
// (RS256) of `message` under the RSA public key with this modulus and public
// exponent (unsigned big-endian bytes; leading zero bytes allowed). A key
// that cannot be built or used (an empty or absurd modulus, an even
// exponent, ...) verifies nothing. Pure; any thread.
bool verifyRSASHA256Signature(std::string_view modulus, std::string_view exponent, std::string_view message,
                              std::string_view signature);

} // namespace vellicor
