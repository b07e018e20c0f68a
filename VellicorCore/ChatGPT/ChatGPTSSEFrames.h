#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

// Cuts the body of a server-sent event stream into event payloads: the
// texts of an event's "data:" lines joined with "\n", handed over when the
// blank line that ends the event arrives. Event names, ids, retry fields and
// comments are skipped. An event the stream never ends with a blank line is
// never handed over: a stream cut off in the middle of an event must not
// pass for a finished one. One reader per stream; not synchronised.
class ChatGPTSSEFrames {
public:
    // Longest line, in bytes, before its line feed (a carriage return
    // before the line feed counts).
    static constexpr std::size_t maximumLineBytes = 2'000'000;

    // Adds bytes of the current line; `bytes` holds no line feed. Throws
    // AppError::llm "订阅流事件过大。" once the line is over the limit.
    void append(std::string_view bytes);

    // The line feed of the current line arrived: reads the line and returns
    // the payload of the event it ends, if it is a blank line after data
    // lines. Throws AppError::llm "订阅流编码无效。" for a line that is not
    // UTF-8.
    std::optional<std::string> consumeLine();

private:
    std::string m_line;                   // the current line so far, without its line feed
    std::vector<std::string> m_dataLines; // payloads of the current event's "data:" lines
};

} // namespace vellicor
