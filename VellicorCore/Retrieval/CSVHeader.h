#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vellicor {

// Column positions of a catalogue file by header name, for reading the cells
// of later rows by name. Header texts are used exactly as parsed; when a name
// occurs twice the first column counts. Immutable after construction.
class CSVHeader {
public:
    explicit CSVHeader(const std::vector<std::string>& headerRow);

    // The cell of `row` under the header `name`; nothing when the header
    // lacks the name or the row is too short to reach its column.
    std::optional<std::string> cell(const std::vector<std::string>& row, std::string_view name) const;

private:
    std::unordered_map<std::string, std::size_t> m_columns;
};

// Removes every U+FEFF from the text (a byte-order mark saved by editors in
// front of the first header cell).
void removeByteOrderMarks(std::string& text);

} // namespace vellicor
