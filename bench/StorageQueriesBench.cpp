// The paper browser's and the dashboard's queries on a database of one year
// of use: 7 workflows, 20,000 papers, 400 reports of 10 entries, 2,000 runs
// with their jobs and model attempts, 4,000 deliveries. Goals: the dashboard snapshot within 20 ms and
// every paper-browser query within 30 ms.
//
// The measured workflow holds 8,000 of the papers (the other six 2,000 each),
// so every figure is for the largest workflow. Each query runs twice: on the
// current layout ("current") and on a copy without the indexes this
// project added after the base layout ("base"), to show what they buy.
#include "Domain/DailyReport.h"
#include "Domain/DashboardSnapshot.h"
#include "Domain/PaperBrowserStats.h"
#include "Domain/PaperDetailSnapshot.h"
#include "Domain/PaperPoolFilter.h"
#include "Domain/WorkflowRecord.h"
#include "Platform/LocalCalendar.h"
#include "Platform/Timestamp.h"
#include "Storage/AppDatabase.h"
#include "Storage/CatalogSources.h"
#include "Storage/DashboardQueries.h"
#include "Storage/PaperBrowserQueries.h"
#include "Storage/SQLiteDatabase.h"
#include "Storage/WorkflowRepository.h"
#include "Support/YearOfUseDatabase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

namespace vellicor {
namespace {

using namespace std::chrono_literals;

// Indexes added after the base layout; the "base" copy goes without them.
constexpr std::array<const char*, 8> addedIndexes = {
    "idx_papers_workflow_browser",        "idx_papers_workflow_updated",
    "idx_papers_workflow_first_seen",     "idx_papers_workflow_full_text",
    "idx_report_entries_report_position", "idx_report_entries_paper",
    "idx_deliveries_report_kind",         "idx_runs_report_status"};

const LocalCalendar benchCalendar("Asia/Shanghai");

// The generated year, opened through the service: once with the current
// layout and once without the added indexes.
struct Environment {
    bench::BenchSandbox sandbox;
    std::unique_ptr<AppDatabase> current;
    std::unique_ptr<AppDatabase> base;
    std::string workflowID;
    std::int64_t detailPaperID = 0;

    Environment() {
        const CatalogSources catalogs = bench::yearOfUseCatalogs();
        const auto currentPaths = sandbox.paths("current");
        const auto workflowIDs = bench::buildYearOfUseDatabase(currentPaths);
        workflowID = workflowIDs.front();

        const auto basePaths = sandbox.paths("base");
        std::filesystem::copy_file(currentPaths.databasePath, basePaths.databasePath,
                                   std::filesystem::copy_options::overwrite_existing);
        {
            SQLiteDatabase raw(basePaths.databasePath);
            for (const char* index : addedIndexes) {
                raw.execute(std::string("DROP INDEX IF EXISTS ") + index + ";");
            }
        }
        current = std::make_unique<AppDatabase>(currentPaths, catalogs, [] { return bench::yearOfUseNow(); });
        base = std::make_unique<AppDatabase>(basePaths, catalogs, [] { return bench::yearOfUseNow(); });

        // A paper that went out in two reports.
        SQLiteDatabase raw(currentPaths.databasePath);
        const auto rows =
            raw.query("SELECT e.paper_id AS id FROM report_entries e JOIN reports r ON r.id = "
                      "e.report_id WHERE r.workflow_id = ? GROUP BY e.paper_id HAVING COUNT(*) > 1 "
                      "ORDER BY e.paper_id LIMIT 1;",
                      {workflowID});
        detailPaperID = rows.empty() ? 1 : rows.front().at("id").int64Value().value_or(1);
    }

    AppDatabase& database(bool withAddedIndexes) { return withAddedIndexes ? *current : *base; }
};

Environment& environment() {
    static Environment instance;
    return instance;
}

std::optional<DailyReport> scopeToPaper(const DailyReport& report, std::int64_t paperID) {
    for (const auto& entry : report.entries) {
        if (entry.paperId == paperID) {
            auto scoped = report;
            scoped.entries = {entry};
            return scoped;
        }
    }
    return std::nullopt;
}

void setLabel(benchmark::State& state) {
    state.SetLabel(state.range(0) != 0 ? "current" : "base");
}

void dashboardSnapshot(benchmark::State& state) {
    auto& env = environment();
    auto& database = env.database(state.range(0) != 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(database.dashboard().dashboardSnapshot(env.workflowID, benchCalendar));
    }
    setLabel(state);
}
BENCHMARK(dashboardSnapshot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void paperBrowserList(benchmark::State& state) {
    auto& env = environment();
    auto& database = env.database(state.range(0) != 0);
    const auto filter = static_cast<PaperPoolFilter>(state.range(1));
    const std::string search = state.range(2) != 0 ? "neural network" : "";
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto papers = database.paperBrowser().queryPapers(env.workflowID, filter, search, 300);
        rows = papers.size();
        benchmark::DoNotOptimize(papers);
    }
    state.SetLabel(std::string(state.range(0) != 0 ? "current " : "base ") + std::string(enumText(filter)) +
                   (search.empty() ? "" : " +search") + " rows=" + std::to_string(rows));
}

void paperBrowserArguments(benchmark::internal::Benchmark* benchmark) {
    for (const int withIndexes : {0, 1}) {
        for (const auto filter : enumAllCases<PaperPoolFilter>()) {
            for (const int search : {0, 1}) {
                benchmark->Args({withIndexes, static_cast<long>(filter), search});
            }
        }
    }
}
BENCHMARK(paperBrowserList)->Apply(paperBrowserArguments)->Unit(benchmark::kMillisecond);

void paperBrowserStats(benchmark::State& state) {
    auto& env = environment();
    auto& database = env.database(state.range(0) != 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(database.paperBrowser().paperBrowserStats(env.workflowID));
    }
    setLabel(state);
}
BENCHMARK(paperBrowserStats)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void paperDetail(benchmark::State& state) {
    auto& env = environment();
    auto& database = env.database(state.range(0) != 0);
    std::size_t reports = 0;
    for (auto _ : state) {
        const auto detail =
            database.paperBrowser().paperDetailSnapshot(env.workflowID, env.detailPaperID, scopeToPaper);
        reports = detail ? detail->reports.size() : 0;
        benchmark::DoNotOptimize(detail);
    }
    state.SetLabel(std::string(state.range(0) != 0 ? "current" : "base") +
                   " reports=" + std::to_string(reports));
}
BENCHMARK(paperDetail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vellicor
