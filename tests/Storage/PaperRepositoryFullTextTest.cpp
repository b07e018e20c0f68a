/*
 * Checks that storing a full-text result overwrites the full-text columns of one paper and nothing
 * beyond it. A successful result is written first and a failed one over it, with raw rows read
 * after each to see the stored values. Last, a mismatched workflow id must leave the row as it
 * was.
 */
#include "StoredRecordsTestSupport.h"

#include "Domain/FullTextResolutionResult.h"
#include "Domain/PaperRecord.h"
#include "Platform/Timestamp.h"
#include "Storage/PaperRepository.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

class PaperRepositoryFullTextTest : public test::StoredRecordsTest {};

TEST_F(PaperRepositoryFullTextTest, ResultReplacesEveryFullTextColumnOfItsRowOnly) {
    const auto paperID = addPaper("W-full");
    const auto otherID = addPaper("W-other");
    // Read once and passed to every update below; it names the row to write and is not refreshed
    // in between, so its own full-text fields become stale.
    auto paper = *database().papers().paper(paperID, workflowID());

    FullTextResolutionResult cached;
    cached.sourcePDFURL = "https://publisher.example/a.pdf";
    cached.sourceLandingURL = "https://publisher.example/a";
    cached.cachedPDFPath = "/cache/wf/paper-1.pdf";
    cached.cachedPDFFileName = "paper-1.pdf";
    cached.cachedPDFByteSize = 12345;
    cached.cachedPDFDownloadedAt = clock().now();
    cached.status = FullTextStatus::cached;
    cached.pageCount = 14;
    // Separates the download time, taken above, from the time of the update. Without the five
    // minutes the checks on full_text_checked_at and cached_pdf_downloaded_at could not tell a
    // mix-up of the two.
    clock().advance(std::chrono::minutes(5));
    database().papers().updatePaperFullText(cached, paper);

    const auto row =
        raw().query("SELECT * FROM papers WHERE id = ?;", {static_cast<long long>(paperID)}).front();
    EXPECT_EQ(row.at("full_text_status"), SQLiteValue("cached"));
    EXPECT_EQ(row.at("cached_pdf_byte_size"), SQLiteValue(12345));
    EXPECT_EQ(row.at("full_text_page_count"), SQLiteValue(14));
    EXPECT_EQ(row.at("full_text_checked_at"), SQLiteValue(nowText()));
    EXPECT_EQ(row.at("updated_at"), SQLiteValue(nowText()));
    EXPECT_EQ(row.at("cached_pdf_downloaded_at"),
              SQLiteValue(formatTimestamp(*cached.cachedPDFDownloadedAt)));
    EXPECT_TRUE(row.at("full_text_error").isNull());

    // A later failure clears the cached-file columns it does not carry.
    FullTextResolutionResult failed;
    failed.status = FullTextStatus::downloadFailed;
    failed.errorMessage = "下载失败";
    database().papers().updatePaperFullText(failed, paper);
    const auto after =
        raw().query("SELECT * FROM papers WHERE id = ?;", {static_cast<long long>(paperID)}).front();
    EXPECT_TRUE(after.at("cached_pdf_path").isNull());
    EXPECT_TRUE(after.at("source_pdf_url").isNull());
    EXPECT_EQ(after.at("full_text_error"), SQLiteValue("下载失败"));
    EXPECT_EQ(database().papers().paper(otherID, workflowID())->fullTextStatus, FullTextStatus::unchecked);

    // A paper of another workflow id matches no row, which is not a failure.
    paper.workflowID = "ELSEWHERE";
    EXPECT_NO_THROW(database().papers().updatePaperFullText(cached, paper));
    // The row id was right and only the workflow id differed, so both take part in the match. Had
    // the update gone through, the status would be cached again.
    EXPECT_EQ(database().papers().paper(paperID, workflowID())->fullTextStatus,
              FullTextStatus::downloadFailed);
}

} // namespace
} // namespace vellicor
