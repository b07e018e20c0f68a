/*
 * Checks that HttpLineReader rebuilds lines from chunks cut at arbitrary places, enforces its
 * length limit and obeys a handler that asks to stop. Chunks go through consume in order and
 * finish comes last, which is what lets a line without a closing newline still reach the handler.
 */
#include "Platform/HttpLineReader.h"

#include "Platform/HttpError.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace vellicor {
namespace {

std::vector<std::string> readLines(const std::vector<std::string>& chunks, std::size_t maximum = 100) {
    HttpLineReader reader(maximum);
    std::vector<std::string> lines;
    // The handler gets a string_view, so each line is copied into a string that outlives the
    // callback.
    const HttpLineHandler collect = [&](std::string_view line) {
        lines.emplace_back(line);
        return HttpStreamAction::proceed;
    };
    for (const auto& chunk : chunks) {
        reader.consume(chunk, collect);
    }
    reader.finish(collect);
    return lines;
}

TEST(HttpLineReaderTest, CutsLinesWhereverTheChunksEnd) {
    struct Case {
        const char* label;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    };
    // A carriage return may arrive in one chunk and its newline in the next; the pair still ends a
    // single line.
    const std::array cases = {
        Case{"one chunk", {"data: a\n\ndata: b\n"}, {"data: a", "", "data: b"}},
        Case{"split inside a line", {"da", "ta: a\n", "\n"}, {"data: a", ""}},
        Case{"carriage returns dropped", {"data: a\r\n\r", "\n"}, {"data: a", ""}},
        Case{"only one carriage return dropped", {"x\r\r\n"}, {"x\r"}},
        Case{"unterminated last line", {"a\nb"}, {"a", "b"}},
        Case{"empty chunks", {"", "a", "", "\n"}, {"a"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(readLines(row.chunks), row.lines);
    }
}

TEST(HttpLineReaderTest, LineLongerThanTheLimitFails) {
    // The limit is inclusive: ten characters pass with a maximum of 10. Below, 6 + 5 = 11
    // characters fail although neither chunk is too long alone and no newline has come.
    EXPECT_EQ(readLines({std::string(10, 'x'), "\n"}, 10), std::vector<std::string>{std::string(10, 'x')});
    try {
        readLines({std::string(6, 'x'), std::string(5, 'x')}, 10);
        FAIL() << "expected a failure";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.httpKind(), HttpErrorKind::tooLarge);
    }
}

TEST(HttpLineReaderTest, HandlerStopsTheReading) {
    HttpLineReader reader;
    std::vector<std::string> lines;
    // All three lines are in one chunk, yet "c" is not delivered after the stop.
    const auto action = reader.consume("a\nb\nc\n", [&](std::string_view line) {
        lines.emplace_back(line);
        return line == "b" ? HttpStreamAction::stop : HttpStreamAction::proceed;
    });
    EXPECT_EQ(action, HttpStreamAction::stop);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));
}

} // namespace
} // namespace vellicor
