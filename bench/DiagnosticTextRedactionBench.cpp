// Time to take the credentials out of a feedback report's status and error
// texts, on hostile texts of one and two megabytes: twice the text should
// take twice the time, whatever its shape.
#include "State/DiagnosticTextRedaction.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace {

std::string repeated(std::string_view unit, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + unit.size());
    while (text.size() < bytes) {
        text.append(unit);
    }
    return text;
}

// `prefix` and then copies of `unit` up to the benchmark's size.
void redactHostileText(benchmark::State& state, std::string_view prefix, std::string_view unit) {
    const std::string text = std::string(prefix) + repeated(unit, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(vellicor::diagnosticTextWithoutSecrets(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

void oneAndTwoMegabytes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(1 << 20)->Arg(2 << 20)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(redactHostileText, ampersands, "", "&")->Apply(oneAndTwoMegabytes);
BENCHMARK_CAPTURE(redactHostileText, entityStarts, "", "&#")->Apply(oneAndTwoMegabytes);
BENCHMARK_CAPTURE(redactHostileText, percentSigns, "", "%")->Apply(oneAndTwoMegabytes);
BENCHMARK_CAPTURE(redactHostileText, backslashes, "", "\\")->Apply(oneAndTwoMegabytes);
BENCHMARK_CAPTURE(redactHostileText, percentEscapeNestedThroughout, "token%", "25")
    ->Apply(oneAndTwoMegabytes);
BENCHMARK_CAPTURE(redactHostileText, oneLongWord, "", "a")->Apply(oneAndTwoMegabytes);
BENCHMARK_CAPTURE(redactHostileText, marks, "", "a=")->Apply(oneAndTwoMegabytes);
BENCHMARK_CAPTURE(redactHostileText, urlStarts, "", "://")->Apply(oneAndTwoMegabytes);
BENCHMARK_CAPTURE(redactHostileText, invisibleCharacters, "", "\u200b")->Apply(oneAndTwoMegabytes);
BENCHMARK_CAPTURE(redactHostileText, fullWidthLetters, "", "ｔ")->Apply(oneAndTwoMegabytes);
BENCHMARK_CAPTURE(redactHostileText, chineseMessages, "", "请求失败（网络不可用），token=abc；")
    ->Apply(oneAndTwoMegabytes);

} // namespace
