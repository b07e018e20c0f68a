/*
 * Stores what happened to each paper in Zotero and picks the papers that still need syncing. Two
 * kinds of row are kept: a save record, one per workflow and paper, and a library sync record, one
 * per workflow, paper and library. Both are written as upserts that replace the earlier row, so
 * callers pass complete records. The sync cycle runs through the second kind: the work selection
 * joins papers to their sync rows, the caller acts on the items, and the record it writes back
 * decides whether a paper is selected again.
 */
#include "Storage/ZoteroRepository.h"

#include "Domain/PaperRecord.h"
#include "Domain/ZoteroLibrarySyncRecord.h"
#include "Domain/ZoteroLibrarySyncWorkItem.h"
#include "Domain/ZoteroSaveRecord.h"
#include "Platform/Timestamp.h"
#include "Platform/UnicodeText.h"
#include "Storage/DatabaseConnection.h"
#include "Storage/Internal/RowDecoding.h"
#include "Storage/Internal/StoredValues.h"
#include "Storage/Internal/ZoteroStatements.h"
#include "Storage/SQLPlaceholders.h"

namespace vellicor {

namespace {

// Ends after the FROM clause with a line break, so each reader can append its own WHERE and still
// give decodeZoteroSave the same columns.
constexpr const char* saveColumns = "SELECT workflow_id, paper_id, target_tree_view_id, status, saved_at, "
                                    "updated_at, last_error, last_session_id\n"
                                    "FROM zotero_saves\n";

// The work selection: every paper of the workflow with its sync row for one
// library and collection (columns prefixed "sync_"), kept when the sync still
// has something to do for it. "Blank" is empty after SQL's TRIM of spaces;
// the stored times share one text form, so they compare as text.
constexpr const char* workItemsQuery =
    "SELECT p.*,\n"
    "       s.workflow_id AS sync_workflow_id, s.paper_id AS sync_paper_id,\n"
    "       s.library_type AS sync_library_type, s.library_id AS sync_library_id,\n"
    "       s.collection_key AS sync_collection_key, s.remote_item_key AS sync_remote_item_key,\n"
    "       s.remote_attachment_key AS sync_remote_attachment_key, s.remote_note_key AS "
    "sync_remote_note_key,\n"
    "       s.report_note_hash AS sync_report_note_hash, s.report_note_synced_at AS "
    "sync_report_note_synced_at,\n"
    "       s.attachment_synced_at AS sync_attachment_synced_at, s.status AS sync_status,\n"
    "       s.synced_at AS sync_synced_at, s.updated_at AS sync_updated_at, s.last_error AS sync_last_error\n"
    "FROM papers p\n"
    "LEFT JOIN zotero_library_syncs s\n"
    "  ON s.workflow_id = p.workflow_id\n"
    " AND s.paper_id = p.id\n"
    " AND s.library_type = ?\n"
    " AND s.library_id = ?\n"
    " AND s.collection_key = ?\n"
    "WHERE p.workflow_id = ?\n"
    "  AND (\n"
    "        s.workflow_id IS NULL\n"
    "     OR s.status != 'success'\n"
    "     OR (TRIM(COALESCE(s.remote_item_key, '')) = '' AND TRIM(COALESCE(s.last_error, '')) = '')\n"
    "     OR (TRIM(COALESCE(s.remote_item_key, '')) != ''\n"
    "         AND TRIM(COALESCE(p.cached_pdf_path, '')) != ''\n"
    "         AND TRIM(COALESCE(s.attachment_synced_at, '')) = '')\n"
    "     OR (TRIM(COALESCE(s.remote_item_key, '')) != ''\n"
    "         AND EXISTS (\n"
    "             SELECT 1\n"
    "             FROM report_entries e\n"
    "             JOIN reports r ON r.id = e.report_id\n"
    "             WHERE e.paper_id = p.id\n"
    "               AND r.workflow_id = p.workflow_id\n"
    "               AND (TRIM(COALESCE(s.report_note_synced_at, '')) = ''\n"
    "                    OR r.created_at > s.report_note_synced_at)\n"
    "         ))\n"
    "  )\n"
    "ORDER BY CASE WHEN p.publication_date IS NULL THEN 1 ELSE 0 END,\n"
    "         p.publication_date DESC,\n"
    "         p.created_at DESC,\n"
    "         p.id DESC\n"
    "LIMIT ?;";

} // namespace

// Takes an open connection, so it can also be used within a larger operation; the repository
// method of the same name wraps it. At most one row can match, since workflow and paper together
// form the conflict key of the upsert.
std::optional<ZoteroSaveRecord> ZoteroStatements::zoteroSaveRecord(SQLiteDatabase& database,
                                                                   const std::string& workflowID,
                                                                   std::int64_t paperID) {
    const auto rows =
        database.query(std::string(saveColumns) + "WHERE workflow_id = ? AND paper_id = ?\nLIMIT 1;",
                       {workflowID, static_cast<long long>(paperID)});
    if (rows.empty()) {
        return std::nullopt;
    }
    return RowDecoding::decodeZoteroSave(rows.front());
}

ZoteroRepository::ZoteroRepository(DatabaseConnection& database)
    : m_database(database) {}

// The result is not aligned with the input: papers without a record are simply absent, a repeated
// id still yields one record, and no order is set. Match the records by their paper id, not by
// position.
std::vector<ZoteroSaveRecord> ZoteroRepository::zoteroSaveRecords(const std::string& workflowID,
                                                                  const std::vector<std::int64_t>& paperIDs) {
    std::vector<ZoteroSaveRecord> records;
    if (paperIDs.empty()) {
        return records;
    }
    // The bindings follow the placeholders in the SQL: the workflow id first, then one value per
    // paper. Three papers give four bound values and three placeholders inside the IN list.
    SQLiteBindings bindings{workflowID};
    for (const auto id : paperIDs) {
        bindings.emplace_back(static_cast<long long>(id));
    }
    const auto sql = std::string(saveColumns) + "WHERE workflow_id = ? AND paper_id IN (" +
                     sqlPlaceholders(paperIDs.size()) + ");";
    return m_database.withConnection([&](SQLiteDatabase& database) {
        for (const auto& row : database.query(sql, bindings)) {
            records.push_back(RowDecoding::decodeZoteroSave(row));
        }
        return records;
    });
}

std::optional<ZoteroSaveRecord> ZoteroRepository::zoteroSaveRecord(const std::string& workflowID,
                                                                   std::int64_t paperID) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        return ZoteroStatements::zoteroSaveRecord(database, workflowID, paperID);
    });
}

// A paper has one save record per workflow, whatever the target: saving it to a second target
// overwrites the first. Absent optional values are written as NULL, so a later success without an
// error text also clears the earlier error.
void ZoteroRepository::upsertZoteroSaveRecord(const ZoteroSaveRecord& record) {
    m_database.withConnection([&](SQLiteDatabase& database) {
        database.execute(
            "INSERT INTO zotero_saves (workflow_id, paper_id, target_tree_view_id, status, saved_at, "
            "updated_at, last_error, last_session_id)\n"
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)\n"
            "ON CONFLICT(workflow_id, paper_id) DO UPDATE SET\n"
            "    target_tree_view_id = excluded.target_tree_view_id,\n"
            "    status = excluded.status,\n"
            "    saved_at = excluded.saved_at,\n"
            "    updated_at = excluded.updated_at,\n"
            "    last_error = excluded.last_error,\n"
            "    last_session_id = excluded.last_session_id;",
            {record.workflowID, static_cast<long long>(record.paperID), record.targetTreeViewID,
             enumText(record.status), timestampValue(record.savedAt), formatTimestamp(record.updatedAt),
             SQLiteValue::optional(record.lastError), SQLiteValue::optional(record.lastSessionID)});
    });
}

// The key is trimmed exactly as in zoteroLibrarySyncWorkItems, so " AB " is stored and looked up
// as "AB". The empty text matters as well: in SQL, NULL equals nothing, so a NULL key would never
// meet the join and the paper would be selected each time.
void ZoteroRepository::upsertZoteroLibrarySyncRecord(const ZoteroLibrarySyncRecord& record) {
    // The collection is part of what a row means but not of its key: the
    // library root is stored as the empty key, never NULL.
    const auto collectionKey = trimmed(record.collectionKey.value_or(""));
    // The conflict key leaves out the collection, so syncing a paper to another collection of the
    // same library replaces its row. Every other column is overwritten too. A record passed
    // without its remote item key erases the stored one, and if it also has no error text the
    // paper becomes work again, even with status success.
    m_database.withConnection([&](SQLiteDatabase& database) {
        database.execute(
            "INSERT INTO zotero_library_syncs (workflow_id, paper_id, library_type, library_id, "
            "collection_key, "
            "remote_item_key, remote_attachment_key, remote_note_key, report_note_hash, "
            "report_note_synced_at, "
            "attachment_synced_at, status, synced_at, updated_at, last_error)\n"
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
            "ON CONFLICT(workflow_id, paper_id, library_type, library_id) DO UPDATE SET\n"
            "    collection_key = excluded.collection_key,\n"
            "    remote_item_key = excluded.remote_item_key,\n"
            "    remote_attachment_key = excluded.remote_attachment_key,\n"
            "    remote_note_key = excluded.remote_note_key,\n"
            "    report_note_hash = excluded.report_note_hash,\n"
            "    report_note_synced_at = excluded.report_note_synced_at,\n"
            "    attachment_synced_at = excluded.attachment_synced_at,\n"
            "    status = excluded.status,\n"
            "    synced_at = excluded.synced_at,\n"
            "    updated_at = excluded.updated_at,\n"
            "    last_error = excluded.last_error;",
            {record.workflowID, static_cast<long long>(record.paperID), enumText(record.libraryType),
             static_cast<long long>(record.libraryID), collectionKey,
             SQLiteValue::optional(record.remoteItemKey), SQLiteValue::optional(record.remoteAttachmentKey),
             SQLiteValue::optional(record.remoteNoteKey), SQLiteValue::optional(record.reportNoteHash),
             timestampValue(record.reportNoteSyncedAt), timestampValue(record.attachmentSyncedAt),
             enumText(record.status), timestampValue(record.syncedAt), formatTimestamp(record.updatedAt),
             SQLiteValue::optional(record.lastError)});
    });
}

// Each condition of the query is a reason to select a paper. With a note synced at 10:00, a report
// created at 11:00 brings the paper back, while one from 09:00 does not. A success row with no
// item key but with an error text counts as finished. A row stored for collection A does not join
// when B is asked for, so the paper comes back as never synced.
std::vector<ZoteroLibrarySyncWorkItem>
ZoteroRepository::zoteroLibrarySyncWorkItems(const std::string& workflowID, ZoteroLibraryType libraryType,
                                             std::int64_t libraryID,
                                             const std::optional<std::string>& collectionKey, int limit) {
    // The order follows the placeholders: the three join values come first, then the workflow,
    // then the limit. In SQLite a limit of 0 returns nothing and a negative one means no limit.
    // Undated papers sort last, and the id settles ties, so the cut falls at the same place on
    // each run.
    const SQLiteBindings bindings{enumText(libraryType), static_cast<long long>(libraryID),
                                  trimmed(collectionKey.value_or("")), workflowID, limit};
    return m_database.withConnection([&](SQLiteDatabase& database) {
        std::vector<ZoteroLibrarySyncWorkItem> items;
        for (const auto& row : database.query(workItemsQuery, bindings)) {
            // One row feeds both decoders. The paper's columns keep their plain names and the sync
            // columns carry the prefix, which keeps shared names such as workflow_id apart; a
            // paper without a matching sync row has NULL in all the prefixed ones.
            items.push_back(
                {RowDecoding::decodePaper(row), RowDecoding::decodeZoteroLibrarySyncIfPresent(row, "sync_")});
        }
        return items;
    });
}

} // namespace vellicor
