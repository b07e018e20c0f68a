// Page sampling of a paper's PDF (the text and images a full-text analysis
// receives) against poppler's own tools doing the same work: pdftotext and
// `pdftoppm -png` on the same sampled pages at the same image width.
// Compare the "whole" figures: sampling through the boundary (the reader
// program, as the application samples) should take at most 0.75 times the
// tools' time; the in-process figure shows what the boundary costs.
#include "Domain/CollapsedWhitespace.h"
#include "Platform/Base64.h"
#include "Platform/PDFDocument.h"
#include "Platform/PDFPageImageSize.h"
#include "Retrieval/PDFIngestionService.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Each benchmark picks a document by its argument, works out the sampled page indices, repeats one
// way of extracting text, images or both, and hands the page count to countPages. The poppler
// benchmarks turn the 0-based indices into 1-based page runs and start one child process per run,
// waiting for each to finish. The in-process ones reopen the document in every iteration, so
// opening it is timed just as it is for the tools. Both sides take their pages from
// selectedPageIndices and their width from renderWidth, which keeps the figures comparable.
extern char** environ;

namespace {

using vellicor::PDFDocument;
using vellicor::PDFIngestionService;

// Shared by the service, the in-process rendering and the pdftoppm arguments; a different width on
// one side would make the image timings incomparable.
constexpr int renderWidth = 1400;
const PDFIngestionService liveService{renderWidth, 2000, 12000};

// Indexed by the benchmark argument, so the order must match the Arg values registered at the end,
// and a further document needs an Arg of its own.
const char* const documents[] = {"tracemonkey.pdf", "GeoTopo-komprimiert.pdf"};

std::filesystem::path documentPath(std::int64_t which) {
    return std::filesystem::path(VELLICOR_FIXTURES_DIR) / "pdfs" / documents[which];
}

std::vector<int> sampledIndices(const std::filesystem::path& path) {
    return PDFIngestionService::selectedPageIndices(PDFDocument::open(path).value().pageCount());
}

// Runs of consecutive 1-based pages, so each tool starts once per run.
std::vector<std::pair<int, int>> pageRuns(const std::vector<int>& indices) {
    // The end of a run is stored 1-based, so it equals the 0-based index of the page right after
    // it. Indices 0, 1, 2, 6, 7 give (1,3) and (7,8): index 1 meets an end of 1 and extends it to
    // 2, while index 6 meets 3 and opens a new run. The indices must ascend for neighbours to
    // merge; an empty list gives no runs.
    std::vector<std::pair<int, int>> runs;
    for (const int index : indices) {
        if (!runs.empty() && runs.back().second == index) {
            runs.back().second = index + 1;
        } else {
            runs.emplace_back(index + 1, index + 1);
        }
    }
    return runs;
}

// Takes the arguments by value because argv needs writable character pointers; these point into
// the strings, which must stay unchanged until the spawn.
void run(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Discarding both streams keeps the tools' messages out of the benchmark's own report.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // A failed spawn leaves no child to wait for, so the order of these tests matters. Waiting
    // here puts the tool's whole running time inside the measured iteration, and a tool that fails
    // throws instead of passing as a fast result.
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("poppler tool failed: " + arguments[0]);
    }
}

void popplerText(const std::filesystem::path& path, const std::vector<std::pair<int, int>>& runs) {
    for (const auto& [first, last] : runs) {
        // The text goes to /dev/null, so writing a file adds nothing to the extraction time.
        run({"pdftotext", "-f", std::to_string(first), "-l", std::to_string(last), path.string(),
             "/dev/null"});
    }
}

void popplerImages(const std::filesystem::path& path, const std::vector<std::pair<int, int>>& runs,
                   const std::filesystem::path& folder) {
    for (const auto& [first, last] : runs) {
        // A y scale of -1 lets pdftoppm derive the height from the page's proportions. File names
        // carry the page number, so later iterations overwrite the same images and the folder does
        // not grow.
        run({"pdftoppm", "-f", std::to_string(first), "-l", std::to_string(last), "-png", "-scale-to-x",
             std::to_string(renderWidth), "-scale-to-y", "-1", path.string(), (folder / "page").string()});
    }
}

void countPages(benchmark::State& state, std::size_t pages) {
    state.counters["pages"] = static_cast<double>(pages);
    // Seconds per sampled page.
    state.counters["per_page"] =
        benchmark::Counter(static_cast<double>(pages) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void wholeSamplingThroughTheBoundary(benchmark::State& state) {
    const auto path = documentPath(state.range(0));
    std::size_t pages = 0;
    for (auto _ : state) {
        const auto result = liveService.ingest(path);
        // Counts the pages the service actually returned, not the number selected.
        pages = result.pageAssets.size();
        benchmark::DoNotOptimize(result.textContext.data());
    }
    countPages(state, pages);
}

// The same work in this process: what the reader program does, plus the
// normalisation and encoding the service adds.
void wholeSamplingInProcess(benchmark::State& state) {
    const auto path = documentPath(state.range(0));
    std::size_t pages = 0;
    for (auto _ : state) {
        const auto document = PDFDocument::open(path);
        const auto indices = PDFIngestionService::selectedPageIndices(document->pageCount());
        for (const int index : indices) {
            auto text = vellicor::collapsedWhitespace(document->pageText(index).value_or(""));
            const auto size =
                vellicor::PDFPageImageSize::fitting(document->pageSize(index).value(), renderWidth);
            const auto png = document->renderPage(index, size->width, size->height).value().pngData().value();
            auto url = "data:image/png;base64," + vellicor::base64Encoded(png);
            // Without these the compiler could treat the unused text and URL as dead and drop work
            // that should be timed.
            benchmark::DoNotOptimize(text.data());
            benchmark::DoNotOptimize(url.data());
        }
        pages = indices.size();
    }
    countPages(state, pages);
}

void textOurs(benchmark::State& state) {
    const auto path = documentPath(state.range(0));
    // Selected before the loop, so opening the document for its page count is not timed here.
    const auto indices = sampledIndices(path);
    for (auto _ : state) {
        const auto document = PDFDocument::open(path);
        for (const int index : indices) {
            auto text = vellicor::collapsedWhitespace(document->pageText(index).value_or(""));
            benchmark::DoNotOptimize(text.data());
        }
    }
    countPages(state, indices.size());
}

void imagesOurs(benchmark::State& state) {
    const auto path = documentPath(state.range(0));
    const auto indices = sampledIndices(path);
    for (auto _ : state) {
        const auto document = PDFDocument::open(path);
        for (const int index : indices) {
            const auto size = document->pageSize(index).value();
            // Keeps the page's proportions at the fixed width: a 612 by 792 point page gives 1400
            // * 792 / 612 = 1811.76, rounded to 1812.
            const int height = static_cast<int>(std::lround(renderWidth * size.height / size.width));
            const auto png = document->renderPage(index, renderWidth, height).value().pngData().value();
            auto url = "data:image/png;base64," + vellicor::base64Encoded(png);
            benchmark::DoNotOptimize(url.data());
        }
    }
    countPages(state, indices.size());
}

struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "page-sampling-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the string's own writable
        // buffer.
        path = mkdtemp(pattern.data());
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
};

void wholeSamplingPopplerTools(benchmark::State& state) {
    const auto path = documentPath(state.range(0));
    const auto indices = sampledIndices(path);
    const auto runs = pageRuns(indices);
    // Lives outside the loop, so neither creating the folder nor deleting the images is timed.
    const ScratchFolder folder;
    for (auto _ : state) {
        // Text and images come from separate tools, so the whole figure includes starting both for
        // every run of pages.
        popplerText(path, runs);
        popplerImages(path, runs, folder.path);
    }
    countPages(state, indices.size());
}

void textPopplerTools(benchmark::State& state) {
    const auto path = documentPath(state.range(0));
    const auto indices = sampledIndices(path);
    const auto runs = pageRuns(indices);
    for (auto _ : state) {
        popplerText(path, runs);
    }
    countPages(state, indices.size());
}

void imagesPopplerTools(benchmark::State& state) {
    const auto path = documentPath(state.range(0));
    const auto indices = sampledIndices(path);
    const auto runs = pageRuns(indices);
    const ScratchFolder folder;
    for (auto _ : state) {
        popplerImages(path, runs, folder.path);
    }
    countPages(state, indices.size());
}

// Argument 0: tracemonkey.pdf (14 pages, 10 sampled); 1: the 117-page lecture script.
#define SAMPLING_BENCHMARK(function)                                                                         \
    BENCHMARK(function)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0)

// Wall time is what counts here: the tools work in child processes, whose processor time would not
// appear in this process's own.
SAMPLING_BENCHMARK(wholeSamplingThroughTheBoundary);
SAMPLING_BENCHMARK(wholeSamplingInProcess);
SAMPLING_BENCHMARK(wholeSamplingPopplerTools);
SAMPLING_BENCHMARK(textOurs);
SAMPLING_BENCHMARK(textPopplerTools);
SAMPLING_BENCHMARK(imagesOurs);
SAMPLING_BENCHMARK(imagesPopplerTools);

} // namespace
