/*
 * Finds each "\n" in an incoming chunk and hands the text before it to the handler, holding in
 * m_line only a tail that has no line end yet. The chunks go through consume in stream order, and
 * finish comes after the last one to release that tail. The view a handler gets points into the
 * chunk or a local string, so it must not be kept after the call.
 */
#include "Platform/HttpLineReader.h"

#include "Platform/HttpError.h"

namespace vellicor {

namespace {

// Works on the joined line, so a "\r" that ended the previous chunk is dropped too.
std::string_view withoutCarriageReturn(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

} // namespace

HttpLineReader::HttpLineReader(std::size_t maximumLineLength)
    : m_maximumLineLength(maximumLineLength) {}

HttpStreamAction HttpLineReader::consume(std::string_view bytes, const HttpLineHandler& onLine) {
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        const auto piece = bytes.substr(0, end);
        // Counts the buffered bytes as well, before anything is appended, so m_line never outgrows
        // the limit.
        if (m_line.size() + piece.size() > m_maximumLineLength) {
            throw HttpError(HttpErrorKind::tooLarge, "line longer than the limit");
        }
        if (end == std::string_view::npos) {
            m_line.append(piece);
            return HttpStreamAction::proceed;
        }
        HttpStreamAction action;
        if (m_line.empty()) {
            // The common case: the whole line sits in this chunk; no copy.
            action = onLine(withoutCarriageReturn(piece));
        } else {
            m_line.append(piece);
            // The buffer is emptied before the handler runs, so a stop or an exception from it
            // leaves no old bytes to prefix the next line.
            const std::string line = std::move(m_line);
            m_line.clear();
            action = onLine(withoutCarriageReturn(line));
        }
        if (action == HttpStreamAction::stop) {
            return action;
        }
        bytes.remove_prefix(end + 1);
    }
    return HttpStreamAction::proceed;
}

HttpStreamAction HttpLineReader::finish(const HttpLineHandler& onLine) {
    if (m_line.empty()) {
        return HttpStreamAction::proceed;
    }
    const std::string line = std::move(m_line);
    m_line.clear();
    return onLine(withoutCarriageReturn(line));
}

} // namespace vellicor
