#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vellicor {

// A decoded picture for the report PDF: rows top to bottom, each pixel one
// 32-bit word 0xAARRGGBB with the colour premultiplied by alpha (cairo's
// ARGB32 layout) in the machine's byte order. A plain value.
struct ReportImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // width × height words

    // The first image of PNG bytes; nothing for bytes that are not a PNG
    // cairo can decode, or an empty picture. Any thread.
    static std::optional<ReportImage> decodePNG(std::string_view bytes);

    bool operator==(const ReportImage&) const = default;
};

} // namespace vellicor
