#pragma once

namespace vellicor {

// One page chosen relative to a document's length: the 1-based page
// round(fraction × page count) + offset (halves away from zero, the product
// in double precision), held to the first and last page. {0, 1} is the first
// page, {1, 0} the last, {0.5, 0} the middle one. A plain value.
struct PDFPagePick {
    double fraction = 0;
    int offset = 1;

    bool operator==(const PDFPagePick&) const = default;
};

} // namespace vellicor
