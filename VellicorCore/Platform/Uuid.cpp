/*
 * Builds version 4 UUID text from sixteen random bytes.
 */
#include "Platform/Uuid.h"

#include "Platform/Crypto.h"
#include "Platform/HexText.h"

namespace vellicor {

std::string makeUUIDString() {
    std::string bytes = secureRandomBytes(16);
    // The high four bits become the version: 0xAB turns into 0x4B.
    bytes[6] = static_cast<char>((static_cast<unsigned char>(bytes[6]) & 0x0F) | 0x40);
    // The top two bits become the variant, 10: 0xFF turns into 0xBF.
    bytes[8] = static_cast<char>((static_cast<unsigned char>(bytes[8]) & 0x3F) | 0x80);
    const std::string hex = hexEncoded(bytes, HexCase::upper);
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) +
           '-' + hex.substr(20);
}

} // namespace vellicor
