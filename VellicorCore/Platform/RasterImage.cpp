/*
 * Turns the packed 32-bit pixels into PNG bytes by lending them to a cairo surface, whose encoder
 * passes its output to a callback that collects it in a string.
 */
#include "Platform/RasterImage.h"

#include <cairo.h>

#include <limits>

namespace vellicor {
namespace {

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    try {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    } catch (...) { // no exception may cross cairo's C frames
        return CAIRO_STATUS_WRITE_ERROR;
    }
}

} // namespace

std::optional<std::string> RasterImage::pngData() const {
    // Zero and negative sizes go first, since height is a divisor and a negative value would turn
    // huge as size_t. The division keeps width * height * 4 within int without overflowing itself:
    // at height 1000 the widest picture is 536870.
    if (width <= 0 || height <= 0 ||
        static_cast<std::size_t>(width) >
            std::numeric_limits<int>::max() / 4 / static_cast<std::size_t>(height) ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        return std::nullopt;
    }
    const int stride = width * 4;
    // The rows lie in `pixels` without padding, so cairo has to accept exactly four bytes per
    // pixel as the row length.
    if (cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width) != stride) {
        return std::nullopt;
    }
    // cairo only reads the pixels while writing PNG; the surface borrows them.
    auto* data = reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(pixels.data()));
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(data, CAIRO_FORMAT_RGB24, width, height, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    std::string png;
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, appendToString, &png);
    // Released before the status is looked at, so success and failure both free it.
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        return std::nullopt;
    }
    return png;
}

} // namespace vellicor
