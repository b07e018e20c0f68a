/*
 * Splits CSV text into rows of cells. parse repairs the encoding and cuts the text at line ends,
 * then parseLine reads each piece with a fresh quote state, so an unclosed quote affects its own
 * row only.
 */
#include "Retrieval/TopicCSVParser.h"

#include "Platform/UnicodeText.h"
#include "Retrieval/CSVHeader.h"

namespace vellicor {

std::vector<TopicCSVParser::Row> TopicCSVParser::parse(std::string_view data) {
    const std::string text = repairUTF8(data);
    std::vector<Row> rows;
    std::size_t lineStart = 0;
    const auto takeLine = [&](std::size_t lineEnd) {
        // Also drops the empty piece after a final line break.
        if (lineEnd > lineStart) {
            rows.push_back(parseLine(std::string_view(text).substr(lineStart, lineEnd - lineStart)));
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            takeLine(i);
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            lineStart = i + 1;
        }
    }
    takeLine(text.size());
    // Left in place, the mark would become part of the first column's name.
    if (!rows.empty() && !rows.front().empty()) {
        removeByteOrderMarks(rows.front().front());
    }
    return rows;
}

TopicCSVParser::Row TopicCSVParser::parseLine(std::string_view line) {
    Row cells;
    std::string cell;
    bool inQuotes = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inQuotes) {
            // Inside quotes a comma is plain text: "a, ""b""" is read as a, "b".
            if (c != '"') {
                cell += c;
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                cell += '"';
                ++i;
            } else {
                inQuotes = false;
            }
        } else if (c == '"') {
            inQuotes = true;
        } else if (c == ',') {
            cells.push_back(std::move(cell));
            // Gives the moved-from string a defined empty state before it is reused.
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells.push_back(std::move(cell));
    return cells;
}

} // namespace vellicor
