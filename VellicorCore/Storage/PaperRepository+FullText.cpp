/*
 * Stores the outcome of one full-text resolution in its paper row with a single UPDATE.
 */
#include "Storage/PaperRepository.h"

#include "Domain/FullTextResolutionResult.h"
#include "Domain/PaperRecord.h"
#include "Platform/Timestamp.h"
#include "Storage/DatabaseConnection.h"
#include "Storage/Internal/StoredValues.h"

namespace vellicor {

// Of `paper` only the id and the workflow are used, to find the row; its other fields may be stale
// without harm. If both do not match the same row, nothing is changed.
void PaperRepository::updatePaperFullText(const FullTextResolutionResult& result, const PaperRecord& paper) {
    // The thirteen values follow the placeholders: eleven columns, then the id and the workflow.
    // `full_text_checked_at` takes the current time for failed outcomes too, which is why the
    // browser's checked counter includes them.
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
