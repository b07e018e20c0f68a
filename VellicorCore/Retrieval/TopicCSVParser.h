#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

// The line-based reader of the topic catalogue file: every line is one row,
// so a line break never stays inside a cell, quoted or not. Pure and
// thread-safe.
struct TopicCSVParser {
    using Row = std::vector<std::string>;

    // The rows of the non-empty lines (LF, CR and CR LF all end a line).
    // Ill-formed UTF-8 becomes U+FFFD; a byte-order mark before the first
    // cell is dropped. Never fails.
    static std::vector<Row> parse(std::string_view data);

    // The cells of one line; quotes group commas and a doubled quote is one
    // quote. The last cell is always present, so "a," gives "a" and "".
    static Row parseLine(std::string_view line);
};

} // namespace vellicor
