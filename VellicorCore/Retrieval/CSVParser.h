#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

// The comma-separated reader of the journal catalogue files. A quoted cell
// may hold commas, doubled quotes and line breaks; LF, CR and CR LF all end a
// row. Pure and thread-safe.
struct CSVParser {
    using Row = std::vector<std::string>;

    // Every row of the text, in order. Ill-formed UTF-8 becomes U+FFFD, so
    // every cell is valid UTF-8; a byte-order mark before the first cell is
    // dropped. An empty line gives a row with one empty cell; empty input gives
    // no rows. Never fails.
    static std::vector<Row> parse(std::string_view data);
};

} // namespace vellicor
