#pragma once

#include "Platform/PDFPagePick.h"

#include <cstddef>
#include <vector>

namespace vellicor {

// Which pages of a document to read, said before its length is known: every
// page of a document of at most `everyPageUpTo` pages, otherwise the pages of
// the picks. The default selects no page. A plain value.
struct PDFPageSelection {
    int everyPageUpTo = 0;
    std::vector<PDFPagePick> picks;

    // The most pages any selection may name, so a reader's answer stays bounded.
    static constexpr std::size_t maximumPages = 64;

    // 0-based indices, ascending, without duplicates; none for a document
    // without pages. Pure.
    std::vector<int> indices(int pageCount) const;

    // The most pages this selection names for any length.
    std::size_t largestCount() const;

    bool operator==(const PDFPageSelection&) const = default;
};

} // namespace vellicor
