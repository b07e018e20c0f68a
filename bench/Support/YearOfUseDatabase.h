#pragma once

#include "Platform/Clock.h"
#include "Storage/AppPaths.h"
#include "Storage/CatalogSources.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vellicor::bench {

// A database of one year of use, shared by the benchmarks that read one:
// 7 workflows, 20,000 papers (8,000 in the first workflow, 2,000 in each
// other), 400 reports of 10 entries, 2,000 runs with their jobs and model
// attempts (a digest run per report, a fetch most days), 4,000 deliveries.
// The same rows on every run.
inline constexpr int yearWorkflowCount = 7;
inline constexpr int yearMainWorkflowPapers = 8'000;
inline constexpr int yearOtherWorkflowPapers = 2'000;
inline constexpr int yearReportCount = 400;
inline constexpr int yearEntriesPerReport = 10;
inline constexpr int yearRunCount = 2'000;
inline constexpr int yearDeliveriesPerReport = 10;

// The moment the year ends (2025-06-01T04:00:00Z): the clock of the databases.
Date yearOfUseNow();

// The one-journal, one-topic catalogues the year's databases are seeded with.
CatalogSources yearOfUseCatalogs();

// A temporary folder removed with the object.
class BenchSandbox {
public:
    BenchSandbox();
    ~BenchSandbox();
    BenchSandbox(const BenchSandbox&) = delete;
    BenchSandbox& operator=(const BenchSandbox&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    // The application's files of a database called `name` inside the sandbox.
    AppPaths paths(const std::string& name) const;

private:
    std::filesystem::path m_root;
};

// Creates the database at `paths` (migrated and seeded, closed again) with
// the year of use written into it; returns the workflow ids, the largest first.
std::vector<std::string> buildYearOfUseDatabase(const AppPaths& paths);

} // namespace vellicor::bench
