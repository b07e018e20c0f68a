#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

class DatabaseConnection;
struct FetchedPaper;
struct FetchSummary;
struct FullTextResolutionResult;
struct PaperRecord;
enum class PaperState;

// Paper rows: storing fetched works, the pending set of a digest, state
// marks, requeueing, the full-text outcome and backfill, and the workflow's
// cached files. "Now" is taken once per call. Operations block on the
// database's lock and throw AppError::database for a rejected statement.
class PaperRepository {
public:
    explicit PaperRepository(DatabaseConnection& database);

    // Stores fetched works in one transaction: inserts new ones as queued;
    // refreshes matched rows unless `preservingExisting`, which also matches
    // by DOI and then leaves the rows untouched. All or nothing.
    FetchSummary upsertFetchedPapers(const std::vector<FetchedPaper>& papers, const std::string& workflowID,
                                     bool preservingExisting);
    // Undelivered queued papers: dated ones by publication date, then undated; at most `limit`.
    std::vector<PaperRecord> fetchPendingPapers(const std::string& workflowID, std::int64_t limit);
    // The workflow's papers with these OpenAlex ids (trimmed, blank ones dropped), in pending order.
    std::vector<PaperRecord> fetchPapers(const std::string& workflowID,
                                         const std::vector<std::string>& openAlexIDs);
    std::optional<PaperRecord> paper(std::int64_t id, const std::string& workflowID);
    // The workflow's papers among `ids`, in the order of `ids` (first position of a repeat).
    std::vector<PaperRecord> papers(const std::vector<std::int64_t>& ids, const std::string& workflowID);
    // Undelivered papers whose analysis or delivery failed, latest update first.
    std::vector<PaperRecord> listFailedPapers(const std::string& workflowID, std::int64_t limit);
    // By id alone, any workflow; no statement for no ids.
    void markPapersState(const std::vector<std::int64_t>& ids, PaperState state,
                         const std::optional<std::string>& errorMessage);
    void markPapersDelivered(const std::vector<std::int64_t>& ids);
    // analysis_failed -> queued (only `ids` when not empty); returns the rows changed.
    std::int64_t requeueAnalysisFailedPapers(const std::string& workflowID,
                                             const std::vector<std::int64_t>& ids);
    // OpenAlex ids of papers with a DOI and no readable cached file; resets
    // "no_doi"/"no_oa_pdf" of those to "unchecked" in one transaction.
    std::vector<std::string> prepareMissingFullTextBackfill(const std::string& workflowID);
    // Distinct stored cached paths that lie strictly inside the workflow's own
    // cache folder without a symbolic link, standardised.
    std::vector<std::string> workflowCachedPDFPaths(const std::string& workflowID);

    // Overwrites the paper's eleven full-text columns with the result (absent
    // fields clear theirs) on the row of its id and workflow; no such row is
    // not a failure.
    void updatePaperFullText(const FullTextResolutionResult& result, const PaperRecord& paper);

private:
    DatabaseConnection& m_database;
};

} // namespace vellicor
