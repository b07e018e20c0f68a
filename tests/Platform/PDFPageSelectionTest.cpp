/*
 * Checks how a PDFPageSelection becomes page indices. A document no longer than the first number
 * is taken whole; a longer one uses the picks, each a fraction of the page count plus an offset.
 */
#include "Platform/PDFPageSelection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vellicor {
namespace {

TEST(PDFPageSelectionTest, PicksAreHeldToTheDocumentAndGivenOnceInOrder) {
    const struct {
        const char* name;
        PDFPageSelection selection;
        int pageCount;
        std::vector<int> indices;
    } cases[] = {
        {"nothing selected", {}, 10, {}},
        {"document without pages", {5, {{0, 1}}}, 0, {}},
        {"negative page count", {5, {{0, 1}}}, -3, {}},
        {"every page of a short document", {5, {{0, 1}}}, 5, {0, 1, 2, 3, 4}},
        {"picks beyond the short length", {5, {{0, 1}, {1, 0}}}, 6, {0, 5}},
        {"first, middle, last", {0, {{1, 0}, {0.5, 0}, {0, 1}}}, 9, {0, 4, 8}},
        {"duplicates once", {0, {{0, 1}, {0, 1}, {0.01, 1}}}, 50, {0, 1}},
        {"before the first page", {0, {{0, -5}}}, 7, {0}},
        {"after the last page", {0, {{0, 100}, {3, 0}}}, 7, {6}},
        {"huge fractions and offsets",
         {0, {{1e300, 0}, {-1e300, 0}, {0, std::numeric_limits<int>::min()}}},
         7,
         {0, 6}},
        {"not a number", {0, {{std::nan(""), 1}}}, 7, {0}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Picks count pages from one, indices from zero: {0.01, 1} of 50 pages is 0.5, rounded up
        // to 1, plus 1, so page 2 and index 1. Values such as 1e300 do not fit an int, so they
        // must be limited before conversion.
        EXPECT_EQ(row.selection.indices(row.pageCount), row.indices);
    }
}

TEST(PDFPageSelectionTest, LargestCountBoundsEveryLength) {
    const PDFPageSelection selection{4, {{0, 1}, {0.5, 0}, {1, 0}}};
    EXPECT_EQ(selection.largestCount(), 4u);
    // The range crosses the switch at 4 pages: 4 pages give all four indices, 5 give at most three
    // picks.
    for (int pageCount = 0; pageCount < 40; ++pageCount) {
        EXPECT_LE(selection.indices(pageCount).size(), selection.largestCount()) << pageCount;
    }
}

} // namespace
} // namespace vellicor
