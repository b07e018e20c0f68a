/*
 * Checks how ZoteroRepository stores save records and library sync records, and which papers it
 * hands out as sync work. Tests add papers through the fixture, write records built by save() or
 * synced(), sometimes damage or adjust rows with raw SQL, then compare what the repository
 * returns. Selection depends on whether a report or a note sync is newer, so those tests advance
 * the fixture clock between the two writes. A step moved across an advance can therefore turn a
 * result around.
 */
#include "StoredRecordsTestSupport.h"

#include "Domain/DailyReport.h"
#include "Domain/WorkflowRecord.h"
#include "Domain/ZoteroLibrarySyncRecord.h"
#include "Domain/ZoteroLibrarySyncWorkItem.h"
#include "Domain/ZoteroSaveRecord.h"
#include "Platform/Timestamp.h"
#include "Storage/Internal/RowDecoding.h"
#include "Storage/ReportRepository.h"
#include "Storage/WorkflowRepository.h"
#include "Storage/ZoteroRepository.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vellicor {
namespace {

using namespace std::chrono_literals;
using test::StoredRecordsTest;
using test::thrownAppError;

// Supplies complete records that a test alters field by field. The defaults belong together:
// synced(), work() and selected() all use user library 42 and collection COLL, so a test that
// passes no collection queries the row it has just written.
class ZoteroRepositoryTest : public StoredRecordsTest {
protected:
    // Reads the clock at each call, so a record built after an advance differs from an earlier one
    // in savedAt and updatedAt.
    ZoteroSaveRecord save(std::int64_t paperID) const {
        ZoteroSaveRecord record;
        record.workflowID = workflowID();
        record.paperID = paperID;
        record.targetTreeViewID = "L1";
        record.status = ZoteroSaveStatus::success;
        record.savedAt = clock().now();
        record.updatedAt = clock().now();
        record.lastSessionID = "session-1";
        return record;
    }

    // A finished sync of the paper into user library 42.
    ZoteroLibrarySyncRecord synced(std::int64_t paperID,
                                   std::optional<std::string> collectionKey = "COLL") const {
        // lastError and attachmentSyncedAt stay unset. The selection cases rely on this: a cached
        // PDF then counts as not yet attached.
        ZoteroLibrarySyncRecord record;
        record.workflowID = workflowID();
        record.paperID = paperID;
        record.libraryType = ZoteroLibraryType::user;
        record.libraryID = 42;
        record.collectionKey = std::move(collectionKey);
        record.remoteItemKey = "ITEM";
        record.remoteNoteKey = "NOTE";
        record.reportNoteHash = "abc";
        // A report created after this instant makes the note outdated and brings the paper back
        // into the work list.
        record.reportNoteSyncedAt = clock().now();
        record.status = ZoteroLibrarySyncStatus::success;
        record.syncedAt = clock().now();
        record.updatedAt = clock().now();
        return record;
    }

    // The default limit of 10000 is far above the few papers a test adds, so it cuts nothing off.
    std::vector<ZoteroLibrarySyncWorkItem> work(std::optional<std::string> collectionKey = "COLL",
                                                int limit = 10000) {
        return database().zotero().zoteroLibrarySyncWorkItems(workflowID(), ZoteroLibraryType::user, 42,
                                                              collectionKey, limit);
    }

    // Searches by paper id, so the answer for one paper does not depend on what else is in the
    // list.
    bool selected(std::int64_t paperID, std::optional<std::string> collectionKey = "COLL") {
        const auto items = work(std::move(collectionKey));
        return std::any_of(items.begin(), items.end(),
                           [&](const ZoteroLibrarySyncWorkItem& item) { return item.paper.id == paperID; });
    }

    // Reads the table directly because work() leaves out finished rows and sees one library only.
    // The fixed order lets tests compare whole vectors.
    std::vector<ZoteroLibrarySyncRecord> storedSyncs() {
        std::vector<ZoteroLibrarySyncRecord> records;
        for (const auto& row : raw().query("SELECT * FROM zotero_library_syncs ORDER BY paper_id;")) {
            records.push_back(RowDecoding::decodeZoteroLibrarySync(row));
        }
        return records;
    }
};

TEST_F(ZoteroRepositoryTest, SaveRecordsAreUpsertedPerPaper) {
    const auto first = addPaper("W-1");
    const auto second = addPaper("W-2");
    EXPECT_TRUE(database().zotero().zoteroSaveRecords(workflowID(), {}).empty());
    EXPECT_FALSE(database().zotero().zoteroSaveRecord(workflowID(), first).has_value());

    // Kept in a variable because the final comparison runs after the clock has moved, when a new
    // save(second) would carry other times.
    const auto secondSave = save(second);
    database().zotero().upsertZoteroSaveRecord(save(first));
    database().zotero().upsertZoteroSaveRecord(secondSave);
    clock().advance(1min);
    auto failed = save(first);
    failed.status = ZoteroSaveStatus::failed;
    failed.targetTreeViewID = "C7";
    // The cleared fields must replace the stored ones; the comparison below would catch an upsert
    // that kept the old time or session.
    failed.savedAt.reset();
    failed.lastSessionID.reset();
    failed.lastError = "Zotero 未运行";
    failed.updatedAt = clock().now();
    database().zotero().upsertZoteroSaveRecord(failed);

    EXPECT_EQ(database().zotero().zoteroSaveRecord(workflowID(), first), failed);
    // Three upserts for two papers leave two rows: the third replaced the first.
    EXPECT_EQ(count(raw(), "SELECT COUNT(*) FROM zotero_saves;"), 2);
    // Id 999 has no record and is left out of the result instead of raising an error. Sorting
    // afterwards keeps the check independent of the order in which rows are returned.
    auto records = database().zotero().zoteroSaveRecords(workflowID(), {second, first, 999});
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return a.paperID < b.paperID; });
    EXPECT_EQ(records, (std::vector<ZoteroSaveRecord>{failed, secondSave}));
    // The paper has a record, but under another workflow, so the lookup finds nothing.
    EXPECT_TRUE(database().zotero().zoteroSaveRecords("another-workflow", {first}).empty());
}

TEST_F(ZoteroRepositoryTest, IncompleteSaveRowFailsWithItsMessage) {
    const auto paperID = addPaper("W-1");
    database().zotero().upsertZoteroSaveRecord(save(paperID));
    // The row was complete until here, so the error comes from this status text alone, which the
    // decoder does not accept.
    raw().execute("UPDATE zotero_saves SET status = 'saved';");
    EXPECT_EQ(thrownAppError([&] { database().zotero().zoteroSaveRecord(workflowID(), paperID); }),
              AppError::database("Zotero 收藏记录不完整。"));
}

TEST_F(ZoteroRepositoryTest, SyncRecordsAreUpsertedPerLibraryWithATrimmedCollectionKey) {
    const auto paperID = addPaper("W-1");
    // A missing collection is stored as an empty string rather than NULL, which is why the raw
    // read below expects a present but empty key.
    database().zotero().upsertZoteroLibrarySyncRecord(synced(paperID, std::nullopt));
    ASSERT_EQ(storedSyncs().size(), 1u);
    EXPECT_EQ(storedSyncs().front().collectionKey, std::string(""));

    // Same library: the row is replaced, collection included; absent values become NULL.
    auto moved = synced(paperID, std::string("  NEWCOLL \n"));
    moved.remoteNoteKey.reset();
    moved.reportNoteSyncedAt.reset();
    moved.status = ZoteroLibrarySyncStatus::failed;
    database().zotero().upsertZoteroLibrarySyncRecord(moved);
    // Only the collection key differs from what was passed in: the spaces and the newline around
    // NEWCOLL are removed. The other fields must come back unchanged, the reset ones as absent.
    auto expected = moved;
    expected.collectionKey = "NEWCOLL";
    EXPECT_EQ(storedSyncs(), (std::vector<ZoteroLibrarySyncRecord>{expected}));

    // A group library is another row.
    auto group = synced(paperID);
    // The library id is still 42, so the type must be part of what identifies a row.
    group.libraryType = ZoteroLibraryType::group;
    database().zotero().upsertZoteroLibrarySyncRecord(group);
    EXPECT_EQ(count(raw(), "SELECT COUNT(*) FROM zotero_library_syncs;"), 2);

    // The work query trims the key it is given the same way.
    const auto items = work(std::string(" NEWCOLL "));
    ASSERT_EQ(items.size(), 1u);
    // The group row does not show up, since work() asks for the user library. The user row is
    // listed because its status is failed.
    EXPECT_EQ(items.front().syncRecord, expected);
}

TEST_F(ZoteroRepositoryTest, WorkSelectionFollowsTheSyncState) {
    const auto paperID = addPaper("W-1");
    const auto report = database().reports().createReport(builtReport({paperID}), workflowID());
    // Puts the note time that synced() writes one minute after the report, so the unchanged record
    // counts as up to date.
    clock().advance(1min);

    // Each case starts from a finished record, edits it through change, and gives the paper the
    // cached PDF path or none. The selected field is the expected answer.
    struct Case {
        const char* name;
        std::function<void(ZoteroLibrarySyncRecord&)> change;
        std::optional<std::string> cachedPDF;
        bool selected;
    };
    // The cases pin down the rules one at a time. Without an item key, the paper is selected while
    // lastError is empty, but a success row that carries an error is left alone. A key of one
    // space counts as missing.
    const Case cases[] = {
        {"finished, no PDF, note after the newest report", [](auto&) {}, std::nullopt, false},
        {"failed is always selected",
         [](auto& r) {
             r.status = ZoteroLibrarySyncStatus::failed;
             r.lastError = "超时";
         },
         std::nullopt, true},
        {"success without item key and without error", [](auto& r) { r.remoteItemKey = " "; }, std::nullopt,
         true},
        {"success without item key but with an error",
         [](auto& r) {
             r.remoteItemKey.reset();
             r.lastError = "条目被删除";
         },
         std::nullopt, false},
        {"a cached PDF not yet attached", [](auto&) {}, std::string("/cache/paper.pdf"), true},
        {"a cached PDF attached", [this](auto& r) { r.attachmentSyncedAt = clock().now(); },
         std::string("/cache/paper.pdf"), false},
        {"note never synced while a report exists", [](auto& r) { r.reportNoteSyncedAt.reset(); },
         std::nullopt, true},
        {"note synced before the report", [&](auto& r) { r.reportNoteSyncedAt = report.createdAt - 1s; },
         std::nullopt, true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto record = synced(paperID);
        testCase.change(record);
        // Replaces the row left by the previous case, so no edit carries over into the next one.
        database().zotero().upsertZoteroLibrarySyncRecord(record);
        // Runs for cases without a PDF too, because NULL must clear the path set by an earlier
        // case.
        raw().execute("UPDATE papers SET cached_pdf_path = ? WHERE id = ?;",
                      {SQLiteValue::optional(testCase.cachedPDF), paperID});
        EXPECT_EQ(selected(paperID), testCase.selected);
    }
}

TEST_F(ZoteroRepositoryTest, NewReportSelectsTheSyncedPaperAgain) {
    const auto paperID = addPaper("W-1");
    const auto unreported = addPaper("W-2");
    database().reports().createReport(builtReport({paperID}), workflowID());
    clock().advance(1min);
    database().zotero().upsertZoteroLibrarySyncRecord(synced(paperID));
    database().zotero().upsertZoteroLibrarySyncRecord(synced(unreported));
    // The report is from minute 0 and the note from minute 1, so nothing is outstanding.
    EXPECT_FALSE(selected(paperID));
    EXPECT_FALSE(selected(unreported)); // in no report: nothing left to do

    clock().advance(1min);
    // This report is from minute 2, newer than the note from minute 1, so the paper is due again.
    // The other paper is not in it and stays out.
    database().reports().createReport(builtReport({paperID}), workflowID());
    EXPECT_TRUE(selected(paperID));
    EXPECT_FALSE(selected(unreported));

    // Another workflow's report does not count.
    const auto second = database().workflows().createWorkflow("第二个工作流");
    // Brings the note up to date with the report above; otherwise the paper would still be
    // selected because of that one and the last check would prove nothing.
    raw().execute("UPDATE zotero_library_syncs SET report_note_synced_at = ?;", {nowText()});
    clock().advance(1min);
    database().reports().createReport(builtReport({paperID}), second.id);
    EXPECT_FALSE(selected(paperID));
}

TEST_F(ZoteroRepositoryTest, RowOfAnotherCollectionCountsAsNeverSynced) {
    const auto paperID = addPaper("W-1");
    database().zotero().upsertZoteroLibrarySyncRecord(synced(paperID, std::string("OLD")));
    // Shows that the row is finished for its own collection, so the result for NEW below comes
    // from the changed collection alone.
    EXPECT_FALSE(selected(paperID, std::string("OLD")));

    const auto items = work(std::string("NEW"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().paper.id, paperID);
    // The paper is listed without the OLD record, so a caller treats it as a first sync and does
    // not see the keys stored for the other collection.
    EXPECT_FALSE(items.front().syncRecord.has_value());
    EXPECT_TRUE(selected(paperID, std::nullopt)); // the library root is a collection of its own
}

TEST_F(ZoteroRepositoryTest, WorkItemsComeDatedFirstNewestFirstUpToTheLimit) {
    // Inserted in the reverse of the expected order, so a list in insertion order would not pass.
    // None of the three has a sync record, which makes all of them work.
    const auto undated = addPaper("W-undated");
    const auto older = addPaper("W-older");
    const auto newer = addPaper("W-newer");
    raw().execute("UPDATE papers SET publication_date = '2020-01-01' WHERE id = ?;", {older});
    raw().execute("UPDATE papers SET publication_date = '2024-01-01' WHERE id = ?;", {newer});
    const auto items = work();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].paper.id, newer);
    EXPECT_EQ(items[1].paper.id, older);
    EXPECT_EQ(items[2].paper.id, undated);
    EXPECT_EQ(work(std::string("COLL"), 1).size(), 1u);
}

TEST_F(ZoteroRepositoryTest, IncompleteSyncRowFailsTheWorkList) {
    const auto paperID = addPaper("W-1");
    database().zotero().upsertZoteroLibrarySyncRecord(synced(paperID));
    // The failed status gets the row into the work list, where a finished one would be passed
    // over. Failed rows decode in the tests above, so it is the updated_at text that is rejected,
    // and one such row fails the whole call.
    raw().execute("UPDATE zotero_library_syncs SET status = 'failed', updated_at = '2024-05-01T08:00:00Z';");
    EXPECT_EQ(thrownAppError([&] { work(); }), AppError::database("Zotero Web 同步记录不完整。"));
}

} // namespace
} // namespace vellicor
