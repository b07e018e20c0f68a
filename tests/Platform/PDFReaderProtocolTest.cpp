/*
 * Exercises the byte format in which a read request travels to a PDF reader and its answer comes
 * back. Requests are encoded and decoded to equal values; answers are built from a start, page
 * frames in ascending order and an end, then decoded against the options that were asked for.
 * Well-formed samples are next cut short or altered in one place, and decoding must give nothing
 * for them. The last tests check the size bound for answers and the cutting of UTF-8 text.
 */
#include "Platform/PDFReaderProtocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vellicor {
namespace {

using namespace std::string_literals;

// The PNG signature followed by bytes that form no PNG chunk: decoding an answer accepts it, so
// only the beginning of an image is judged there.
const std::string samplePNG = std::string("\x89PNG\r\n\x1A\n", 8) + "image data";

// Selects three pages; as the tests below show, these are 0, 2 and 4 of five pages and 0, 4 and 8
// of nine. The byte offsets used for malformed requests rely on there being exactly three entries.
PDFReadOptions samplingOptions() {
    PDFReadOptions options;
    options.pages = {3, {{0, 1}, {0.5, 0}, {1, 0}}};
    options.imageWidth = 1400;
    options.maximumTextBytes = 100;
    return options;
}

// Joins the frames in the order given and checks nothing itself, so whatever is wrong with the
// pages is left for decodeAnswer to judge.
std::string answerOf(int pageCount, const std::vector<PDFReadPage>& pages) {
    std::string answer = PDFReaderProtocol::encodeAnswerStart(pageCount);
    for (const auto& page : pages) {
        answer += PDFReaderProtocol::encodeAnswerPage(page);
    }
    return answer + PDFReaderProtocol::encodeAnswerEnd();
}

TEST(PDFReaderProtocolTest, RequestsTravelWhole) {
    // The s suffix keeps the NUL inside the string; a plain literal would end there and the test
    // would no longer cover binary documents.
    const std::string document = "%PDF-1.7\n\0binary\xFF"s;
    PDFReadRequest fromFile;
    fromFile.documentPath = "/tmp/Paper PDFs/论文 $(x).pdf";
    fromFile.options = samplingOptions();
    PDFReadRequest fromBytes;
    fromBytes.documentBytes = document;
    // Negative fractions and the smallest int must survive as well: decoding carries the selection
    // over without judging whether it fits a document.
    fromBytes.options.pages = {0, {{0.33, -1}, {-0.5, std::numeric_limits<int>::min()}}};
    const PDFReadRequest onlyCount{{}, document, {}};
    for (const auto& request : {fromFile, fromBytes, onlyCount}) {
        SCOPED_TRACE(request.documentPath.string());
        const std::string encoded = PDFReaderProtocol::encodeRequest(request);
        EXPECT_EQ(PDFReaderProtocol::decodeRequest(encoded), request);
    }
}

TEST(PDFReaderProtocolTest, MalformedRequestsAreRefused) {
    PDFReadRequest request;
    request.documentPath = "/tmp/a.pdf";
    request.options = samplingOptions();
    const std::string good = PDFReaderProtocol::encodeRequest(request);
    // Without this check the refusals below would prove nothing, since a sample that never decodes
    // would pass them all.
    ASSERT_TRUE(PDFReaderProtocol::decodeRequest(good));

    // Every cut of a well-formed request is malformed.
    for (std::size_t length = 0; length < good.size(); ++length) {
        EXPECT_FALSE(PDFReaderProtocol::decodeRequest(good.substr(0, length))) << length;
    }
    // Offsets into the encoded request: 8 bytes of magic, 1 for the source, 4 for the page number
    // at 9, 4 more, then three selections of 12 bytes each. That puts the image flag at 53 and the
    // text cap at 62. A change to the layout or to samplingOptions moves them.
    const std::size_t sourceAt = 8;
    const std::size_t everyPageAt = 9;
    const std::size_t hasWidthAt = 8 + 1 + 4 + 4 + 3 * 12;
    const std::size_t textBytesAt = hasWidthAt + 1 + 8;
    // Overwrites bytes without changing the length, so a refusal comes from the new value and not
    // from a shifted or shortened request.
    auto changed = [&](std::size_t at, std::string bytes) {
        std::string copy = good;
        copy.replace(at, bytes.size(), bytes);
        return copy;
    };
    // Values that begin with zero bytes need the s suffix: as a plain literal "\x00\x00\x01\x00"
    // is empty, replaces nothing and leaves a valid request. The path with a NUL matters because a
    // C string would end at "/tmp/a.pdf".
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"another magic", changed(0, "VPDFREQ\x02")},
        {"unknown source", changed(sourceAt, "\x03")},
        {"more pages than any answer may hold", changed(everyPageAt, "\x00\x00\x01\x00"s)},
        {"image flag neither 0 nor 1", changed(hasWidthAt, "\x02")},
        {"text cap beyond the bound", changed(textBytesAt, "\x7F\x00\x00\x00"s)},
        {"a byte after the path", good + "x"},
        {"path with a NUL byte",
         PDFReaderProtocol::encodeRequest({"/tmp/a.pdf"s + '\0' + "/etc/passwd", {}, {}})},
        {"document longer than said", PDFReaderProtocol::encodeRequest({{}, "%PDF", {}}) + "more"},
        {"empty", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(PDFReaderProtocol::decodeRequest(row.input));
    }
}

TEST(PDFReaderProtocolTest, AnswersTravelWholeWithTextRepaired) {
    // An absent text or image is distinct from an empty one, and a page of size 0 by 0 with
    // neither is still well formed.
    const std::vector<PDFReadPage> pages = {
        {0, {612, 792}, "Title\n\tfirst page", samplePNG},
        {2, {842, 595}, "", samplePNG},
        {4, {0, 0}, std::nullopt, std::nullopt},
    };
    const auto reading = PDFReaderProtocol::decodeAnswer(answerOf(5, pages), samplingOptions());
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->pageCount, 5);
    EXPECT_EQ(reading->pages, pages);

    // C3 opens a two-byte character whose second byte is missing. It is replaced by U+FFFD, three
    // bytes long, so the repaired text grows from 4 to 6 bytes.
    const std::vector<PDFReadPage> brokenText = {{0, {612, 792}, "caf\xC3", std::nullopt}};
    const auto repaired = PDFReaderProtocol::decodeAnswer(answerOf(1, brokenText), samplingOptions());
    ASSERT_TRUE(repaired);
    EXPECT_EQ(repaired->pages.at(0).text, "caf\xEF\xBF\xBD");

    // A document without pages is a valid answer even though pages were asked for.
    const auto empty = PDFReaderProtocol::decodeAnswer(answerOf(0, {}), samplingOptions());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->pageCount, 0);
}

TEST(PDFReaderProtocolTest, MalformedAnswersAreRefused) {
    const PDFReadOptions options = samplingOptions();
    // Page 4 is selected too but left out here, so an answer may hold fewer pages than were asked
    // for.
    const std::string good =
        answerOf(9, {{0, {612, 792}, "text", samplePNG}, {8, {612, 792}, "end", samplePNG}});
    ASSERT_TRUE(PDFReaderProtocol::decodeAnswer(good, options));
    for (std::size_t length = 0; length < good.size(); ++length) {
        EXPECT_FALSE(PDFReaderProtocol::decodeAnswer(good.substr(0, length), options)) << length;
    }

    const std::string start = PDFReaderProtocol::encodeAnswerStart(9);
    auto page = [](PDFReadPage value) { return PDFReaderProtocol::encodeAnswerPage(value); };
    const std::string end = PDFReaderProtocol::encodeAnswerEnd();
    // The first 21 bytes of a page frame come before its flags byte; 1 in that byte announces a
    // text, whose length and bytes the cases below supply themselves.
    const std::string textFlagOnly = page({0, {612, 792}, std::nullopt, std::nullopt}).substr(0, 21) + "\x01";
    // Each row carries its own options because two of them fail only by what was asked: one allows
    // 0 bytes of text, the other wants no image. Elsewhere the limits are just passed: page 9 of a
    // document whose last index is 8, or 101 bytes of text where 100 are allowed.
    const struct {
        const char* name;
        std::string answer;
        PDFReadOptions options;
    } cases[] = {
        {"a byte after the end", good + "E", options},
        {"another magic", "VPDFANS\x02" + good.substr(8), options},
        {"page count beyond int", "VPDFANS\x01\xFF\xFF\xFF\xFF"s + end, options},
        {"a page that was not selected", start + page({3, {612, 792}, "", samplePNG}) + end, options},
        {"a page beyond the document", start + page({9, {612, 792}, "", samplePNG}) + end, options},
        {"pages out of order",
         start + page({8, {1, 1}, "", samplePNG}) + page({0, {1, 1}, "", samplePNG}) + end, options},
        {"a page twice", start + page({0, {1, 1}, "", samplePNG}) + page({0, {1, 1}, "", samplePNG}) + end,
         options},
        {"a size not a number", start + page({0, {std::nan(""), 1}, "", samplePNG}) + end, options},
        {"a negative size", start + page({0, {-1, 1}, "", samplePNG}) + end, options},
        {"text longer than asked", start + page({0, {1, 1}, std::string(101, 'a'), samplePNG}) + end,
         options},
        {"text nobody asked for", start + page({0, {1, 1}, "a", std::nullopt}) + end,
         PDFReadOptions{options.pages, std::nullopt, 0}},
        {"an image nobody asked for", start + page({0, {1, 1}, std::nullopt, samplePNG}) + end,
         PDFReadOptions{options.pages, std::nullopt, 100}},
        {"an image that is not PNG", start + page({0, {1, 1}, std::nullopt, "GIF89a"}) + end, options},
        {"unknown flags", start + textFlagOnly.substr(0, 21) + "\x04" + end, options},
        {"a text length beyond the answer", start + textFlagOnly + "\x00\x00\x00\x10"s + "abc" + end,
         options},
        {"an unknown frame", start + "X" + end, options},
        {"nothing", "", options},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(PDFReaderProtocol::decodeAnswer(row.answer, row.options));
    }
}

TEST(PDFReaderProtocolTest, TheLargestAnswerBoundCoversEveryWellFormedAnswer) {
    PDFReadOptions options = samplingOptions();
    options.maximumTextBytes = 3;
    // The signature counts towards the limit, so its size is taken off the padding and the image
    // is exactly maximumPNGBytes long.
    const std::string largestImage =
        samplePNG + std::string(PDFReaderProtocol::maximumPNGBytes - samplePNG.size(), 'x');
    const std::string answer = answerOf(9, {{0, {1, 1}, "abc", largestImage},
                                            {4, {1, 1}, "abc", largestImage},
                                            {8, {1, 1}, "abc", largestImage}});
    EXPECT_TRUE(PDFReaderProtocol::decodeAnswer(answer, options));
    // Equality, not merely an upper bound: three pages, each with 3 bytes of text and the largest
    // image, fill it to the last byte.
    EXPECT_EQ(PDFReaderProtocol::maximumAnswerBytes(options), answer.size());
    EXPECT_EQ(PDFReaderProtocol::maximumAnswerBytes({}), answerOf(0, {}).size());
}

TEST(PDFReaderProtocolTest, TextIsCutBetweenCharacters) {
    const std::string text = "a中b"; // 1 + 3 + 1 bytes
    // The middle character occupies bytes 1 to 3, so limits of 2 and 3 fall inside it and give
    // only "a"; 4 is the first that includes it. A limit past the end gives the whole text.
    const struct {
        std::size_t bytes;
        std::string prefix;
    } cases[] = {{0, ""}, {1, "a"}, {2, "a"}, {3, "a"}, {4, "a中"}, {5, "a中b"}, {99, "a中b"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(PDFReaderProtocol::utf8Prefix(text, row.bytes), row.prefix);
    }
}

} // namespace
} // namespace vellicor
