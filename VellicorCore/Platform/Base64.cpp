/*
 * Converts between bytes and Base64 text, encoding through OpenSSL and decoding through a lookup
 * table built at compile time. The URL-safe pair wraps the standard pair: encoding rewrites the
 * finished text, and decoding restores the standard alphabet and padding first, so one decoder
 * holds all the strictness. Malformed text gives an empty optional, while a failed encode throws.
 */
#include "Platform/Base64.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

#include <openssl/evp.h>

namespace vellicor {

namespace {

constexpr int notBase64 = -1;

// Has an entry for all 256 byte values, so a lookup by unsigned char needs no range check. "="
// keeps notBase64.
constexpr std::array<int, 256> makeBase64DecodingTable() {
    std::array<int, 256> table{};
    table.fill(notBase64);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    }
    return table;
}

constexpr std::array<int, 256> base64DecodingTable = makeBase64DecodingTable();

} // namespace

std::string base64Encoded(std::string_view bytes) {
    // EVP_EncodeBlock takes an int length; encode in pieces that are a
    // multiple of three bytes so the pieces join without inner padding.
    constexpr std::size_t pieceLength = 3 * (1 << 20);
    std::string result;
    // Each three bytes, or the rest of them, become four characters: 4 bytes need (4 + 2) / 3 * 4
    // = 8, plus one for the NUL.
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
        // Cuts off the NUL, so the next piece joins directly onto this one.
        result.resize(start + static_cast<std::size_t>(written));
        offset += length;
    }
    return result;
}

std::string base64URLEncoded(std::string_view bytes) {
    std::string text = base64Encoded(bytes);
    while (!text.empty() && text.back() == '=') {
        text.pop_back();
    }
    for (char& c : text) {
        if (c == '+') {
            c = '-';
        } else if (c == '/') {
            c = '_';
        }
    }
    return text;
}

std::optional<std::string> base64Decoded(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        // The text has at least four characters here, so size() - 2 stays in range.
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t group = 0; group < text.size(); group += 4) {
        const bool last = group + 4 == text.size();
        const std::size_t digits = last ? 4 - padding : 4;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            int digit = 0;
            if (i < digits) {
                digit = base64DecodingTable[static_cast<unsigned char>(text[group + i])];
                if (digit == notBase64) {
                    return std::nullopt; // also a "=" anywhere but in the final padding
                }
            }
            // Padding positions shift in zeros, which keeps the bytes at fixed places: "TQ==" is
            // 19, 16, 0, 0, so value is 0x4D0000 and only 0x4D is appended.
            value = (value << 6) | static_cast<std::uint32_t>(digit);
        }
        bytes += static_cast<char>((value >> 16) & 0xFF);
        if (digits > 2) {
            bytes += static_cast<char>((value >> 8) & 0xFF);
        }
        if (digits > 3) {
            bytes += static_cast<char>(value & 0xFF);
        }
    }
    return bytes;
}

std::optional<std::string> base64URLDecoded(std::string_view text) {
    std::string standard(text);
    for (char& c : standard) {
        if (c == '-') {
            c = '+';
        } else if (c == '_') {
            c = '/';
        }
    }
    // Two leftover characters gain "==" and three gain "=". A single one gains "===", which
    // base64Decoded refuses because it expects a digit where the first "=" stands.
    while (standard.size() % 4 != 0) {
        standard += '=';
    }
    return base64Decoded(standard);
}

} // namespace vellicor
