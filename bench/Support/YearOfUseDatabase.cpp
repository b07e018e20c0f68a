/*
 * Generates a repeatable SQLite database with a year of papers, reports, runs and deliveries,
 * along with the temporary directory, fixed clock and tiny catalogs it is opened with. The builder
 * first has AppDatabase set up the file and its workflows, closes it, then inserts rows over a raw
 * connection. Papers go in first, because report entries, jobs and attempts need their row ids.
 * Row times are offsets from one fixed instant and random choices come from one seeded generator,
 * so the order of draws is part of the result. The first workflow id returned belongs to the
 * workflow with the main paper count.
 */
#include "Support/YearOfUseDatabase.h"

#include "Domain/WorkflowRecord.h"
#include "Platform/Timestamp.h"
#include "Storage/AppDatabase.h"
#include "Storage/SQLiteDatabase.h"
#include "Storage/WorkflowRepository.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

namespace vellicor::bench {
namespace {

using namespace std::chrono_literals;

// A single entry keeps catalog loading small. The payload repeats the string that fingerprint()
// returns, so change both together.
struct OneJournal : JournalCatalogSource {
    std::string fingerprint() const override { return "bench-journal"; }
    JournalCatalogSeedPayload load() const override {
        JournalCatalogEntry entry;
        entry.id = "ssci:0000-0001";
        entry.title = "Bench Journal";
        entry.issn = entry.primaryIdentifier = "0000-0001";
        return {{entry}, "bench-journal", 1};
    }
};

struct OneTopic : TopicCatalogSource {
    std::string fingerprint() const override { return "bench-topic"; }
    TopicCatalogSeedPayload load() const override {
        TopicCatalogEntry entry;
        entry.id = entry.topicID = "T1";
        entry.domainID = entry.fieldID = entry.subfieldID = "1";
        entry.domainName = entry.fieldName = entry.subfieldName = entry.topicName = "Bench";
        return {{entry}, "bench-topic", 1};
    }
};

// Plausible text of plausible length, the same on every run.
class TextMaker {
public:
    // Takes one draw per word and joins the words with single spaces; a count of zero or less
    // gives an empty string.
    std::string words(int count) {
        static const std::array<const char*, 40> vocabulary = {
            "learning",   "neural",     "network",   "policy",   "economic",  "social",  "evidence",
            "model",      "analysis",   "growth",    "climate",  "urban",     "health",  "labour",
            "market",     "inequality", "education", "digital",  "platform",  "firm",    "household",
            "migration",  "trade",      "finance",   "risk",     "behaviour", "survey",  "panel",
            "experiment", "causal",     "effect",    "regional", "public",    "private", "innovation",
            "governance", "welfare",    "energy",    "carbon",   "transition"};
        std::string text;
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                text += ' ';
            }
            text += vocabulary[m_random() % vocabulary.size()];
        }
        return text;
    }
    // Returns 0 to bound - 1, and bound must be positive. Taking the remainder of the raw
    // generator output avoids std::uniform_int_distribution, whose results may differ between
    // standard libraries.
    int below(int bound) { return static_cast<int>(m_random() % static_cast<unsigned>(bound)); }

private:
    // Words and rolls share this generator, so adding, dropping or moving one draw changes
    // everything drawn after it.
    std::mt19937 m_random{20250601};
};

// What the report step needs to know about a paper already inserted: its row id and whether it may
// appear in a report.
struct PaperPlan {
    std::int64_t id;
    std::string workflowID;
    bool delivered;
};

// Writes the year of use straight into the file, in one transaction.
void writeYearOfUse(SQLiteDatabase& database, const std::vector<std::string>& workflowIDs) {
    TextMaker text;
    const auto yearStart = yearOfUseNow() - 365 * 24h;
    const auto at = [&](std::chrono::milliseconds offset) { return formatTimestamp(yearStart + offset); };
    // Minutes count from the clock time of yearStart, which is 04:00 UTC, not from midnight:
    // minute 420 is 11:00 UTC. Days stay within 0 to 364 and minutes within 720, so every time
    // written lies before yearOfUseNow().
    const auto dayOffset = [](int day, int minute) {
        return std::chrono::milliseconds(std::chrono::hours(24 * day) + std::chrono::minutes(minute));
    };

    // Without the enclosing transaction SQLite would commit every insert on its own, which is far
    // slower for this many rows.
    database.transaction([&] {
        // Papers: most delivered, a few in every other state; day by day,
        // so the workflows' rows interleave in the table as they do in use.
        std::vector<std::vector<PaperPlan>> papersByWorkflow(workflowIDs.size());
        std::vector<std::pair<int, std::size_t>> arrivals; // (day, workflow) of each paper
        for (std::size_t w = 0; w < workflowIDs.size(); ++w) {
            const int count = w == 0 ? yearMainWorkflowPapers : yearOtherWorkflowPapers;
            for (int n = 0; n < count; ++n) {
                // Spreads the papers evenly over days 0 to 364. With 8,000 papers, n = 21 gives
                // 7665 / 8000 = day 0 and n = 22 gives 8030 / 8000 = day 1, so about 22 arrive
                // each day.
                arrivals.emplace_back(n * 365 / count, w);
            }
        }
        // Sorting by day alone is enough: the stable sort keeps workflows in index order within a
        // day.
        std::stable_sort(arrivals.begin(), arrivals.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [day, w] : arrivals) {
            // The number of papers this workflow already has, which gives back the per-workflow
            // counter after the sort has mixed the workflows. It relies on the push_back at the
            // end of each pass.
            const int n = static_cast<int>(papersByWorkflow[w].size());
            {
                const auto seen = at(dayOffset(day, 7 * 60 + 5 + text.below(60))); // during that day's fetch
                // One roll decides state, pushed_at and last_error together so that they agree:
                // 70% delivered, 20% queued, 2% analyzing, 4% for each failure. A roll of 93 gives
                // analysis_failed with an error text and no pushed_at.
                const int roll = text.below(100);
                const char* state = roll < 70   ? "delivered"
                                    : roll < 90 ? "queued"
                                    : roll < 92 ? "analyzing"
                                    : roll < 96 ? "analysis_failed"
                                                : "delivery_failed";
                const bool delivered = roll < 70;
                const bool dated = text.below(10) != 0;
                const bool checked = text.below(10) < 4;
                // Only a checked paper can have a cached PDF, so about 40% of 40%, or 16%, end up
                // cached.
                const bool cached = checked && text.below(10) < 4;
                char date[32];
                // Stopping at day 28 keeps the date valid in every month, February included.
                std::snprintf(date, sizeof date, "2024-%02d-%02d", 1 + text.below(12), 1 + text.below(28));
                // Each workflow gets its own block of 100,000 numbers, so ids stay unique while a
                // workflow has fewer papers than that: w = 2, n = 15 gives W4000200015. The DOI
                // below uses the same scheme.
                const auto openAlexID =
                    "W" + std::to_string(4'000'000'000LL + static_cast<long long>(w) * 100'000 + n);
                database.execute(
                    "INSERT INTO papers (workflow_id, openalex_id, issn, journal, title, authors, abstract, "
                    "url, "
                    "doi, publication_date, publication_year, volume, issue, first_page, last_page, "
                    "cached_pdf_path, full_text_status, full_text_checked_at, first_seen_at, last_seen_at, "
                    "state, "
                    "pushed_at, last_error, created_at, updated_at)\n"
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);",
                    {workflowIDs[w],
                     openAlexID,
                     "1234-" + std::to_string(1000 + n % 300),
                     "Journal of " + text.words(2),
                     text.words(12),
                     text.words(8),
                     text.words(180),
                     "https://openalex.org/" + openAlexID,
                     text.below(10) < 7 ? SQLiteValue("10.1234/bench." + std::to_string(w * 100'000 + n))
                                        : SQLiteValue(),
                     dated ? SQLiteValue(date) : SQLiteValue(),
                     2024,
                     std::to_string(1 + n % 40),
                     std::to_string(1 + n % 12),
                     std::to_string(n % 900),
                     std::to_string(n % 900 + 20),
                     cached ? SQLiteValue("/cache/paper-" + std::to_string(n) + ".pdf") : SQLiteValue(),
                     cached ? "cached" : (checked ? "no_oa_pdf" : "unchecked"),
                     checked ? SQLiteValue(seen) : SQLiteValue(),
                     seen,
                     seen,
                     state,
                     delivered ? SQLiteValue(seen) : SQLiteValue(),
                     (roll >= 92 && roll < 100 && !delivered) ? SQLiteValue("模型请求失败") : SQLiteValue(),
                     seen,
                     seen});
                // The row id has to be read before the next insert on this connection replaces it.
                papersByWorkflow[w].push_back({database.lastInsertRowID(), workflowIDs[w], delivered});
            }
        }

        // Reports in proportion to the papers, each with ten entries of
        // delivered papers, a digest run with its jobs and attempts, and ten
        // deliveries (some failed and retried).
        int runsWritten = 0;
        const int totalPapers = yearMainWorkflowPapers + yearOtherWorkflowPapers * (yearWorkflowCount - 1);
        for (std::size_t w = 0; w < workflowIDs.size(); ++w) {
            const auto& papers = papersByWorkflow[w];
            // Multiplies before dividing, as the share would otherwise truncate to zero. With 400
            // reports and 20,000 papers, a workflow of 8,000 gets 160 and one of 2,000 gets 40.
            const int reports = yearReportCount * static_cast<int>(papers.size()) / totalPapers;
            std::vector<std::int64_t> delivered;
            for (const auto& paper : papers) {
                if (paper.delivered) {
                    delivered.push_back(paper.id);
                }
            }
            for (int r = 0; r < reports; ++r) {
                const int day = r * 365 / reports;
                const auto created = at(dayOffset(day, 12 * 60));
                database.execute("INSERT INTO reports (workflow_id, report_date, title, markdown, html, "
                                 "report_structure_json, created_at) VALUES (?, ?, ?, ?, ?, ?, ?);",
                                 {workflowIDs[w], created.substr(0, 10),
                                  "每日文献报告 " + created.substr(0, 10), text.words(900),
                                  "<html>" + text.words(1200) + "</html>", "{}", created});
                const auto reportID = database.lastInsertRowID();
                const auto runStart = at(dayOffset(day, 11 * 60));
                database.execute(
                    "INSERT INTO runs (workflow_id, kind, started_at, finished_at, status, report_id, "
                    "llm_provider, llm_model, stats_json) VALUES (?, 'digest', ?, ?, 'succeeded', ?, "
                    "'openai', 'gpt-4.1', '{}');",
                    {workflowIDs[w], runStart, created, reportID});
                const auto runID = database.lastInsertRowID();
                ++runsWritten;
                for (int e = 0; e < yearEntriesPerReport; ++e) {
                    // Now and then a paper goes out again in the next report.
                    const auto slot = static_cast<std::size_t>(r) * yearEntriesPerReport + e;
                    // Each report takes the next block of slots, except that entry 0 of every
                    // report after the first reuses entry 1 of the report before. With ten
                    // entries, report 3 starts at slot 30 - 10 + 1 = 21. The paper detail
                    // benchmark looks for such a repeated paper. The remainder wraps around when
                    // slots run out and needs at least one delivered paper.
                    const auto paperID =
                        delivered[(r > 0 && e == 0 ? slot - yearEntriesPerReport + 1 : slot) %
                                  delivered.size()];
                    database.execute("INSERT INTO report_entries (report_id, paper_id, position, "
                                     "paper_title, journal, url, "
                                     "original_abstract, short_hook, apa_citation, abstract_translation, "
                                     "plain_explanation, "
                                     "research_question, method_and_evidence, key_findings, "
                                     "relevance_status, relevance_text) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'relevant', ?);",
                                     {reportID, paperID, e, text.words(12), text.words(3),
                                      "https://example.org", text.words(180), text.words(20), text.words(30),
                                      text.words(150), text.words(80), text.words(30), text.words(40),
                                      text.words(40), text.words(25)});
                    database.execute(
                        "INSERT INTO digest_paper_jobs (run_id, workflow_id, paper_id, position, "
                        "status, result_json, final_provider, final_model, final_analysis_source, "
                        "created_at, updated_at) VALUES (?, ?, ?, ?, 'succeeded', '{}', 'openai', "
                        "'gpt-4.1', 'abstract', ?, ?);",
                        {runID, workflowIDs[w], paperID, e, runStart, created});
                    const auto jobID = database.lastInsertRowID();
                    // One job in five gets a second attempt; only the last attempt succeeds, so a
                    // retried job has a failed attempt 0 and a succeeded attempt 1.
                    const int attempts = 1 + (text.below(5) == 0);
                    for (int a = 0; a < attempts; ++a) {
                        database.execute(
                            "INSERT INTO llm_attempts (job_id, run_id, workflow_id, paper_id, phase, "
                            "provider, model, attempt_index, started_at, finished_at, status, "
                            "latency_ms, usage_json, created_at, updated_at) VALUES (?, ?, ?, ?, "
                            "'analyze', 'openai', 'gpt-4.1', ?, ?, ?, ?, 5200, "
                            "'{\"totalTokens\":3000}', ?, ?);",
                            {jobID, runID, workflowIDs[w], paperID, a, runStart, created,
                             a + 1 == attempts ? "succeeded" : "failed", runStart, created});
                    }
                }
                const char* kinds[] = {"pdf", "markdown", "notion", "printer"};
                for (int d = 0; d < yearDeliveriesPerReport; ++d) {
                    // The first four deliveries cover each kind once and fail one time in ten.
                    // Later ones cycle through the kinds again and succeed, so a failed notion
                    // delivery at d = 2 is followed by a good one at d = 6.
                    const bool retried = d >= 4;
                    const bool failed = !retried && text.below(10) == 0;
                    database.execute(
                        "INSERT INTO deliveries (report_id, output_kind, started_at, finished_at, "
                        "status, detail_json, error_message) VALUES (?, ?, ?, ?, ?, '{}', ?);",
                        {reportID, kinds[d % 4], created, created, failed ? "failed" : "succeeded",
                         failed ? SQLiteValue("投递失败") : SQLiteValue()});
                }
            }
        }

        // The remaining runs: a fetch most days per workflow, a few delivery runs.
        const int remaining = yearRunCount - runsWritten;
        for (int n = 0; n < remaining; ++n) {
            // Four runs in ten go to workflow 0 and the rest rotate over the others: with seven
            // workflows, n = 4 to 9 gives 5, 6, 1, 2, 3, 4.
            const auto w = static_cast<std::size_t>(n % 10 < 4 ? 0 : 1 + n % (yearWorkflowCount - 1));
            const int day = (n * 365) / remaining;
            const auto started = at(dayOffset(day, 7 * 60));
            const auto finished = at(dayOffset(day, 7 * 60 + 70));
            // Every twentieth run is a delivery. Those n are also multiples of ten, so they belong
            // to workflow 0.
            const bool fetch = n % 20 != 0;
            database.execute(
                "INSERT INTO runs (workflow_id, kind, started_at, finished_at, status, stats_json) "
                "VALUES (?, ?, ?, ?, 'succeeded', ?);",
                {workflowIDs[w], fetch ? "fetch" : "deliver", started, finished,
                 fetch ? "{\"fetchedWorkCount\":30,\"insertedCount\":22,\"updatedCount\":8,"
                         "\"skippedDeliveredCount\":0}"
                       : "{}"});
        }
    });
}

} // namespace

// A fixed instant, 12:00 in Shanghai, keeps the data's age the same whenever the benchmark runs.
// The benchmarks also pass it as the database clock, so rows and queries agree on the present.
Date yearOfUseNow() {
    return *parseTimestamp("2025-06-01T04:00:00.000Z");
}

CatalogSources yearOfUseCatalogs() {
    return {std::make_shared<OneJournal>(), std::make_shared<OneTopic>()};
}

BenchSandbox::BenchSandbox() {
    // mkdtemp writes the generated name over the six X characters, so the string must be a
    // modifiable local.
    std::string pattern = (std::filesystem::temp_directory_path() / "vellicor-bench-XXXXXX").string();
    m_root = mkdtemp(pattern.data());
}

// The error_code overload reports a failed removal without throwing, which a destructor must not
// do. The benchmark environments declare the sandbox before their databases, so those are
// destroyed before the directory goes.
BenchSandbox::~BenchSandbox() {
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

// Each name gets its own subtree, so several databases can share one sandbox.
AppPaths BenchSandbox::paths(const std::string& name) const {
    return AppPaths::live({m_root / name / "home", m_root / name / "data", m_root / name / "config"});
}

std::vector<std::string> buildYearOfUseDatabase(const AppPaths& paths) {
    std::vector<std::string> workflowIDs;
    {
        // The inner scope closes this database before the raw connection starts writing to the
        // same file.
        AppDatabase database(paths, yearOfUseCatalogs(), [] { return yearOfUseNow(); });
        for (const auto& workflow : database.workflows().listWorkflows()) {
            workflowIDs.push_back(workflow.id);
        }
        // Starts at 1 because the new database is expected to list one workflow already; together
        // they make yearWorkflowCount, which the run distribution indexes by.
        for (int n = 1; n < yearWorkflowCount; ++n) {
            workflowIDs.push_back(database.workflows().createWorkflow("工作流 " + std::to_string(n)).id);
        }
    }
    SQLiteDatabase raw(paths.databasePath);
    writeYearOfUse(raw, workflowIDs);
    // Moves everything from the write-ahead log into the main file and empties the log. The
    // storage benchmark copies only the main file, and would miss rows still in the log.
    raw.execute("PRAGMA wal_checkpoint(TRUNCATE);");
    return workflowIDs;
}

} // namespace vellicor::bench
