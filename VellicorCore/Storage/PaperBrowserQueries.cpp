/*
 * Answers the paper browser's list, counters and detail view from the stored rows of one workflow.
 * The list statement grows in two parallel parts, its text and its bindings, in the order filter,
 * search, limit; since placeholders are positional, both parts must be extended together. The
 * functions of `PaperBrowserStatements` take a database that is already open, so they can be
 * combined under a connection someone else holds. The class methods open the connection and do
 * their work, or forward it, inside that callback.
 */
#include "Storage/PaperBrowserQueries.h"

#include "Domain/DailyReport.h"
#include "Domain/DeliveryRecord.h"
#include "Domain/PaperBrowserStats.h"
#include "Domain/PaperDetailSnapshot.h"
#include "Domain/PaperPoolFilter.h"
#include "Domain/PaperRecord.h"
#include "Domain/RunRecord.h"
#include "Domain/ZoteroSaveRecord.h"
#include "Platform/Timestamp.h"
#include "Platform/UnicodeText.h"
#include "Storage/DatabaseConnection.h"
#include "Storage/Internal/PaperBrowserStatements.h"
#include "Storage/Internal/PaperStatements.h"
#include "Storage/Internal/ReportStatements.h"
#include "Storage/Internal/RowDecoding.h"
#include "Storage/Internal/RunStatements.h"
#include "Storage/Internal/StoredValues.h"
#include "Storage/Internal/ZoteroStatements.h"

namespace vellicor {

namespace {

// The fixed fragment of a filter; the state filters bind their state text.
void appendPaperPoolFilter(SQLiteDatabase& database, PaperPoolFilter filter, const std::string& workflowID,
                           std::string& sql, SQLiteBindings& bindings) {
    // Adds the placeholder and its value in one step, which keeps the two in the same position.
    const auto appendState = [&](PaperState state) {
        sql += "\n  AND state = ?";
        bindings.emplace_back(enumText(state));
    };
    switch (filter) {
    case PaperPoolFilter::all:
        return;
    case PaperPoolFilter::pending:
        // Wider than the digest's pending set: papers being analysed and failed ones count as
        // pending here, while `fetchPendingPapers` takes queued ones only.
        sql += "\n  AND state != 'delivered'";
        return;
    case PaperPoolFilter::recentFetch: {
        // The papers the latest finished fetch (or tracking import) inserted:
        // first seen within that run, both ends included.
        const auto run = RunStatements::latestCompletedFetch(database, workflowID);
        // With no finished run the false condition empties the list; adding no condition would
        // show the whole pool instead.
        if (!run || !run->finishedAt) {
            sql += "\n  AND 0";
            return;
        }
        // The bounds go through the same `formatTimestamp` as the stored column, so both sides
        // compare in one text form. A refresh leaves `first_seen_at` alone, so papers the run
        // merely updated do not appear unless they were first seen in that span.
        sql += "\n  AND first_seen_at >= ? AND first_seen_at <= ?";
        bindings.emplace_back(formatTimestamp(run->startedAt));
        bindings.emplace_back(formatTimestamp(*run->finishedAt));
        return;
    }
    case PaperPoolFilter::needsAttention:
        sql += "\n  AND state IN ('analysis_failed', 'delivery_failed')";
        return;
    case PaperPoolFilter::queued:
        return appendState(PaperState::queued);
    case PaperPoolFilter::analyzing:
        return appendState(PaperState::analyzing);
    case PaperPoolFilter::analysisFailed:
        return appendState(PaperState::analysisFailed);
    case PaperPoolFilter::deliveryFailed:
        return appendState(PaperState::deliveryFailed);
    case PaperPoolFilter::delivered:
        return appendState(PaperState::delivered);
    }
}

} // namespace

// The state is bound as its stored text, so the count depends on `enumText` giving the same words
// that the writing statements put in the column.
std::int64_t PaperBrowserStatements::countPapers(SQLiteDatabase& database, PaperState state,
                                                 const std::string& workflowID) {
    return countRows(database, "SELECT COUNT(*) AS count FROM papers WHERE workflow_id = ? AND state = ?;",
                     {workflowID, enumText(state)});
}

PaperBrowserStats PaperBrowserStatements::paperBrowserStats(SQLiteDatabase& database,
                                                            const std::string& workflowID) {
    PaperBrowserStats stats;
    // Counted on its own and not summed from the states below, so a paper in a state without a
    // counter is still included.
    stats.totalCount =
        countRows(database, "SELECT COUNT(*) AS count FROM papers WHERE workflow_id = ?;", {workflowID});
    stats.queuedCount = countPapers(database, PaperState::queued, workflowID);
    stats.analyzingCount = countPapers(database, PaperState::analyzing, workflowID);
    stats.analysisFailedCount = countPapers(database, PaperState::analysisFailed, workflowID);
    stats.deliveryFailedCount = countPapers(database, PaperState::deliveryFailed, workflowID);
    stats.deliveredCount = countPapers(database, PaperState::delivered, workflowID);
    // Counts papers that have been checked with whatever outcome, so it overlaps with the cached
    // count below.
    stats.checkedUnpaywallCount = countRows(database,
                                            "SELECT COUNT(*) AS count FROM papers WHERE workflow_id = ? AND "
                                            "full_text_checked_at IS NOT NULL;",
                                            {workflowID});
    // Goes by the stored status and does not look at the disk; a file deleted by hand still counts
    // until its row is updated.
    stats.cachedPDFCount = countRows(
        database, "SELECT COUNT(*) AS count FROM papers WHERE workflow_id = ? AND full_text_status = ?;",
        {workflowID, enumText(FullTextStatus::cached)});
    return stats;
}

PaperBrowserQueries::PaperBrowserQueries(DatabaseConnection& database)
    : m_database(database) {}

// The order decides which papers the limit cuts off, so the undated and oldest go first. SQLite
// reads a negative limit as no limit.
std::vector<PaperRecord> PaperBrowserQueries::queryPapers(const std::string& workflowID,
                                                          PaperPoolFilter filter,
                                                          const std::string& searchText, int limit) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        std::string sql = "SELECT *\nFROM papers\nWHERE workflow_id = ?";
        SQLiteBindings bindings{workflowID};
        appendPaperPoolFilter(database, filter, workflowID, sql, bindings);

        // The typed text is bound as the pattern: "%" and "_" act as wildcards,
        // nothing of it reaches the statement's text.
        if (const auto text = lowercased(trimmed(searchText)); !text.empty()) {
            // COALESCE turns an absent author list, journal or DOI into empty text, so the column
            // simply fails to match. Blank search text adds no condition at all.
            sql += "\n  AND (\n"
                   "        LOWER(title) LIKE ?\n"
                   "     OR LOWER(COALESCE(authors, '')) LIKE ?\n"
                   "     OR LOWER(COALESCE(journal, '')) LIKE ?\n"
                   "     OR LOWER(issn) LIKE ?\n"
                   "     OR LOWER(COALESCE(doi, '')) LIKE ?\n"
                   "     OR LOWER(openalex_id) LIKE ?\n"
                   "  )";
            // " Nature " becomes "%nature%" and so matches anywhere within a column.
            const auto pattern = "%" + text + "%";
            // One binding for each of the six LIKE placeholders above; a further column needs this
            // number raised as well.
            for (int i = 0; i < 6; ++i) {
                bindings.emplace_back(pattern);
            }
        }
        // The CASE key places undated papers last whatever the direction of the date order, and
        // the id settles ties so that repeated queries list equal dates alike.
        sql += "\nORDER BY CASE WHEN publication_date IS NULL THEN 1 ELSE 0 END,\n"
               "         publication_date DESC,\n"
               "         created_at DESC,\n"
               "         id DESC\n"
               "LIMIT ?;";
        bindings.emplace_back(limit);

        std::vector<PaperRecord> papers;
        for (const auto& row : database.query(sql, bindings)) {
            papers.push_back(RowDecoding::decodePaper(row));
        }
        return papers;
    });
}

PaperBrowserStats PaperBrowserQueries::paperBrowserStats(const std::string& workflowID) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        return PaperBrowserStatements::paperBrowserStats(database, workflowID);
    });
}

std::int64_t PaperBrowserQueries::countPapers(PaperState state, const std::string& workflowID) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        return PaperBrowserStatements::countPapers(database, state, workflowID);
    });
}

std::optional<PaperDetailSnapshot>
PaperBrowserQueries::paperDetailSnapshot(const std::string& workflowID, std::int64_t paperID,
                                         const PaperScopedReportFunction& scopeReport) {
    // The return type is spelled out because the callback returns both `std::nullopt` and a
    // snapshot, from which no single type could be deduced.
    return m_database.withConnection([&](SQLiteDatabase& database) -> std::optional<PaperDetailSnapshot> {
        auto paperRecord = PaperStatements::paper(database, paperID, workflowID);
        if (!paperRecord) {
            return std::nullopt;
        }
        PaperDetailSnapshot snapshot;
        snapshot.paper = std::move(*paperRecord);
        for (const auto& stored : ReportStatements::reports(database, paperID, workflowID)) {
            // A stored report that does not narrow to this paper is dropped here, so it never
            // reaches the delivery lookup.
            if (auto scoped = scopeReport(stored, paperID)) {
                snapshot.reports.push_back(std::move(*scoped));
            }
        }
        for (const auto& report : snapshot.reports) {
            // Runs over the kept reports only. A report without deliveries still gets its entry in
            // the map, holding an empty result.
            snapshot.deliveriesByReportID[report.id] = ReportStatements::deliveries(database, report.id);
        }
        snapshot.zoteroSaveRecord = ZoteroStatements::zoteroSaveRecord(database, workflowID, paperID);
        return snapshot;
    });
}

} // namespace vellicor
