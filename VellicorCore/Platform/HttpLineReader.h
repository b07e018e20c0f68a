#pragma once

#include "Platform/HttpStreamAction.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vellicor {

// Cuts a byte stream into lines as the bytes arrive, for server-sent events
// and line-delimited bodies. A line ends at "\n"; one "\r" before it is
// dropped. Bytes are passed on unchanged (no UTF-8 check). One reader per
// stream; not synchronised.
class HttpLineReader {
public:
    static constexpr std::size_t defaultMaximumLineLength = 8 * 1024 * 1024;

    // `maximumLineLength` bounds the bytes of one line before its "\n"
    // ("\r" included), so memory stays bounded on a stream without line ends.
    explicit HttpLineReader(std::size_t maximumLineLength = defaultMaximumLineLength);

    // Hands every line completed by `bytes` to `onLine`, in order; returns
    // stop as soon as the handler does (the rest is dropped). Throws
    // HttpError(tooLarge) when an unfinished line grows beyond the maximum.
    HttpStreamAction consume(std::string_view bytes, const HttpLineHandler& onLine);

    // At the end of the stream: hands an unterminated last line, if any, to `onLine`.
    HttpStreamAction finish(const HttpLineHandler& onLine);

private:
    std::size_t m_maximumLineLength;
    std::string m_line; // bytes of the current line so far, without "\n"
};

} // namespace vellicor
