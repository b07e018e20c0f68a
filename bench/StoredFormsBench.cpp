// Cost of the stored text forms that every row read and write pays.
#include "Platform/Json.h"
#include "Platform/Timestamp.h"
#include "Storage/SQLiteValue.h"

#include <benchmark/benchmark.h>

namespace {

// The clock is read once before the loop, so only formatting and parsing are timed, and each pass
// parses the text it has just formatted.
void formatAndParseTimestamp(benchmark::State& state) {
    const auto now = std::chrono::system_clock::now();
    for (auto _ : state) {
        auto text = vellicor::formatTimestamp(now);
        benchmark::DoNotOptimize(vellicor::parseTimestamp(text));
    }
}
BENCHMARK(formatAndParseTimestamp);

// The list is built once; each pass encodes it and decodes that fresh text.
void encodeAndDecodeColumnList(benchmark::State& state) {
    const std::vector<std::string> columns{"journal", "publicationDate", "state", "fullTextStatus", "doi"};
    for (auto _ : state) {
        auto text = vellicor::encodeJSON(columns);
        benchmark::DoNotOptimize(vellicor::decodeJSON<std::vector<std::string>>(text));
    }
}
BENCHMARK(encodeAndDecodeColumnList);

// The value is built from the double 0.6, not from a string, before timing starts.
void readTextThroughStringValue(benchmark::State& state) {
    const vellicor::SQLiteValue value(0.6);
    for (auto _ : state) {
        benchmark::DoNotOptimize(value.stringValue());
    }
}
BENCHMARK(readTextThroughStringValue);

} // namespace
