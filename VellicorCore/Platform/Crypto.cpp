#include "Platform/Crypto.h"

#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace vellicor {
namespace {

std::string cryptoHexDigest(std::string_view bytes, const EVP_MD* algorithm, const char* failure) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, algorithm, nullptr) != 1) {
        throw std::runtime_error(failure);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string result;
    result.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        result += hex[digest[i] >> 4];
        result += hex[digest[i] & 0x0F];
    }
    return result;
}

} // namespace

std::string sha256Hex(std::string_view bytes) {
    return cryptoHexDigest(bytes, EVP_sha256(), "SHA-256 failed");
}

std::string md5Hex(std::string_view bytes) {
    return cryptoHexDigest(bytes, EVP_md5(), "MD5 failed");
}

std::string secureRandomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    if (count > 0 &&
        RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
        throw std::runtime_error("secure random generator unavailable");
    }
    return bytes;
}

} // namespace vellicor
