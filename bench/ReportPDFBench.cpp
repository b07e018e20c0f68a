// Drawing a 50-paper report with Chinese analyses as a PDF (cairo and pango)
// against headless Chromium printing the same report's HTML page to PDF.
// The goal: our drawing takes at most half of Chromium's time. The Chromium
// line carries both figures and their ratio (ours_ms, chromium_ms, ratio);
// it is skipped when `chromium` is not installed (scripts/bench installs it).
#include "Domain/BuiltReportEntry.h"
#include "Domain/DailyReport.h"
#include "Platform/ChildProcess.h"
#include "Platform/PDFDocument.h"
#include "Reports/RenderService.h"
#include "Reports/ReportHTMLPage.h"
#include "Reports/ReportPDFDocument.h"
#include "Reports/ReportPDFRenderer.h"

#include "SampleReports.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace vellicor;

// Both benchmarks draw reports of this size, so changing it keeps the comparison like for like.
constexpr std::size_t paperCount = 50;

// Built on the first call and kept, so repeated draws time the rendering and not the conversion
// from the report.
const ReportPDFDocument& benchDocument() {
    static const ReportPDFDocument document = ReportPDFDocument::fromReport(test::sampleReport(paperCount));
    return document;
}

// Builds the page afresh on each call; the Chromium benchmark calls it once, before its timed
// loop, so this work is not counted as Chromium's.
std::string benchHTML() {
    const DailyReport report = test::sampleReport(paperCount);
    std::vector<BuiltReportEntry> entries;
    for (const auto& entry : report.entries) {
        entries.push_back(BuiltReportEntry::fromStoredEntry(entry));
    }
    return ReportHTMLPage().buildHTML(report.title, report.workflowName, entries);
}

// The first candidate that exists wins; an empty path means neither does, which the caller turns
// into a skip.
std::filesystem::path chromiumPath() {
    for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (std::filesystem::exists(candidate)) {
            return candidate;
        }
    }
    return {};
}

void BM_DrawReportPDF(benchmark::State& state) {
    const ReportPDFRenderer renderer;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string pdf = renderer.render(benchDocument(), RenderService::a4PaperSize);
        bytes = pdf.size();
        // Keeps the compiler from dropping a render whose bytes are otherwise unused.
        benchmark::DoNotOptimize(pdf.data());
    }
    state.counters["pdf_bytes"] = static_cast<double>(bytes);
    // One more render, after the timed loop, read back to count its pages without adding to the
    // measured time.
    state.counters["pages"] =
        PDFDocument::openData(renderer.render(benchDocument(), RenderService::a4PaperSize))
            .value()
            .pageCount();
}
BENCHMARK(BM_DrawReportPDF)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_ChromiumPrintsTheHTMLPageToPDF(benchmark::State& state) {
    const auto chromium = chromiumPath();
    // Leaves before the temporary folder is made, so there is nothing to clean up.
    if (chromium.empty()) {
        state.SkipWithError("chromium is not installed (scripts/bench installs it)");
        return;
    }
    // A writable array, because mkdtemp replaces the X's in place.
    char folderTemplate[] = "/tmp/vellicor-bench-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(folderTemplate);
    const auto page = folder / "report.html";
    const auto output = folder / "report.pdf";
    // The unnamed stream closes at the end of this statement, so the page is fully on disk before
    // Chromium opens it.
    std::ofstream(page, std::ios::binary) << benchHTML();

    ChildProcess::Options print;
    print.executable = chromium;
    // A throwaway profile, so nothing of a user's browser is read or changed.
    print.arguments = {"--headless",
                       "--no-sandbox",
                       "--disable-gpu",
                       "--disable-background-networking",
                       "--disable-component-update",
                       "--no-first-run",
                       "--no-pdf-header-footer",
                       "--user-data-dir=" + (folder / "profile").string(),
                       "--print-to-pdf=" + output.string(),
                       "file://" + page.string()};
    print.timeout = std::chrono::minutes(2);

    // Summed by hand because the ratio below needs Chromium's mean inside this function.
    double chromiumTotalMS = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const auto result = ChildProcess::run(print);
        chromiumTotalMS +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        if (!result.succeeded()) {
            state.SkipWithError(("chromium failed: " + result.standardError).c_str());
            // Breaks instead of returning so that the folder is still removed at the end.
            break;
        }
    }
    // The floor of 1 keeps the divisor from being zero. Five runs totalling 6000 ms give 1200 ms.
    const double chromiumMS =
        chromiumTotalMS / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));

    // Our drawing of the same report, timed here too so one line holds both.
    const ReportPDFRenderer renderer;
    constexpr int draws = 5;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < draws; ++i) {
        benchmark::DoNotOptimize(renderer.render(benchDocument(), RenderService::a4PaperSize).size());
    }
    // The mean of one draw: 600 ms over 5 draws gives 120 ms.
    const double oursMS =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / draws;
    state.counters["ours_ms"] = oursMS;
    state.counters["chromium_ms"] = chromiumMS;
    // With 120 ms against 1200 ms the ratio is 0.1; the goal is met at 0.5 or below. A 0 here
    // means no Chromium time was measured.
    state.counters["ratio"] = chromiumMS > 0 ? oursMS / chromiumMS : 0;
    // Each run prints to the same path, so this counts the pages of the file left there, and must
    // come before the folder is removed.
    state.counters["chromium_pages"] =
        std::filesystem::exists(output) ? PDFDocument::open(output).value().pageCount() : 0;
    std::filesystem::remove_all(folder);
}
// Real time matters here: the work happens in a child process, whose processor time is not counted
// as this thread's. The count is fixed at 5 as every iteration starts a whole browser.
BENCHMARK(BM_ChromiumPrintsTheHTMLPageToPDF)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
