/*
 * Binds workflows to tracking topics and imports the papers recommended for those topics one page
 * at a time. Bindings live in workflow_tracking_topics, imported entries in
 * tracking_library_receipts, and each import's position as a text value in the general settings
 * table. An import converts the page's entries to FetchedPaper, upserts them, finds each resulting
 * row again to attach its recommendation and receipt, and raises the cursor last. All of that is
 * one transaction, so a cursor never moves past entries that were not stored.
 */
#include "Storage/TrackingRepository.h"

#include "Domain/FetchSummary.h"
#include "Domain/FetchedPaper.h"
#include "Domain/JournalSource.h"
#include "Domain/RunRecord.h"
#include "Domain/TrackingAgentSnapshot.h"
#include "Domain/TrackingLibraryPage.h"
#include "Domain/WorkflowRecord.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Platform/Timestamp.h"
#include "Platform/UnicodeText.h"
#include "Storage/DatabaseConnection.h"
#include "Storage/Internal/PaperStatements.h"
#include "Storage/Internal/RunStatements.h"
#include "Storage/Internal/StoredValues.h"
#include "Storage/Internal/TrackingStatements.h"
#include "Storage/Internal/WorkflowStatements.h"
#include "Storage/NormalizedDOI.h"
#include "Storage/SQLiteRowReader.h"

#include <algorithm>
#include <unordered_map>

namespace vellicor {

namespace {

// Converts an imported entry's paper to the form the common paper upsert takes. The paper's id
// goes into openAlexID, the value ImportedPaperLookup searches for first after the upsert, so the
// two must stay in step. A missing ISSN becomes an empty string, while the other optional fields
// are passed on as they are.
FetchedPaper fetchedPaper(const TrackingPaper& paper) {
    FetchedPaper work;
    work.openAlexID = paper.id;
    work.issn = paper.issn.value_or("");
    work.citation.journal = trimmedOrNil(paper.venue);
    work.citation.title = paper.title;
    std::string authors;
    for (std::size_t i = 0; i < paper.authors.size(); ++i) {
        // The separator precedes every author but the first, so "Li" and "Wu" give "Li, Wu" with
        // nothing trailing.
        authors += (i > 0 ? ", " : "") + paper.authors[i];
    }
    work.citation.authors = trimmedOrNil(authors);
    work.abstract = paper.abstract;
    work.citation.url = paper.url;
    work.citation.doi = paper.doi;
    work.citation.publicationDate = paper.date;
    work.publicationYear = paper.year;
    work.volume = paper.volume;
    work.issue = paper.issue;
    work.firstPage = paper.firstPage;
    work.lastPage = paper.lastPage;
    return work;
}

// Finds the local paper of each imported entry: the row with the entry's
// OpenAlex id, else the oldest row with the same DOI. DOIs are compared in
// the one normalised form the paper upsert also matches by, so every entry
// the upsert kept as an existing row is found again here.
class ImportedPaperLookup {
public:
    // Both arguments are kept as references, so the connection and the workflow id string must
    // outlive the lookup. Passing a temporary string would leave it dangling.
    ImportedPaperLookup(SQLiteDatabase& database, const std::string& workflowID)
        : m_database(database)
        , m_workflowID(workflowID) {}

    // Tries the exact id first and falls back to the DOI, which covers an entry whose paper was
    // already stored under another id. Returns nothing when neither matches; the import treats
    // that as a failure.
    std::optional<std::int64_t> find(const TrackingPaper& paper) {
        const auto rows =
            m_database.query("SELECT id FROM papers WHERE workflow_id = ? AND openalex_id = ? LIMIT 1;",
                             {m_workflowID, paper.id});
        if (!rows.empty()) {
            return SQLiteRowReader(rows.front(), "").integer("id");
        }
        const auto doi = normalizedDOI(paper.doi.value_or(""));
        // Leaving here also spares loading every DOI of the workflow for a paper that has none to
        // compare.
        if (doi.empty()) {
            return std::nullopt;
        }
        const auto& byDOI = papersByDOI();
        const auto it = byDOI.find(doi);
        return it == byDOI.end() ? std::nullopt : std::optional(it->second);
    }

private:
    // Loads the workflow's DOIs on the first id miss and reuses them for later misses, so a page
    // matched wholly by id never runs this query. The map is not refreshed, so rows added after it
    // is built stay unseen; the import therefore creates the lookup after its upsert.
    const std::unordered_map<std::string, std::int64_t>& papersByDOI() {
        if (!m_byDOI) {
            m_byDOI.emplace();
            for (const auto& row :
                 m_database.query("SELECT id, doi FROM papers WHERE workflow_id = ? AND doi IS "
                                  "NOT NULL ORDER BY id ASC;",
                                  {m_workflowID})) {
                const SQLiteRowReader reader(row, "");
                const auto doi = reader.text("doi");
                if (!doi) {
                    continue;
                }
                const auto idValue = reader.integer("id");
                auto key = normalizedDOI(*doi);
                if (idValue && !key.empty()) {
                    // Rows arrive by ascending id and try_emplace keeps the first value for a key:
                    // if rows 4 and 9 share a DOI, the map holds 4.
                    m_byDOI->try_emplace(std::move(key), *idValue); // the smallest id wins
                }
            }
        }
        return *m_byDOI;
    }

    SQLiteDatabase& m_database;
    const std::string& m_workflowID;
    // An empty optional means not loaded yet, which differs from a loaded map without entries; the
    // latter is not queried again.
    std::optional<std::unordered_map<std::string, std::int64_t>> m_byDOI;
};

} // namespace

// Builds the settings key used for both reading and writing a cursor, for example
// "tracking_cursor:a1:t1:w1". Changing the format would strand the stored cursors, and each import
// would start again from 0.
std::string TrackingStatements::trackingCursorKey(const std::string& accountID, const std::string& topicID,
                                                  const std::string& workflowID) {
    return "tracking_cursor:" + accountID + ":" + topicID + ":" + workflowID;
}

std::int64_t TrackingStatements::trackingCursor(SQLiteDatabase& database, const std::string& key) {
    const auto rows = database.query("SELECT value FROM settings WHERE key = ?;", {key});
    std::string value = "0";
    if (!rows.empty()) {
        value = textColumn(rows.front(), "value").value_or("0");
    }
    // Only a plain signed decimal integer counts; "12.0" or "" read as 0.
    return SQLiteValue(value).int64Value().value_or(0);
}

std::set<std::string> TrackingStatements::trackingWorkflowIDs(SQLiteDatabase& database) {
    std::set<std::string> ids;
    for (const auto& row : database.query("SELECT DISTINCT workflow_id FROM workflow_tracking_topics;")) {
        if (auto id = textColumn(row, "workflow_id")) {
            ids.insert(std::move(*id));
        }
    }
    return ids;
}

TrackingRepository::TrackingRepository(DatabaseConnection& database)
    : m_database(database) {}

std::int64_t TrackingRepository::trackingCursor(const std::string& accountID, const std::string& topicID,
                                                const std::string& workflowID) {
    const auto key = TrackingStatements::trackingCursorKey(accountID, topicID, workflowID);
    return m_database.withConnection(
        [&](SQLiteDatabase& database) { return TrackingStatements::trackingCursor(database, key); });
}

std::int64_t TrackingRepository::trackedLibraryCount(const std::string& accountID, const std::string& topicID,
                                                     const std::string& workflowID) {
    // Counts receipts for this exact account, topic and workflow, so those recorded while the
    // topic fed another workflow are left out.
    return m_database.withConnection([&](SQLiteDatabase& database) {
        return countRows(database,
                         "SELECT COUNT(*) AS count FROM tracking_library_receipts\n"
                         "WHERE account_id = ? AND topic_id = ? AND workflow_id = ?;",
                         {accountID, topicID, workflowID});
    });
}

std::set<std::string> TrackingRepository::trackingWorkflowIDs() {
    return m_database.withConnection(
        [&](SQLiteDatabase& database) { return TrackingStatements::trackingWorkflowIDs(database); });
}

void TrackingRepository::registerTrackingTopic(const std::string& accountID, const std::string& topicID,
                                               const std::string& workflowID) {
    m_database.withConnection([&](SQLiteDatabase& database) {
        // Moving a topic relies on REPLACE dropping the row that collides on the table's key, so
        // no separate delete is issued.
        database.execute("INSERT OR REPLACE INTO workflow_tracking_topics (account_id,topic_id,workflow_id) "
                         "VALUES (?,?,?);",
                         {accountID, topicID, workflowID});
    });
}

void TrackingRepository::syncTrackingWorkflowBindings(const TrackingAgentSnapshot& snapshot) {
    m_database.withTransaction([&](SQLiteDatabase& database) {
        // Clears only this account's bindings before rebuilding them, so other accounts keep
        // theirs and a snapshot without topics leaves this one with none. If a later insert is
        // rejected, the transaction brings the old bindings back.
        database.execute("DELETE FROM workflow_tracking_topics WHERE account_id = ?;", {snapshot.accountId});
        for (const auto& topic : snapshot.topics) {
            // A topic bound to a workflow that no longer exists loses its binding.
            if (!topic.workflowId || !WorkflowStatements::workflow(database, *topic.workflowId)) {
                continue;
            }
            database.execute("INSERT INTO workflow_tracking_topics (account_id,topic_id,workflow_id) "
                             "VALUES (?,?,?);",
                             {snapshot.accountId, topic.id, *topic.workflowId});
        }
    });
}

void TrackingRepository::requireTrackingRoute(const std::string& workflowID) {
    m_database.withConnection([&](SQLiteDatabase& database) {
        // The set covers every account, so a workflow bound under a different account is refused
        // too.
        if (TrackingStatements::trackingWorkflowIDs(database).contains(workflowID)) {
            throw AppError::configuration("此工作流已设置研究问题，请编辑已有追踪。");
        }
        if (!WorkflowStatements::listJournalSources(database, workflowID).empty()) {
            throw AppError::configuration(
                "当前工作流已保存期刊或主题订阅，请先移除已有订阅后再创建问题主动追踪。");
        }
    });
}

FetchSummary TrackingRepository::importTrackedLibraryPage(const TrackingLibraryPage& page,
                                                          const std::string& workflowID) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        // Checked before the transaction opens, so a page for a changed or deleted workflow is
        // refused before anything is written.
        if (page.workflowId != workflowID ||
            database.query("SELECT id FROM workflows WHERE id = ?;", {workflowID}).empty()) {
            throw AppError::database("主动追踪的工作流已变更，等待下次同步。");
        }
        // One reading of the clock serves the run, the papers, the receipts and the cursor, so
        // everything from a page carries the same time.
        const auto now = m_database.now();
        const auto nowText = formatTimestamp(now);
        // Papers, receipts, the run row and the cursor commit together: a
        // failed page leaves the cursor where it was, so the next sync asks
        // for the same entries again.
        return database.transaction([&] {
            auto summary = FetchSummary::empty();
            // The run is opened before it is known whether any paper is new, and its row is
            // deleted again below if none was.
            const auto runID = RunStatements::startRun(database, RunKind::trackingImport, workflowID,
                                                       std::nullopt, std::nullopt, now);
            // An empty page skips the upsert and keeps the empty summary, yet still reaches the
            // cursor update below.
            if (!page.entries.empty()) {
                std::vector<FetchedPaper> works;
                works.reserve(page.entries.size());
                for (const auto& entry : page.entries) {
                    works.push_back(fetchedPaper(entry.paper));
                }
                summary = PaperStatements::upsertFetchedPapers(database, works, workflowID, true, now);
            }

            ImportedPaperLookup lookup(database, workflowID);
            for (const auto& entry : page.entries) {
                const auto paperID = lookup.find(entry.paper);
                if (!paperID) {
                    // Throwing abandons the whole page, including papers already upserted and
                    // receipts written for earlier entries.
                    throw AppError::database("主动追踪文献尚未入库，未更新同步进度。");
                }
                // Runs for existing papers as well as new ones, so an entry sent again refreshes
                // the recommendation even if its receipt is already there.
                database.execute("UPDATE papers SET tracking_recommendation = ? WHERE id = ?;",
                                 {entry.judgment.recommendationText(), static_cast<long long>(*paperID)});
                // A receipt that collides with a stored one is skipped, so the first judgment and
                // import time stay. The run_id column takes the entry's own runId, not the local
                // runID, whose row may be deleted below.
                database.execute(
                    "INSERT OR IGNORE INTO tracking_library_receipts (account_id, entry_id, topic_id, "
                    "workflow_id, paper_id, run_id, judgment_json, imported_at)\n"
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?);",
                    {page.accountId, static_cast<long long>(entry.id), page.topicId, workflowID,
                     static_cast<long long>(*paperID), entry.runId, encodeJSON(entry.judgment), nowText});
            }

            // Only a page that brought new papers leaves a run behind.
            if (summary.insertedCount > 0) {
                RunStatements::finishRun(database, runID, RunStatus::succeeded, encodeJSON(summary),
                                         std::nullopt, now);
            } else {
                database.execute("DELETE FROM runs WHERE id = ?;", {static_cast<long long>(runID)});
            }

            const auto key = TrackingStatements::trackingCursorKey(page.accountId, page.topicId, workflowID);
            // Keeps the cursor from moving backwards: with 40 stored, a page whose nextCursor is
            // 35 leaves 40, and one with 52 raises it to 52.
            const auto cursor = std::max(TrackingStatements::trackingCursor(database, key), page.nextCursor);
            database.execute("INSERT OR REPLACE INTO settings (key,value,updated_at) VALUES (?,?,?);",
                             {key, std::to_string(cursor), nowText});
            return summary;
        });
    });
}

} // namespace vellicor
