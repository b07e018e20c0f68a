/*
 * Rebuilds event payloads from a byte stream that may be cut at any point. The caller appends the
 * pieces of a line and calls consumeLine at its line feed; data lines pile up until a blank line
 * releases them joined.
 */
#include "ChatGPT/ChatGPTSSEFrames.h"

#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"

namespace vellicor {

void ChatGPTSSEFrames::append(std::string_view bytes) {
    // Tested before appending, so the buffer itself does not outgrow the limit.
    if (m_line.size() + bytes.size() > maximumLineBytes) {
        throw AppError::llm("订阅流事件过大。");
    }
    m_line.append(bytes);
}

std::optional<std::string> ChatGPTSSEFrames::consumeLine() {
    std::string line = std::move(m_line);
    m_line.clear();
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    // Checked on the whole line, since a multi-byte character may be split between two appended
    // pieces.
    if (!isValidUTF8(line)) {
        throw AppError::llm("订阅流编码无效。");
    }
    if (line.empty()) {
        if (m_dataLines.empty()) {
            return std::nullopt;
        }
        std::string payload;
        for (std::size_t i = 0; i < m_dataLines.size(); ++i) {
            if (i > 0) {
                payload.push_back('\n');
            }
            payload += m_dataLines[i];
        }
        m_dataLines.clear();
        return payload;
    }
    constexpr std::string_view dataField = "data:";
    if (line.starts_with(dataField)) {
        std::string_view payload = std::string_view(line).substr(dataField.size());
        if (payload.starts_with(' ')) {
            payload.remove_prefix(1); // one space only: a second one belongs to the payload
        }
        m_dataLines.emplace_back(payload);
    }
    return std::nullopt;
}

} // namespace vellicor
