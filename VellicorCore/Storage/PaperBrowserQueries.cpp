#include "Storage/AppDatabase.h"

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
#include "Storage/SQLiteDatabase.h"

namespace vellicor {

namespace {

// The `count` column of a one-row count; 0 when it is missing or unreadable.
std::int64_t countOf(SQLiteDatabase& database, std::string_view sql, const SQLiteBindings& bindings) {
    const auto rows = database.query(sql, bindings);
    if (rows.empty()) {
        return 0;
    }
    const auto it = rows.front().find("count");
    return it == rows.front().end() ? 0 : it->second.int64Value().value_or(0);
}

// The fixed fragment of a filter; the state filters bind their state text.
void appendFilter(SQLiteDatabase& database, PaperPoolFilter filter, const std::string& workflowID,
                  std::string& sql, SQLiteBindings& bindings) {
    const auto appendState = [&](PaperState state) {
        sql += "\n  AND state = ?";
        bindings.emplace_back(enumText(state));
    };
    switch (filter) {
    case PaperPoolFilter::all:
        return;
    case PaperPoolFilter::pending:
        sql += "\n  AND state != 'delivered'";
        return;
    case PaperPoolFilter::recentFetch: {
        // The papers the latest finished fetch (or tracking import) inserted:
        // first seen within that run, both ends included.
        const auto run = AppDatabase::latestCompletedFetch(database, workflowID);
        if (!run || !run->finishedAt) {
            sql += "\n  AND 0";
            return;
        }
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

std::vector<PaperRecord> AppDatabase::queryPapers(SQLiteDatabase& database, const std::string& workflowID,
                                                  PaperPoolFilter filter, const std::string& searchText,
                                                  int limit) {
    std::string sql = "SELECT *\nFROM papers\nWHERE workflow_id = ?";
    SQLiteBindings bindings{workflowID};
    appendFilter(database, filter, workflowID, sql, bindings);

    // The typed text is bound as the pattern: "%" and "_" act as wildcards,
    // nothing of it reaches the statement's text.
    if (const auto text = lowercased(trimmed(searchText)); !text.empty()) {
        sql += "\n  AND (\n"
               "        LOWER(title) LIKE ?\n"
               "     OR LOWER(COALESCE(authors, '')) LIKE ?\n"
               "     OR LOWER(COALESCE(journal, '')) LIKE ?\n"
               "     OR LOWER(issn) LIKE ?\n"
               "     OR LOWER(COALESCE(doi, '')) LIKE ?\n"
               "     OR LOWER(openalex_id) LIKE ?\n"
               "  )";
        const auto pattern = "%" + text + "%";
        for (int i = 0; i < 6; ++i) {
            bindings.emplace_back(pattern);
        }
    }
    sql += "\nORDER BY CASE WHEN publication_date IS NULL THEN 1 ELSE 0 END,\n"
           "         publication_date DESC,\n"
           "         created_at DESC,\n"
           "         id DESC\n"
           "LIMIT ?;";
    bindings.emplace_back(limit);

    std::vector<PaperRecord> papers;
    for (const auto& row : database.query(sql, bindings)) {
        papers.push_back(decodePaper(row));
    }
    return papers;
}

std::int64_t AppDatabase::countPapers(SQLiteDatabase& database, PaperState state,
                                      const std::string& workflowID) {
    return countOf(database, "SELECT COUNT(*) AS count FROM papers WHERE workflow_id = ? AND state = ?;",
                   {workflowID, enumText(state)});
}

PaperBrowserStats AppDatabase::paperBrowserStats(SQLiteDatabase& database, const std::string& workflowID) {
    PaperBrowserStats stats;
    stats.totalCount =
        countOf(database, "SELECT COUNT(*) AS count FROM papers WHERE workflow_id = ?;", {workflowID});
    stats.queuedCount = countPapers(database, PaperState::queued, workflowID);
    stats.analyzingCount = countPapers(database, PaperState::analyzing, workflowID);
    stats.analysisFailedCount = countPapers(database, PaperState::analysisFailed, workflowID);
    stats.deliveryFailedCount = countPapers(database, PaperState::deliveryFailed, workflowID);
    stats.deliveredCount = countPapers(database, PaperState::delivered, workflowID);
    stats.checkedUnpaywallCount = countOf(database,
                                          "SELECT COUNT(*) AS count FROM papers WHERE workflow_id = ? AND "
                                          "full_text_checked_at IS NOT NULL;",
                                          {workflowID});
    stats.cachedPDFCount = countOf(
        database, "SELECT COUNT(*) AS count FROM papers WHERE workflow_id = ? AND full_text_status = ?;",
        {workflowID, enumText(FullTextStatus::cached)});
    return stats;
}

std::vector<PaperRecord> AppDatabase::queryPapers(const std::string& workflowID, PaperPoolFilter filter,
                                                  const std::string& searchText, int limit) {
    return withDatabase([&](SQLiteDatabase& database) {
        return queryPapers(database, workflowID, filter, searchText, limit);
    });
}

PaperBrowserStats AppDatabase::paperBrowserStats(const std::string& workflowID) {
    return withDatabase([&](SQLiteDatabase& database) { return paperBrowserStats(database, workflowID); });
}

std::int64_t AppDatabase::countPapers(PaperState state, const std::string& workflowID) {
    return withDatabase([&](SQLiteDatabase& database) { return countPapers(database, state, workflowID); });
}

std::optional<PaperDetailSnapshot>
AppDatabase::paperDetailSnapshot(const std::string& workflowID, std::int64_t paperID,
                                 const PaperScopedReportFunction& scopeReport) {
    return withDatabase([&](SQLiteDatabase& database) -> std::optional<PaperDetailSnapshot> {
        auto paperRecord = paper(database, paperID, workflowID);
        if (!paperRecord) {
            return std::nullopt;
        }
        PaperDetailSnapshot snapshot;
        snapshot.paper = std::move(*paperRecord);
        for (const auto& stored : reports(database, paperID, workflowID)) {
            if (auto scoped = scopeReport(stored, paperID)) {
                snapshot.reports.push_back(std::move(*scoped));
            }
        }
        for (const auto& report : snapshot.reports) {
            snapshot.deliveriesByReportID[report.id] = deliveries(database, report.id);
        }
        snapshot.zoteroSaveRecord = zoteroSaveRecord(database, workflowID, paperID);
        return snapshot;
    });
}

} // namespace vellicor
