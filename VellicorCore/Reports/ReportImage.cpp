/*
 * Decodes PNG bytes held in memory into a tightly packed block of premultiplied 32-bit pixels. The
 * header is read first, so bytes that are not a PNG, an empty picture and one above the pixel
 * limit are turned away before cairo allocates a surface. Cairo then pulls the data through a read
 * callback, and the rows are copied out without its row padding. A failure at any step gives an
 * empty optional.
 */
#include "Reports/ReportImage.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace vellicor {
namespace detail::report_image {

// The callback's position in the bytes. It only views them, so they must stay alive until decoding
// ends.
struct PNGReader {
    std::string_view bytes;
    std::size_t offset = 0;
};

cairo_status_t readPNGBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<PNGReader*>(closure);
    // The offset never passes the size, so this subtraction cannot wrap. A request beyond the end
    // fails whole, and a truncated file ends as a cairo error, not as a partly filled picture.
    if (reader->bytes.size() - reader->offset < length) {
        return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(data, reader->bytes.data() + reader->offset, length);
    reader->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

// Pictures above this many pixels are refused before decoding: cairo would
// otherwise allocate what the header asks for.
constexpr std::uint64_t maximumPixels = 40'000'000;

// The size the PNG header declares, when the bytes start like a PNG.
std::optional<std::uint64_t> declaredPixels(std::string_view bytes) {
    constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
    // PNG puts the width at bytes 16 to 19 and the height at 20 to 23, so 24 bytes are the least
    // that can be read here.
    if (bytes.size() < 24 || bytes.substr(0, 8) != signature || bytes.substr(12, 4) != "IHDR") {
        return std::nullopt;
    }
    auto bigEndian = [&](std::size_t at) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        }
        return value;
    };
    // Two 32-bit factors fit a 64-bit product. A header of 8000 by 5000 gives 40,000,000, which is
    // still accepted.
    return bigEndian(16) * bigEndian(20);
}

} // namespace detail::report_image

std::optional<ReportImage> ReportImage::decodePNG(std::string_view bytes) {
    using namespace detail::report_image;
    const auto pixels = declaredPixels(bytes);
    if (!pixels || *pixels == 0 || *pixels > maximumPixels) {
        return std::nullopt;
    }
    PNGReader reader{bytes};
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create_from_png_stream(readPNGBytes, &reader), cairo_surface_destroy);
    // Cairo reports failure through an error surface, not a null pointer, so the status has to be
    // asked.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return std::nullopt;
    }
    // cairo decodes every PNG to 32-bit pixels, opaque ones without alpha.
    const cairo_format_t format = cairo_image_surface_get_format(surface.get());
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) {
        return std::nullopt;
    }
    cairo_surface_flush(surface.get());
    ReportImage image;
    image.width = cairo_image_surface_get_width(surface.get());
    image.height = cairo_image_surface_get_height(surface.get());
    if (image.width <= 0 || image.height <= 0) {
        return std::nullopt;
    }
    const int stride = cairo_image_surface_get_stride(surface.get());
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    for (int row = 0; row < image.height; ++row) {
        auto* target =
            image.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(image.width);
        // The stride may be larger than four bytes per pixel times the width, so rows are copied
        // one by one.
        std::memcpy(target, data + static_cast<std::size_t>(row) * static_cast<std::size_t>(stride),
                    static_cast<std::size_t>(image.width) * 4);
        if (format == CAIRO_FORMAT_RGB24) {
            // RGB24 leaves the top byte undefined; setting it to 255 makes the pixel a valid
            // opaque ARGB32 word.
            std::for_each(target, target + image.width, [](std::uint32_t& pixel) { pixel |= 0xFF000000u; });
        }
    }
    return image;
}

} // namespace vellicor
