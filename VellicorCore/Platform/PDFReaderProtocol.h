#pragma once

#include "Platform/PDFReadPage.h"
#include "Platform/PDFReadRequest.h"
#include "Platform/PDFReading.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vellicor {

// The framing between the program and its PDF reader (vellicor-pdf-reader).
// Numbers are big-endian, doubles their IEEE 754 bits, texts length-prefixed.
//
// Request, on the reader's standard input:
//   "VPDFREQ\x01", u8 source (1: file, 2: bytes), u32 everyPageUpTo,
//   u32 pick count, per pick f64 fraction and i32 offset, u8 has image width,
//   f64 image width, u32 maximum text bytes, then u32 length and path (file)
//   or u64 length and the document's bytes (bytes); nothing after. A file
//   is handed to the reader open, as its descriptor `documentDescriptor`;
//   the path only names it, the reader opens nothing.
// Answer, on its standard output, written page by page as they are read:
//   "VPDFANS\x01", u32 page count; per page 'P', u32 index, f64 width,
//   f64 height, u8 flags (1: text, 2: PNG), then u32 length and text when
//   flagged, u32 length and PNG when flagged; finally 'E'.
//
// Decoding is strict: a size beyond the bounds below or beyond what the
// request allows, a page not selected or out of order, a missing end or a
// byte after it makes the whole input malformed. Pure functions; any thread.
class PDFReaderProtocol {
public:
    PDFReaderProtocol() = delete;

    static constexpr std::size_t maximumPathBytes = 4096;
    // The reader's descriptor that holds the document of a file request.
    static constexpr int documentDescriptor = 3;
    static constexpr std::size_t maximumDocumentBytes = 256 * 1024 * 1024;
    static constexpr std::size_t maximumPageTextBytes = 16 * 1024 * 1024;
    // A four-megapixel RGB image with PNG's row filters, stored uncompressed,
    // stays below 12.1 MB.
    static constexpr std::size_t maximumPNGBytes = 16 * 1024 * 1024;

    // The request's bytes (with the document's bytes when it has no path).
    static std::string encodeRequest(const PDFReadRequest& request);
    // The request; its `documentBytes` view into `input`. Nothing when the
    // input is malformed, exceeds a bound, or names a path with a NUL byte.
    static std::optional<PDFReadRequest> decodeRequest(std::string_view input);

    static std::string encodeAnswerStart(int pageCount);
    // A page's text longer than `maximumPageTextBytes` or PNG longer than
    // `maximumPNGBytes` is left out, so the answer stays decodable.
    static std::string encodeAnswerPage(const PDFReadPage& page);
    static std::string encodeAnswerEnd();

    // The reading answered for `options`; texts are repaired to valid UTF-8.
    // Nothing when the answer is malformed or does not fit the options.
    static std::optional<PDFReading> decodeAnswer(std::string_view answer, const PDFReadOptions& options);

    // The largest well-formed answer for these options.
    static std::size_t maximumAnswerBytes(const PDFReadOptions& options);

    // The longest prefix of `text` of at most `maximumBytes` bytes that does
    // not end inside a UTF-8 sequence.
    static std::string_view utf8Prefix(std::string_view text, std::size_t maximumBytes);
};

} // namespace vellicor
