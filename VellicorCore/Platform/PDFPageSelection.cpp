/*
 * Turns page picks into sorted 0-based indices once the page count is known, and bounds how many
 * pages a selection can name.
 */
#include "Platform/PDFPageSelection.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace vellicor {

std::vector<int> PDFPageSelection::indices(int pageCount) const {
    if (pageCount <= 0) {
        return {};
    }
    if (pageCount <= everyPageUpTo) {
        std::vector<int> every(static_cast<std::size_t>(pageCount));
        for (int index = 0; index < pageCount; ++index) {
            every[static_cast<std::size_t>(index)] = index;
        }
        return every;
    }
    // The set sorts the pages and merges picks that meet: of 3 pages, {0, 1} and {0.5, -1} both
    // give page 1.
    std::set<int> unique;
    const double n = pageCount;
    for (const PDFPagePick& pick : picks) {
        const double product = pick.fraction * n;
        // A fraction far outside 0...1 lands on the nearer end (not a number on the first page).
        const double clamped = std::isnan(product) ? 0.0 : std::clamp(product, -n - 1, 2 * n + 1);
        // Of 10 pages, {0.5, 0} gives page 5, index 4; long long keeps a large offset from
        // overflowing the sum.
        const long long page = std::clamp<long long>(std::llround(clamped) + pick.offset, 1, pageCount);
        unique.insert(static_cast<int>(page - 1));
    }
    return {unique.begin(), unique.end()};
}

std::size_t PDFPageSelection::largestCount() const {
    return std::max<std::size_t>(static_cast<std::size_t>(std::max(everyPageUpTo, 0)), picks.size());
}

} // namespace vellicor
