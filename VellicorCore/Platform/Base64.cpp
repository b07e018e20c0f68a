#include "Platform/Base64.h"

#include <algorithm>
#include <stdexcept>

#include <openssl/evp.h>

namespace vellicor {

std::string base64Encoded(std::string_view bytes) {
    // EVP_EncodeBlock takes an int length; encode in pieces that are a
    // multiple of three bytes so the pieces join without inner padding.
    constexpr std::size_t pieceLength = 3 * (1 << 20);
    std::string result;
    result.reserve((bytes.size() + 2) / 3 * 4 + 1);
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const std::size_t length = std::min(pieceLength, bytes.size() - offset);
        const std::size_t start = result.size();
        result.resize(start + (length + 2) / 3 * 4 + 1); // EVP_EncodeBlock writes a trailing NUL
        const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(result.data() + start),
                                            reinterpret_cast<const unsigned char*>(bytes.data() + offset),
                                            static_cast<int>(length));
        if (written < 0) {
            throw std::runtime_error("Base64 encoding failed");
        }
        result.resize(start + static_cast<std::size_t>(written));
        offset += length;
    }
    return result;
}

} // namespace vellicor
