#include "Retrieval/CSVParser.h"

#include "Platform/UnicodeText.h"
#include "Retrieval/CSVHeader.h"

namespace vellicor {

std::vector<CSVParser::Row> CSVParser::parse(std::string_view data) {
    // Walking bytes is safe: the structural characters are ASCII and never
    // occur inside a multi-byte UTF-8 sequence.
    const std::string text = repairUTF8(data);
    std::vector<Row> rows;
    Row row;
    std::string cell;
    bool inQuotes = false;
    // A quoted cell exists even when empty: a last row of just "" is a row.
    bool cellQuoted = false;
    const auto endCell = [&] {
        row.push_back(std::move(cell));
        cell.clear();
        cellQuoted = false;
    };
    const auto endRow = [&] {
        endCell();
        rows.push_back(std::move(row));
        row.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            if (c != '"') {
                cell += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else {
                inQuotes = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            // Also in the middle of a cell: the quote itself is not kept.
            inQuotes = true;
            cellQuoted = true;
            break;
        case ',':
            endCell();
            break;
        case '\r':
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            endRow();
            break;
        case '\n':
            endRow();
            break;
        default:
            cell += c;
        }
    }
    if (!cell.empty() || !row.empty() || cellQuoted) {
        endRow();
    }
    if (!rows.empty() && !rows.front().empty()) {
        removeByteOrderMarks(rows.front().front());
    }
    return rows;
}

} // namespace vellicor
