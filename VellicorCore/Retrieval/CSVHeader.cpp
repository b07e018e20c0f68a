/*
 * Maps header names to column positions for reading later rows by name, and strips byte-order
 * marks from text.
 */
#include "Retrieval/CSVHeader.h"

namespace vellicor {

CSVHeader::CSVHeader(const std::vector<std::string>& headerRow) {
    for (std::size_t position = 0; position < headerRow.size(); ++position) {
        // emplace leaves an existing entry alone, which is how the first of two equal names wins.
        m_columns.emplace(headerRow[position], position);
    }
}

std::optional<std::string> CSVHeader::cell(const std::vector<std::string>& row, std::string_view name) const {
    const auto found = m_columns.find(std::string(name));
    if (found == m_columns.end() || found->second >= row.size()) {
        return std::nullopt;
    }
    return row[found->second];
}

void removeByteOrderMarks(std::string& text) {
    static constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    // The search resumes at the erased spot, so adjacent marks go too.
    for (auto at = text.find(byteOrderMark); at != std::string::npos; at = text.find(byteOrderMark, at)) {
        text.erase(at, byteOrderMark.size());
    }
}

} // namespace vellicor
