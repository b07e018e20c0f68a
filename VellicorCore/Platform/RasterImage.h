#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// An opaque picture in memory: rows top to bottom, each pixel one 32-bit word
// 0x00RRGGBB in the machine's byte order (the top byte is ignored). A plain value.
struct RasterImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // width × height words, row after row

    // The picture as PNG (8-bit RGB, no alpha) through cairo; nothing for an
    // empty picture, one whose pixel count does not match its size, or when
    // the encoder fails.
    std::optional<std::string> pngData() const;

    bool operator==(const RasterImage&) const = default;
};

} // namespace vellicor
