/*
 * Encodes a small image as PNG, checks the header bytes directly, then lets cairo decode the data
 * from memory and compares every pixel with the source. Images whose size and pixel count disagree
 * must give no data.
 */
#include "Platform/RasterImage.h"

#include <cairo.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vellicor {
namespace {

struct PNGReader {
    // Only a reference, so the encoded string must outlive the reader.
    const std::string& png;
    std::size_t offset = 0;

    // Static because cairo takes a plain function pointer; the reader itself comes back through
    // closure.
    static cairo_status_t read(void* closure, unsigned char* data, unsigned int length) {
        auto* reader = static_cast<PNGReader*>(closure);
        // Cairo wants exactly length bytes, so a shortfall is an error and nothing is copied.
        if (reader->offset + length > reader->png.size()) {
            return CAIRO_STATUS_READ_ERROR;
        }
        std::memcpy(data, reader->png.data() + reader->offset, length);
        reader->offset += length;
        return CAIRO_STATUS_SUCCESS;
    }
};

TEST(RasterImageTest, EncodesOpaqueRGBThatDecodesToTheSamePixels) {
    const RasterImage image{3, 2, {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF, 0x00000000, 0x00123456}};
    const auto png = image.pngData();
    ASSERT_TRUE(png);
    // 33 bytes are the 8 of the signature and the 25 of the IHDR chunk, which the fixed offsets
    // below read.
    ASSERT_GT(png->size(), 33u);
    EXPECT_EQ(png->substr(0, 8), "\x89PNG\r\n\x1A\n");
    EXPECT_EQ(png->substr(12, 4), "IHDR");
    EXPECT_EQ(png->substr(16, 8), std::string("\0\0\0\x03\0\0\0\x02", 8)); // width, height
    EXPECT_EQ((*png)[24], 8);                                              // bit depth
    EXPECT_EQ((*png)[25], 2);                                              // colour type: RGB without alpha

    PNGReader reader{*png};
    cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(PNGReader::read, &reader);
    ASSERT_EQ(cairo_surface_status(decoded), CAIRO_STATUS_SUCCESS);
    // Rows may be padded, so the step between them comes from cairo, not from 3 * 4.
    const int stride = cairo_image_surface_get_stride(decoded);
    const unsigned char* data = cairo_image_surface_get_data(decoded);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, data + y * stride + x * 4, 4);
            // Cairo leaves the top byte undefined for images without alpha, so only the colour is
            // compared; x 2, y 1 is pixel 5, 0x123456.
            EXPECT_EQ(pixel & 0x00FFFFFF, image.pixels[y * 3 + x]) << x << "," << y;
        }
    }
    cairo_surface_destroy(decoded);
}

TEST(RasterImageTest, EmptyOrInconsistentImagesGiveNothing) {
    EXPECT_FALSE(RasterImage{}.pngData());
    // Four pixels are needed, three are given.
    EXPECT_FALSE((RasterImage{2, 2, {0, 0, 0}}.pngData()));
    EXPECT_FALSE((RasterImage{-1, 2, {}}.pngData()));
}

} // namespace
} // namespace vellicor
