/*
 * Checks PDFPageImageSize::fitting, which turns a page size and a wanted width into whole pixels.
 * The height follows the page's proportions, then limits on shape and total pixels apply; a letter
 * page at 1400 gives 1400 × 792 / 612, rounded to 1812. Input that is not finite gives no size.
 */
#include "Platform/PDFPageImageSize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vellicor {
namespace {

TEST(PDFPageImageSizeTest, PageShapesWithinTheAspectAndPixelBounds) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        PDFPageSize page;
        double width;
        std::optional<PDFPageImageSize> size;
    } cases[] = {
        {"letter", {612, 792}, 1400, PDFPageImageSize{1400, 1812}},
        {"A4", {595.28, 841.89}, 1400, PDFPageImageSize{1400, 1980}},
        {"landscape", {842, 595}, 1400, PDFPageImageSize{1400, 989}},
        {"a strip: at least a tenth as high", {5000, 10}, 1400, PDFPageImageSize{1400, 140}},
        {"a ribbon: scaled into four megapixels", {10, 5000}, 1400, PDFPageImageSize{632, 6324}},
        {"zero-sized page", {0, 0}, 1400, PDFPageImageSize{1400, 140}},
        {"too wide asked: 10,000 at most, then the pixel cap", {612, 792}, 1e9, PDFPageImageSize{1758, 2275}},
        {"below one pixel", {612, 792}, -5, PDFPageImageSize{1, 1}},
        {"width not a number", {612, 792}, std::nan(""), std::nullopt},
        {"infinite width", {612, 792}, infinity, std::nullopt},
        {"page height not a number", {612, std::nan("")}, 1400, std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto size = PDFPageImageSize::fitting(row.page, row.width);
        EXPECT_EQ(size, row.size);
        if (size) {
            // Multiplied as doubles so the product cannot overflow an int. The ribbon is held to
            // ten times its width and scaled to about 632.5 × 6324.6; cutting off the fractions
            // keeps it within the cap, where rounding both up would pass four million.
            EXPECT_LE(static_cast<double>(size->width) * size->height, PDFPageImageSize::maximumPixels);
        }
    }
}

} // namespace
} // namespace vellicor
