/*
 * Writes and parses both directions of the framing. PDFReaderProcess sends encodeRequest's bytes
 * and passes the reply to decodeAnswer; decodeRequest and the encodeAnswer functions are the
 * opposite ends. An answer is one start, then page frames in ascending order, then one end, joined
 * without separators. Both decoders read through a cursor whose failure is permanent, so they can
 * read several fields and check once, as long as they check before relying on a value.
 */
#include "Platform/PDFReaderProtocol.h"

#include "Platform/UnicodeText.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vellicor {
namespace {

constexpr std::string_view requestMagic("VPDFREQ\x01", 8);
constexpr std::string_view answerMagic("VPDFANS\x01", 8);
constexpr std::string_view pngSignature("\x89PNG\r\n\x1A\n", 8);
constexpr std::uint8_t sourceFile = 1;
constexpr std::uint8_t sourceBytes = 2;
constexpr char pageFrame = 'P';
constexpr char endFrame = 'E';
// The two flags are separate bits, so a page with both text and PNG carries 3.
constexpr std::uint8_t hasText = 1;
constexpr std::uint8_t hasPNG = 2;
// Tag, index, width, height, flags and both lengths of one page frame.
constexpr std::size_t pageFrameOverhead = 1 + 4 + 8 + 8 + 1 + 4 + 4;

template <typename Unsigned>
void appendReaderNumber(std::string& out, Unsigned value) {
    // Most significant byte first: a u32 of 258 becomes 00 00 01 02. The shift is signed because
    // the loop ends when it reaches -8.
    for (int shift = static_cast<int>(sizeof(Unsigned) * 8) - 8; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

void appendReaderDouble(std::string& out, double value) {
    // Sending the bits gives back exactly the same double, with no rounding through text.
    appendReaderNumber(out, std::bit_cast<std::uint64_t>(value));
}

// Reads the framing from the front of the input; every read fails once the
// input runs short, and stays failed.
class ReaderFrameCursor {
public:
    explicit ReaderFrameCursor(std::string_view input)
        : m_rest(input) {}

    bool good() const { return m_good; }
    bool atEnd() const { return m_good && m_rest.empty(); }
    std::string_view rest() const { return m_rest; }

    // Takes the next `count` bytes as a view into the input, without copying. A read that does not
    // fit consumes nothing and makes all later reads fail.
    std::string_view bytes(std::size_t count) {
        if (!m_good || m_rest.size() < count) {
            m_good = false;
            return {};
        }
        const auto taken = m_rest.substr(0, count);
        m_rest.remove_prefix(count);
        return taken;
    }

    // Gives 0 after a failed read, which looks like a real 0, so callers must ask good() or
    // atEnd() before they accept the input.
    template <typename Unsigned>
    Unsigned number() {
        const auto taken = bytes(sizeof(Unsigned));
        Unsigned value = 0;
        for (const char byte : taken) {
            // The unsigned cast matters where char is signed: a byte such as 0x80 would otherwise
            // be sign-extended and overwrite the higher bytes with ones.
            value = static_cast<Unsigned>((value << 8) | static_cast<unsigned char>(byte));
        }
        return value;
    }

    double real() { return std::bit_cast<double>(number<std::uint64_t>()); }

    // A u32 length no larger than `limit`, then that many bytes.
    std::optional<std::string_view> sized(std::size_t limit) {
        const auto length = number<std::uint32_t>();
        // A length over the limit fails even if that many bytes are present. A length of 0 is
        // valid and gives an empty view, distinct from nothing.
        if (!m_good || length > limit) {
            m_good = false;
            return std::nullopt;
        }
        const auto taken = bytes(length);
        return m_good ? std::optional(taken) : std::nullopt;
    }

private:
    std::string_view m_rest;
    bool m_good = true;
};

// Saturates where a plain cast would wrap: 2^32 + 5 becomes the largest u32, not 5.
std::uint32_t clampedToU32(std::size_t value) {
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

} // namespace

std::string PDFReaderProtocol::encodeRequest(const PDFReadRequest& request) {
    const auto& options = request.options;
    const bool fromFile = !request.documentPath.empty();
    const std::string path = fromFile ? request.documentPath.string() : std::string();
    std::string out;
    // 64 bytes cover the fixed fields, which take at most 38; each pick adds 8 for its fraction
    // and 4 for its offset.
    out.reserve(64 + options.pages.picks.size() * 12 + path.size() +
                (fromFile ? 0 : request.documentBytes.size()));
    out += requestMagic;
    out.push_back(static_cast<char>(fromFile ? sourceFile : sourceBytes));
    // A negative value would turn into a huge u32; 0 selects the same pages, since indices
    // compares it with a count of at least 1.
    appendReaderNumber(out, static_cast<std::uint32_t>(std::max(options.pages.everyPageUpTo, 0)));
    appendReaderNumber(out, clampedToU32(options.pages.picks.size()));
    for (const auto& pick : options.pages.picks) {
        appendReaderDouble(out, pick.fraction);
        // A negative offset travels as its two's complement bits, -1 as 0xFFFFFFFF, and
        // decodeRequest casts it back.
        appendReaderNumber(out, static_cast<std::uint32_t>(pick.offset));
    }
    out.push_back(options.imageWidth ? 1 : 0);
    // Written even without an image width, so the fields that follow keep their positions.
    appendReaderDouble(out, options.imageWidth.value_or(0));
    appendReaderNumber(out, clampedToU32(options.maximumTextBytes));
    if (fromFile) {
        appendReaderNumber(out, clampedToU32(path.size()));
        out += path;
    } else {
        appendReaderNumber(out, static_cast<std::uint64_t>(request.documentBytes.size()));
        out += request.documentBytes;
    }
    return out;
}

std::optional<PDFReadRequest> PDFReaderProtocol::decodeRequest(std::string_view input) {
    ReaderFrameCursor cursor(input);
    if (cursor.bytes(requestMagic.size()) != requestMagic) {
        return std::nullopt;
    }
    const auto source = cursor.number<std::uint8_t>();
    PDFReadRequest request;
    auto& options = request.options;
    const auto everyPageUpTo = cursor.number<std::uint32_t>();
    const auto pickCount = cursor.number<std::uint32_t>();
    // The counts are checked before the loop, so input cannot make it run more than 64 times.
    if (!cursor.good() || everyPageUpTo > PDFPageSelection::maximumPages ||
        pickCount > PDFPageSelection::maximumPages) {
        return std::nullopt;
    }
    options.pages.everyPageUpTo = static_cast<int>(everyPageUpTo);
    // No check inside the loop: picks read past the end are zeros, and the failed cursor rejects
    // the request further down.
    for (std::uint32_t pick = 0; pick < pickCount; ++pick) {
        const double fraction = cursor.real();
        const auto offset = static_cast<std::int32_t>(cursor.number<std::uint32_t>());
        options.pages.picks.push_back({fraction, offset});
    }
    const auto hasImageWidth = cursor.number<std::uint8_t>();
    const double imageWidth = cursor.real();
    if (hasImageWidth > 1) {
        return std::nullopt;
    }
    if (hasImageWidth == 1) {
        options.imageWidth = imageWidth;
    }
    options.maximumTextBytes = cursor.number<std::uint32_t>();
    if (options.maximumTextBytes > maximumPageTextBytes) {
        return std::nullopt;
    }
    if (source == sourceFile) {
        const auto path = cursor.sized(maximumPathBytes);
        if (!path || path->empty() || path->find('\0') != std::string_view::npos) {
            return std::nullopt;
        }
        request.documentPath = std::filesystem::path(std::string(*path));
    } else if (source == sourceBytes) {
        const auto length = cursor.number<std::uint64_t>();
        if (!cursor.good() || length > maximumDocumentBytes) {
            return std::nullopt;
        }
        // If fewer bytes follow than announced, this is empty and the atEnd check below refuses
        // the request.
        request.documentBytes = cursor.bytes(static_cast<std::size_t>(length));
    } else {
        return std::nullopt;
    }
    // False for leftover bytes and also after any failed read, so this one check catches both.
    if (!cursor.atEnd()) {
        return std::nullopt;
    }
    return request;
}

std::string PDFReaderProtocol::encodeAnswerStart(int pageCount) {
    std::string out(answerMagic);
    appendReaderNumber(out, static_cast<std::uint32_t>(std::max(pageCount, 0)));
    return out;
}

std::string PDFReaderProtocol::encodeAnswerPage(const PDFReadPage& page) {
    // An oversized part loses its flag as well as its bytes, which keeps the frame consistent.
    // Empty text keeps its flag, so "" stays distinct from absent text.
    const bool text = page.text && page.text->size() <= maximumPageTextBytes;
    const bool png = page.pngData && page.pngData->size() <= maximumPNGBytes;
    std::string out;
    out.reserve(pageFrameOverhead + (text ? page.text->size() : 0) + (png ? page.pngData->size() : 0));
    out.push_back(pageFrame);
    appendReaderNumber(out, static_cast<std::uint32_t>(std::max(page.index, 0)));
    appendReaderDouble(out, page.size.width);
    appendReaderDouble(out, page.size.height);
    out.push_back(static_cast<char>((text ? hasText : 0) | (png ? hasPNG : 0)));
    if (text) {
        appendReaderNumber(out, static_cast<std::uint32_t>(page.text->size()));
        out += *page.text;
    }
    if (png) {
        appendReaderNumber(out, static_cast<std::uint32_t>(page.pngData->size()));
        out += *page.pngData;
    }
    return out;
}

std::string PDFReaderProtocol::encodeAnswerEnd() {
    return std::string(1, endFrame);
}

std::optional<PDFReading> PDFReaderProtocol::decodeAnswer(std::string_view answer,
                                                          const PDFReadOptions& options) {
    ReaderFrameCursor cursor(answer);
    if (cursor.bytes(answerMagic.size()) != answerMagic) {
        return std::nullopt;
    }
    const auto pageCount = cursor.number<std::uint32_t>();
    // The page count must fit the int it is stored in.
    if (!cursor.good() || pageCount > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    PDFReading reading;
    reading.pageCount = static_cast<int>(pageCount);
    // Only pages the request selected, each once, in ascending order.
    const std::vector<int> selected = options.pages.indices(reading.pageCount);
    // `next` only moves forward. With pages 0, 4 and 9 selected, an answer of 0 then 9 is accepted
    // and 4 counts as left out; 9 then 4, or 0 twice, is malformed.
    auto next = selected.begin();
    while (true) {
        const auto tag = cursor.bytes(1);
        // Must come before tag[0], since a failed read gives an empty view. It also rejects an
        // answer that stops without its end frame.
        if (!cursor.good()) {
            return std::nullopt;
        }
        if (tag[0] == endFrame) {
            break;
        }
        if (tag[0] != pageFrame) {
            return std::nullopt;
        }
        PDFReadPage page;
        const auto index = cursor.number<std::uint32_t>();
        next = std::find_if(next, selected.end(),
                            [&](int candidate) { return static_cast<std::uint32_t>(candidate) >= index; });
        if (next == selected.end() || static_cast<std::uint32_t>(*next) != index) {
            return std::nullopt;
        }
        ++next;
        page.index = static_cast<int>(index);
        page.size.width = cursor.real();
        page.size.height = cursor.real();
        const auto flags = cursor.number<std::uint8_t>();
        // Sizes that are infinite, negative or not a number are refused, as is a flag bit other
        // than the two known ones, because its data could not be skipped.
        if (!cursor.good() || !std::isfinite(page.size.width) || !std::isfinite(page.size.height) ||
            page.size.width < 0 || page.size.height < 0 || (flags & ~(hasText | hasPNG)) != 0) {
            return std::nullopt;
        }
        if (flags & hasText) {
            // Text that was not asked for is malformed too. The limit applies to the bytes as
            // sent, before the repair.
            const auto text =
                options.maximumTextBytes > 0 ? cursor.sized(options.maximumTextBytes) : std::nullopt;
            if (!text) {
                return std::nullopt;
            }
            page.text = repairUTF8(*text);
        }
        if (flags & hasPNG) {
            const auto png = options.imageWidth ? cursor.sized(maximumPNGBytes) : std::nullopt;
            // Only the signature is compared; the image data behind it is not decoded here.
            if (!png || !png->starts_with(pngSignature)) {
                return std::nullopt;
            }
            page.pngData = std::string(*png);
        }
        reading.pages.push_back(std::move(page));
    }
    if (!cursor.atEnd()) {
        return std::nullopt;
    }
    return reading;
}

// One pick with 1000 text bytes and no image gives 8 + 4 + (30 + 1000) + 1 = 1043 bytes. The caps
// match those of the encoder and decoder, so a change to the frame layout must be carried over
// here.
std::size_t PDFReaderProtocol::maximumAnswerBytes(const PDFReadOptions& options) {
    const std::size_t pages = std::min(options.pages.largestCount(), PDFPageSelection::maximumPages);
    const std::size_t text = std::min(options.maximumTextBytes, maximumPageTextBytes);
    const std::size_t png = options.imageWidth ? maximumPNGBytes : 0;
    return answerMagic.size() + 4 + pages * (pageFrameOverhead + text + png) + 1;
}

std::string_view PDFReaderProtocol::utf8Prefix(std::string_view text, std::size_t maximumBytes) {
    if (text.size() <= maximumBytes) {
        return text;
    }
    // text[end] is the first byte left out. For "aé" (61 C3 A9) cut at 2 it is A9, a continuation
    // byte, so end drops to 1 and "a" remains.
    std::size_t end = maximumBytes;
    // Step back over continuation bytes to the start of the cut sequence.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

} // namespace vellicor
