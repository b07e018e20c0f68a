// Paper rows: storing fetched works, the pending set of a digest, state
// marks, requeueing, the full-text backfill and the workflow's cached files.
#include "Storage/PaperRepository.h"

#include "Domain/FetchSummary.h"
#include "Domain/FetchedPaper.h"
#include "Domain/FullTextResolutionResult.h"
#include "Domain/PaperRecord.h"
#include "Platform/Timestamp.h"
#include "Platform/UnicodeText.h"
#include "Storage/DatabaseConnection.h"
#include "Storage/Internal/PaperStatements.h"
#include "Storage/Internal/RowDecoding.h"
#include "Storage/Internal/StoredValues.h"
#include "Storage/NormalizedDOI.h"
#include "Storage/PDFCacheFolder.h"
#include "Storage/SQLPlaceholders.h"
#include "Storage/SQLiteDatabase.h"
#include "Storage/SQLiteRowReader.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>

namespace vellicor {

namespace {

// Dated papers by publication date, then the undated ones.
constexpr const char* pendingOrder = "ORDER BY CASE WHEN publication_date IS NULL THEN 1 ELSE 0 END, "
                                     "publication_date ASC, created_at ASC, id ASC";

// Keeps the order of the rows, so callers that sort in SQL can return the result as it is.
std::vector<PaperRecord> decodePapers(const std::vector<SQLiteRow>& rows) {
    std::vector<PaperRecord> papers;
    papers.reserve(rows.size());
    for (const auto& row : rows) {
        papers.push_back(RowDecoding::decodePaper(row));
    }
    return papers;
}

// An absent text is stored as NULL and not as an empty string, which the IS NULL tests and
// COALESCE calls in the queries rely on.
SQLiteValue optionalText(const std::optional<std::string>& text) {
    return SQLiteValue::optional(text);
}

// The row a stored work is matched to.
struct MatchedPaper {
    std::int64_t id = 0;
    // Taken from `pushed_at` and not from the state, so it tells whether a delivery was recorded
    // even if the state has changed since.
    bool pushed = false;
    // The DOI as stored, not normalised; the change test in `upsertFetchedPapers` needs that form.
    std::optional<std::string> doi;
};

// Expects a row with the columns id, pushed_at and doi. Without a readable id there is nothing to
// match, and the work is treated as unmatched.
std::optional<MatchedPaper> matchedPaper(const SQLiteRow& row) {
    const SQLiteRowReader reader(row, "");
    const auto id = reader.integer("id");
    if (!id) {
        return std::nullopt;
    }
    return MatchedPaper{*id, reader.text("pushed_at").has_value(), reader.text("doi")};
}

// First seen, last seen, created and updated all receive the same time, which is what lets the
// recent-fetch filter find the paper by its run. Columns not named here, among them the full-text
// ones and `pushed_at`, get the table's defaults.
void insertFetchedPaper(SQLiteDatabase& database, const FetchedPaper& work, const std::string& workflowID,
                        const std::string& now) {
    database.execute(R"(INSERT INTO papers (
    workflow_id, openalex_id, issn, journal, title, authors, abstract, url, doi,
    publication_date, publication_year, volume, issue, first_page, last_page,
    first_seen_at, last_seen_at, state, created_at, updated_at
) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);)",
                     {workflowID,
                      work.openAlexID,
                      work.issn,
                      optionalText(work.citation.journal),
                      work.citation.title,
                      optionalText(work.citation.authors),
                      work.abstract,
                      work.citation.url,
                      optionalText(work.citation.doi),
                      optionalText(work.citation.publicationDate),
                      SQLiteValue::optional(work.publicationYear),
                      optionalText(work.volume),
                      optionalText(work.issue),
                      optionalText(work.firstPage),
                      optionalText(work.lastPage),
                      now,
                      now,
                      "queued",
                      now,
                      now});
}

// Finds the row by OpenAlex id, so it serves only works matched that way. `first_seen_at` and
// `created_at` stay as they are, and an undelivered paper goes back to the queue with its error
// cleared, even after a failed analysis.
void refreshFetchedPaper(SQLiteDatabase& database, const FetchedPaper& work, const std::string& workflowID,
                         bool doiChanged, const std::string& now) {
    // Bound ten times, once for each CASE that tests it. The status CASE has a second placeholder,
    // so "unchecked" must come directly after the seventh.
    const SQLiteValue changed = SQLiteValue::boolean(doiChanged);
    // A changed DOI invalidates everything the full-text check found; a
    // delivered paper keeps its state and error.
    database.execute(R"(UPDATE papers SET
    issn = ?, journal = ?, title = ?, authors = ?, abstract = ?, url = ?, doi = ?,
    publication_date = ?, publication_year = ?, volume = ?, issue = ?, first_page = ?, last_page = ?,
    source_pdf_url = CASE WHEN ? = 1 THEN NULL ELSE source_pdf_url END,
    source_landing_url = CASE WHEN ? = 1 THEN NULL ELSE source_landing_url END,
    cached_pdf_path = CASE WHEN ? = 1 THEN NULL ELSE cached_pdf_path END,
    cached_pdf_file_name = CASE WHEN ? = 1 THEN NULL ELSE cached_pdf_file_name END,
    cached_pdf_byte_size = CASE WHEN ? = 1 THEN NULL ELSE cached_pdf_byte_size END,
    cached_pdf_downloaded_at = CASE WHEN ? = 1 THEN NULL ELSE cached_pdf_downloaded_at END,
    full_text_status = CASE WHEN ? = 1 THEN ? ELSE full_text_status END,
    full_text_checked_at = CASE WHEN ? = 1 THEN NULL ELSE full_text_checked_at END,
    full_text_error = CASE WHEN ? = 1 THEN NULL ELSE full_text_error END,
    full_text_page_count = CASE WHEN ? = 1 THEN NULL ELSE full_text_page_count END,
    last_seen_at = ?,
    updated_at = ?,
    state = CASE WHEN pushed_at IS NULL THEN 'queued' ELSE state END,
    last_error = CASE WHEN pushed_at IS NULL THEN NULL ELSE last_error END
WHERE workflow_id = ? AND openalex_id = ?;)",
                     {work.issn,
                      optionalText(work.citation.journal),
                      work.citation.title,
                      optionalText(work.citation.authors),
                      work.abstract,
                      work.citation.url,
                      optionalText(work.citation.doi),
                      optionalText(work.citation.publicationDate),
                      SQLiteValue::optional(work.publicationYear),
                      optionalText(work.volume),
                      optionalText(work.issue),
                      optionalText(work.firstPage),
                      optionalText(work.lastPage),
                      changed,
                      changed,
                      changed,
                      changed,
                      changed,
                      changed,
                      changed,
                      "unchecked",
                      changed,
                      changed,
                      changed,
                      now,
                      now,
                      workflowID,
                      work.openAlexID});
}

} // namespace

// Stores a fetched batch in one of two modes. With `preservingExisting` it only adds works that
// match no row by OpenAlex id or DOI and leaves matched rows untouched; otherwise it matches by
// OpenAlex id alone and refreshes what it finds. The caller supplies `now`, so the whole batch
// carries one time.
FetchSummary PaperStatements::upsertFetchedPapers(SQLiteDatabase& database,
                                                  const std::vector<FetchedPaper>& papers,
                                                  const std::string& workflowID, bool preservingExisting,
                                                  Date now) {
    auto summary = FetchSummary::empty();
    summary.fetchedWorkCount = static_cast<std::int64_t>(papers.size());
    std::set<std::string> issns;
    for (const auto& work : papers) {
        issns.insert(work.issn);
    }
    // The requested counts are derived from the works themselves: three works with the ISSNs A, A
    // and B give a fetched count of 3 and 2 for each of these. An ISSN for which nothing was
    // fetched is not counted.
    summary.requestedSourceCount = summary.requestedJournalCount = summary.requestedISSNCount =
        static_cast<std::int64_t>(issns.size());
    const auto nowText = formatTimestamp(now);

    // Matching by DOI compares the one normalised form on both sides, which
    // SQL cannot compute, so the workflow's stored DOIs are indexed once and
    // the index follows this call's inserts. Lowest id wins among equals.
    std::unordered_map<std::string, MatchedPaper> byDOI;
    // The index is needed in preserving mode only, since a refresh never matches by DOI.
    if (preservingExisting) {
        for (const auto& row :
             database.query("SELECT id, pushed_at, doi FROM papers WHERE workflow_id = ? AND "
                            "doi IS NOT NULL ORDER BY id ASC;",
                            {workflowID})) {
            if (const auto match = matchedPaper(row)) {
                // A DOI that normalises to nothing is left out; as a key it would make unrelated
                // papers equal.
                if (auto key = normalizedDOI(match->doi.value_or("")); !key.empty()) {
                    // `try_emplace` keeps the first entry, and rows arrive by ascending id. If
                    // rows 4 and 9 hold "doi:10.1/X" and "10.1/x", both read "10.1/x" and row 4
                    // stays.
                    byDOI.try_emplace(std::move(key), *match);
                }
            }
        }
    }

    for (const auto& work : papers) {
        const auto doiKey = normalizedDOI(work.citation.doi.value_or(""));
        std::optional<MatchedPaper> match;
        // Queried anew for each work, so a work listed twice in the batch finds the row its first
        // copy inserted. In refresh mode such a pair counts as one inserted and one updated.
        const auto rows = database.query(
            "SELECT id, pushed_at, doi FROM papers WHERE workflow_id = ? AND openalex_id = ? LIMIT 1;",
            {workflowID, work.openAlexID});
        if (!rows.empty()) {
            match = matchedPaper(rows.front());
        }
        // The DOI is a fallback for a work whose OpenAlex id is not stored; a match by id takes
        // precedence.
        if (!match && preservingExisting && !doiKey.empty()) {
            if (const auto it = byDOI.find(doiKey); it != byDOI.end()) {
                match = it->second;
            }
        }

        if (!match) {
            insertFetchedPaper(database, work, workflowID, nowText);
            ++summary.insertedCount;
            if (preservingExisting && !doiKey.empty()) {
                // Makes the new row visible to the rest of the batch, so a later work with another
                // OpenAlex id but the same DOI is not inserted again. The row id must be read
                // before any further insert.
                byDOI.try_emplace(doiKey, MatchedPaper{database.lastInsertRowID(), false, work.citation.doi});
            }
        } else if (preservingExisting) {
            // The row stays as it is. An undelivered match raises no counter, so inserted, updated
            // and skipped together can be fewer than the works fetched.
            if (match->pushed) {
                ++summary.skippedDeliveredCount;
            }
        } else {
            // Both DOIs are trimmed but otherwise compared as written, and an absent one equals an
            // empty one. Added spaces therefore keep the full-text findings, while a different
            // text discards them.
            const bool doiChanged =
                trimmed(match->doi.value_or("")) != trimmed(work.citation.doi.value_or(""));
            refreshFetchedPaper(database, work, workflowID, doiChanged, nowText);
            // A delivered paper has had its citation refreshed too; it counts as skipped because
            // its state is kept and it will not be queued again.
            if (match->pushed) {
                ++summary.skippedDeliveredCount;
            } else {
                ++summary.updatedCount;
            }
        }
    }
    return summary;
}

// The workflow is part of the condition, so an id that exists in another workflow gives nothing.
std::optional<PaperRecord> PaperStatements::paper(SQLiteDatabase& database, std::int64_t id,
                                                  const std::string& workflowID) {
    const auto rows =
        database.query("SELECT * FROM papers WHERE id = ? AND workflow_id = ? LIMIT 1;", {id, workflowID});
    if (rows.empty()) {
        return std::nullopt;
    }
    return RowDecoding::decodePaper(rows.front());
}

// A paper with a recorded delivery is left out even if its state says failed. The most recently
// updated failures come first and survive the limit.
std::vector<PaperRecord> PaperStatements::listFailedPapers(SQLiteDatabase& database,
                                                           const std::string& workflowID,
                                                           std::int64_t limit) {
    return decodePapers(database.query("SELECT * FROM papers WHERE workflow_id = ? AND pushed_at IS NULL AND "
                                       "state IN (?, ?)\nORDER BY updated_at DESC, id DESC LIMIT ?;",
                                       {workflowID, "analysis_failed", "delivery_failed", limit}));
}

// Passes each stored path through `PDFCacheFolder` and silently leaves out those it refuses. A
// listed file need not exist, since the check accepts paths whose last parts are missing.
std::vector<std::string> PaperStatements::workflowCachedPDFPaths(SQLiteDatabase& database,
                                                                 const AppPaths& paths,
                                                                 const std::string& workflowID) {
    const PDFCacheFolder folder(paths.paperPDFCacheDirectory);
    std::vector<std::string> result;
    std::set<std::string> seen;
    for (const auto& row :
         database.query("SELECT DISTINCT cached_pdf_path FROM papers WHERE workflow_id = ? AND "
                        "cached_pdf_path IS NOT NULL AND TRIM(cached_pdf_path) != '';",
                        {workflowID})) {
        const auto stored = SQLiteRowReader(row, "").text("cached_pdf_path");
        if (!stored) {
            continue;
        }
        if (const auto path = folder.containedPath(*stored, workflowID)) {
            // DISTINCT compares the stored text, this set the normal form: "/c/w/a.pdf" and
            // "/c/w/./a.pdf" are two rows to SQL but one file here.
            if (seen.insert(path->string()).second) {
                result.push_back(path->string());
            }
        }
    }
    return result;
}

PaperRepository::PaperRepository(DatabaseConnection& database)
    : m_database(database) {}

FetchSummary PaperRepository::upsertFetchedPapers(const std::vector<FetchedPaper>& papers,
                                                  const std::string& workflowID, bool preservingExisting) {
    // Read once before the transaction, so every row of the batch gets the same time however long
    // the writing takes.
    const auto now = m_database.now();
    // The lookups and writes share one transaction, so each work is matched against a pool that
    // nobody else changes midway, and the batch is committed as a whole.
    return m_database.withTransaction([&](SQLiteDatabase& database) {
        return PaperStatements::upsertFetchedPapers(database, papers, workflowID, preservingExisting, now);
    });
}

// Takes queued papers without a recorded delivery, oldest publication first, so a limit leaves the
// newest and the undated for a later digest.
std::vector<PaperRecord> PaperRepository::fetchPendingPapers(const std::string& workflowID,
                                                             std::int64_t limit) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        return decodePapers(
            database.query(std::string("SELECT * FROM papers WHERE workflow_id = ? AND pushed_at "
                                       "IS NULL AND state = ?\n") +
                               pendingOrder + "\nLIMIT ?;",
                           {workflowID, "queued", limit}));
    });
}

// The result comes in the pending order, not in the order asked for, and ids the workflow does not
// hold are simply absent.
std::vector<PaperRecord> PaperRepository::fetchPapers(const std::string& workflowID,
                                                      const std::vector<std::string>& openAlexIDs) {
    std::vector<std::string> ids;
    std::set<std::string> seen;
    for (const auto& id : openAlexIDs) {
        // " W1", "W1" and "" leave the single id "W1". The set keeps its own copy, so the text can
        // be moved into the list afterwards.
        if (auto cleaned = trimmed(id); !cleaned.empty() && seen.insert(cleaned).second) {
            ids.push_back(std::move(cleaned));
        }
    }
    if (ids.empty()) {
        return {};
    }
    // The workflow goes first because its placeholder stands before the IN list.
    SQLiteBindings bindings{workflowID};
    bindings.insert(bindings.end(), ids.begin(), ids.end());
    return m_database.withConnection([&](SQLiteDatabase& database) {
        return decodePapers(database.query("SELECT * FROM papers WHERE workflow_id = ? AND openalex_id IN (" +
                                               sqlPlaceholders(ids.size(), ", ") + ")\n" + pendingOrder + ";",
                                           bindings));
    });
}

std::optional<PaperRecord> PaperRepository::paper(std::int64_t id, const std::string& workflowID) {
    return m_database.withConnection(
        [&](SQLiteDatabase& database) { return PaperStatements::paper(database, id, workflowID); });
}

// Returns the papers in the order of `ids`, which SQL does not promise for an IN list, so they are
// sorted after the query. Unknown ids leave no gap.
std::vector<PaperRecord> PaperRepository::papers(const std::vector<std::int64_t>& ids,
                                                 const std::string& workflowID) {
    if (ids.empty()) {
        return {};
    }
    SQLiteBindings bindings{workflowID};
    bindings.insert(bindings.end(), ids.begin(), ids.end());
    auto result = m_database.withConnection([&](SQLiteDatabase& database) {
        return decodePapers(database.query("SELECT * FROM papers WHERE workflow_id = ? AND id IN (" +
                                               sqlPlaceholders(ids.size()) + ");",
                                           bindings));
    });
    std::map<std::int64_t, std::size_t> positions;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // The first position counts for a repeated id: 7, 3, 7 gives 7 position 0 and 3 position
        // 1, and each paper is returned once.
        positions.try_emplace(ids[i], i);
    }
    std::stable_sort(result.begin(), result.end(), [&](const PaperRecord& a, const PaperRecord& b) {
        // Each id looked up is in the map, because the query returned only rows whose id was asked
        // for.
        return positions[a.id] < positions[b.id];
    });
    return result;
}

std::vector<PaperRecord> PaperRepository::listFailedPapers(const std::string& workflowID,
                                                           std::int64_t limit) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        return PaperStatements::listFailedPapers(database, workflowID, limit);
    });
}

// The ids alone select the rows, without a workflow condition. An absent message clears the
// previous error. `pushed_at` is not written, so recording a delivery takes `markPapersDelivered`.
void PaperRepository::markPapersState(const std::vector<std::int64_t>& ids, PaperState state,
                                      const std::optional<std::string>& errorMessage) {
    if (ids.empty()) {
        return;
    }
    m_database.withConnection([&](SQLiteDatabase& database) {
        SQLiteBindings bindings{enumText(state), optionalText(errorMessage),
                                formatTimestamp(m_database.now())};
        bindings.insert(bindings.end(), ids.begin(), ids.end());
        database.execute("UPDATE papers SET state = ?, last_error = ?, updated_at = ? WHERE id IN (" +
                             sqlPlaceholders(ids.size()) + ");",
                         bindings);
    });
}

// Sets `pushed_at` along with the state; that column is what the pending and failed queries and
// the refresh test to leave delivered papers alone. Marking a paper again replaces its earlier
// delivery time.
void PaperRepository::markPapersDelivered(const std::vector<std::int64_t>& ids) {
    if (ids.empty()) {
        return;
    }
    m_database.withConnection([&](SQLiteDatabase& database) {
        // One reading of the clock serves both columns, so the delivery and update times agree
        // exactly.
        const auto now = formatTimestamp(m_database.now());
        SQLiteBindings bindings{enumText(PaperState::delivered), now, now};
        bindings.insert(bindings.end(), ids.begin(), ids.end());
        database.execute(
            "UPDATE papers SET state = ?, pushed_at = ?, last_error = NULL, updated_at = ? WHERE id "
            "IN (" +
                sqlPlaceholders(ids.size()) + ");",
            bindings);
    });
}

// An empty id list means all papers of the workflow whose analysis failed, unlike the marking
// methods, where it means none. Papers whose delivery failed are not touched.
std::int64_t PaperRepository::requeueAnalysisFailedPapers(const std::string& workflowID,
                                                          const std::vector<std::int64_t>& ids) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        std::string sql =
            "UPDATE papers SET state = ?, last_error = NULL, updated_at = ? WHERE workflow_id = ? "
            "AND state = ?";
        SQLiteBindings bindings{enumText(PaperState::queued), formatTimestamp(m_database.now()), workflowID,
                                enumText(PaperState::analysisFailed)};
        if (!ids.empty()) {
            sql += " AND id IN (" + sqlPlaceholders(ids.size()) + ")";
            bindings.insert(bindings.end(), ids.begin(), ids.end());
        }
        database.execute(sql + ";", bindings);
        // Must directly follow the UPDATE on the same connection, as another statement could
        // change the count. Ids in some other state were not updated and are not included.
        return database.changedRowCount();
    });
}

// Picks the papers whose full text should be looked for again and returns their OpenAlex ids,
// newest publication first. At most 10000 rows are examined, so in a larger workflow the oldest
// and undated ones are left out.
std::vector<std::string> PaperRepository::prepareMissingFullTextBackfill(const std::string& workflowID) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        const auto papers = decodePapers(
            database.query("SELECT * FROM papers WHERE workflow_id = ?\nORDER BY CASE WHEN publication_date "
                           "IS NULL THEN 1 ELSE "
                           "0 END, publication_date DESC, created_at DESC, id DESC\nLIMIT 10000;",
                           {workflowID}));
        std::vector<std::string> openAlexIDs;
        std::vector<std::int64_t> resetIDs;
        for (const auto& paper : papers) {
            // Without a DOI the paper is passed over, whatever its status.
            if (isBlank(paper.citation.doi.value_or(""))) {
                continue;
            }
            if (paper.cachedPDFPath) {
                std::error_code error;
                // The overload with an error code returns false on failure instead of throwing, so
                // a path that cannot be examined is treated like a vanished file and the paper is
                // listed again.
                if (std::filesystem::exists(std::filesystem::path(*paper.cachedPDFPath), error)) {
                    continue;
                }
            }
            openAlexIDs.push_back(paper.openAlexID);
            // These two outcomes would otherwise stand as final, so they are set back to
            // unchecked. Papers with another status are returned as well but keep it, which makes
            // this list a subset of the returned one.
            if (paper.fullTextStatus == FullTextStatus::noDOI ||
                paper.fullTextStatus == FullTextStatus::noOAPDF) {
                resetIDs.push_back(paper.id);
            }
        }
        if (!resetIDs.empty()) {
            // One transaction covers all the resets, so they are committed together and not row by
            // row.
            database.transaction([&] {
                for (const auto id : resetIDs) {
                    database.execute(
                        "UPDATE papers SET full_text_status = 'unchecked' WHERE id = ? AND workflow_id = ?;",
                        {id, workflowID});
                }
            });
        }
        return openAlexIDs;
    });
}

// The cache location comes from the connection's own paths, and the link checks on disk run while
// the connection is held.
std::vector<std::string> PaperRepository::workflowCachedPDFPaths(const std::string& workflowID) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        return PaperStatements::workflowCachedPDFPaths(database, m_database.paths(), workflowID);
    });
}

// Changes the row only. A cached path that is replaced or cleared leaves its file on disk, and
// `state` and `last_error` are not written, so a failed full-text check does not take the paper
// out of the queue.
void PaperRepository::updatePaperFullText(const FullTextResolutionResult& result, const PaperRecord& paper) {
    m_database.withConnection([&](SQLiteDatabase& database) {
        // Every column is overwritten: an absent field clears its column.
        database.execute(
            R"(UPDATE papers SET
    source_pdf_url = ?,
    source_landing_url = ?,
    cached_pdf_path = ?,
    cached_pdf_file_name = ?,
    cached_pdf_byte_size = ?,
    cached_pdf_downloaded_at = ?,
    full_text_status = ?,
    full_text_checked_at = ?,
    full_text_error = ?,
    full_text_page_count = ?,
    updated_at = ?
WHERE id = ? AND workflow_id = ?;)",
            {SQLiteValue::optional(result.sourcePDFURL), SQLiteValue::optional(result.sourceLandingURL),
             SQLiteValue::optional(result.cachedPDFPath), SQLiteValue::optional(result.cachedPDFFileName),
             SQLiteValue::optional(result.cachedPDFByteSize), timestampValue(result.cachedPDFDownloadedAt),
             enumText(result.status), formatTimestamp(m_database.now()),
             SQLiteValue::optional(result.errorMessage), SQLiteValue::optional(result.pageCount),
             formatTimestamp(m_database.now()), static_cast<long long>(paper.id), paper.workflowID});
    });
}

} // namespace vellicor
