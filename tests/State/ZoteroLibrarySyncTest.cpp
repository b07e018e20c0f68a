/*
 * Runs the Zotero library sync and the choice of its target against a small imitation of the Web
 * API on the loopback server. The fixture stores a sync target, adds papers and reports to the
 * test database, schedules a run and pumps worker pool and event queue until no sync task is left.
 * Results are then read from three sides: the requests and created items the imitation recorded,
 * the sync record in the database, and the banners. Scripted replies have to be set before the run
 * that should meet them. The second half uses the same fixture for the key, the library picker and
 * the stored target.
 */
#include "State/ZoteroLibrarySync.h"

#include "BrowseStateTestSupport.h"

#include "Domain/SidebarSection.h"
#include "Domain/ZoteroLibrarySyncRecord.h"
#include "Domain/ZoteroWorkflowSettings.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "State/AppModel.h"
#include "State/ZoteroLibraryChoice.h"
#include "StateSupport/AwaitTask.h"
#include "Storage/AppDatabase.h"
#include "Storage/SQLiteDatabase.h"
#include "Storage/SharedCredentialService.h"
#include "Storage/WorkflowRepository.h"
#include "Storage/ZoteroRepository.h"
#include "Support/ThrownError.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace vellicor {
namespace {

using test::awaitTask;
using test::drainEvents;

// Typed into the key editor by the fixture, returned by the imitation's key information, and
// compared with the header of the last request.
constexpr const char* apiKey = "KEY-draft-1";

// Builds a writable target; the fixed true is the write permission. By default it names the
// library itself, with no collection key, an empty path and depth 0.
ZoteroLibraryTarget libraryTarget(ZoteroLibraryType type, std::int64_t id, std::string name,
                                  bool canEditFiles = true, std::optional<std::string> key = std::nullopt,
                                  std::string path = {}, std::int64_t depth = 0) {
    return ZoteroLibraryTarget{type, id, std::move(name), true, canEditFiles, std::move(key), std::move(path),
                               depth};
}

// The Zotero Web API of one personal library (user 1) below the loopback
// server's "/zotero/": key information, its collections, the item search,
// creating items, notes and attachments (the file always "exists", so no
// upload leaves the loopback host), reading items and patching notes with
// the version check. Replies can be scripted.
class FakeZoteroLibrary {
public:
    explicit FakeZoteroLibrary(test::LoopbackServer& server) {
        // One handler serves the four methods, so that each request passes through `answerRequest`
        // and is recorded there before it is answered.
        const auto answer = [this](const httplib::Request& request, httplib::Response& response) {
            answerRequest(request, response);
        };
        server.server().Get(R"(/zotero/.*)", answer);
        server.server().Post(R"(/zotero/.*)", answer);
        server.server().Patch(R"(/zotero/.*)", answer);
        server.server().Delete(R"(/zotero/.*)", answer);
    }

    void putItem(const std::string& key, Json data) {
        const std::lock_guard lock(m_mutex);
        // Each change raises the library's single version counter, and the item takes the new
        // value. Versions are thus comparable across items.
        m_items[key] = {std::move(data), ++m_version};
    }
    void setCollections(std::vector<Json> collections) {
        const std::lock_guard lock(m_mutex);
        m_collections = std::move(collections);
    }
    void setWritable(bool writable) {
        const std::lock_guard lock(m_mutex);
        m_writable = writable;
    }
    // The next PATCH requests answer these statuses instead.
    void refusePatches(std::deque<int> statuses) {
        const std::lock_guard lock(m_mutex);
        m_patchStatuses = std::move(statuses);
    }
    // File authorisations answer this status (200: the file exists already).
    void setFileStatus(int status) {
        const std::lock_guard lock(m_mutex);
        m_fileStatus = status;
    }
    // Returns a copy made under the lock, so a test can go on reading it while the server answers
    // further requests.
    std::vector<std::string> createdTypes() const {
        const std::lock_guard lock(m_mutex);
        return m_createdTypes;
    }
    // The pattern has to match the whole path, as recorded without the "/zotero" prefix and
    // without a query. "/users/1/items" therefore counts searches and creations but not requests
    // for a single item below it.
    int count(const std::string& method, const std::string& pathPattern) const {
        const std::lock_guard lock(m_mutex);
        int found = 0;
        for (const auto& [seenMethod, path] : m_requests) {
            found += seenMethod == method && std::regex_match(path, std::regex(pathPattern)) ? 1 : 0;
        }
        return found;
    }
    std::optional<std::string> lastKeyHeader() const {
        const std::lock_guard lock(m_mutex);
        return m_lastKey;
    }

private:
    struct Stored {
        Json data;
        std::int64_t version = 0;
    };

    void answerRequest(const httplib::Request& request, httplib::Response& response) {
        // Held for the entire answer. The server answers on its own threads while the test sets
        // replies and reads counts, and one request must see one consistent library.
        const std::lock_guard lock(m_mutex);
        const auto path = request.path.substr(std::string("/zotero").size());
        m_requests.emplace_back(request.method, path);
        // A missing header is recorded as an empty string, so no value at all means that no
        // request has arrived yet.
        m_lastKey = request.get_header_value("Zotero-API-Key");
        const auto reply = [&response](int status, const std::string& body) {
            response.status = status;
            response.set_content(body, "application/json");
        };
        static const std::regex items(R"(/users/1/items)");
        static const std::regex item(R"(/users/1/items/([^/]+))");
        static const std::regex file(R"(/users/1/items/([^/]+)/file)");
        std::smatch match;
        if (path == "/keys/current") {
            // `setWritable(false)` takes effect here: the key then still reads the library, but
            // write access is denied.
            const Json access = {{"library", true}, {"files", true}, {"notes", true}, {"write", m_writable}};
            return reply(
                200, Json{{"key", apiKey}, {"userID", 1}, {"username", "u"}, {"access", {{"user", access}}}}
                         .dump());
        }
        if (path == "/users/1/groups") {
            return reply(200, "[]");
        }
        if (path == "/users/1/collections" || path == "/users/1/collections/top") {
            return reply(200, Json(m_collections).dump());
        }
        // A search finds nothing, whatever items are stored. A sync that looks for a lost item
        // thus ends without a match.
        if (request.method == "GET" && path == "/users/1/items") {
            return reply(200, "[]");
        }
        if (request.method == "POST" && std::regex_match(path, items)) {
            const auto objects = Json::parse(request.body);
            Json answer = {{"success", Json::object()},
                           {"successful", Json::object()},
                           {"unchanged", Json::object()},
                           {"failed", Json::object()}};
            // The whole batch shares one new version, as it is one write to the library.
            ++m_version;
            for (std::size_t i = 0; i < objects.size(); ++i) {
                // Eight characters, as the library's keys.
                auto key = std::to_string(++m_created);
                // Pads the counter to four digits: the first item is "NEWK" + "000" + "1", so
                // "NEWK0001". Tests rely on the order of creation to know the keys.
                key = "NEWK" + std::string(4 - key.size(), '0') + key;
                m_items[key] = {objects[i], m_version};
                m_createdTypes.push_back(objects[i].value("itemType", ""));
                // Results are filed under the object's position in the request, written as a
                // string, because the new objects have no key yet by which the client could
                // recognise them.
                answer["success"][std::to_string(i)] = key;
                answer["successful"][std::to_string(i)] = {{"key", key}, {"version", m_version}};
            }
            response.set_header("Last-Modified-Version", std::to_string(m_version));
            return reply(200, answer.dump());
        }
        if (request.method == "POST" && std::regex_match(path, match, file)) {
            // With 200 the body says that the file exists already, which ends the upload at this
            // point. Any other status comes with a refusal.
            return reply(m_fileStatus, m_fileStatus == 200 ? R"({"exists":1})" : R"({"message":"refused"})");
        }
        if (std::regex_match(path, match, item)) {
            const auto found = m_items.find(match[1]);
            if (found == m_items.end()) {
                return reply(404, R"({"message":"Not found"})");
            }
            if (request.method == "GET") {
                auto data = found->second.data;
                // Items are stored as they were sent, without a key, so it is added to a copy
                // before the answer.
                data["key"] = found->first;
                return reply(
                    200,
                    Json{{"key", found->first}, {"version", found->second.version}, {"data", data}}.dump());
            }
            if (request.method == "DELETE") {
                m_items.erase(found);
                return reply(204, "");
            }
            // Only PATCH reaches this point in practice, after GET and DELETE have returned. One
            // scripted status is used up per request, and the item stays untouched; when the queue
            // is empty, patches succeed again.
            if (!m_patchStatuses.empty()) {
                const auto status = m_patchStatuses.front();
                m_patchStatuses.pop_front();
                return reply(status, R"({"message":"Item has been modified"})");
            }
            // Merges the sent fields into the item, so fields that the request does not name keep
            // their values.
            found->second.data.update(Json::parse(request.body));
            found->second.version = ++m_version;
            return reply(204, "");
        }
        reply(404, R"({"message":"Not found"})");
    }

    // Mutable because the const readers have to lock it as well.
    mutable std::mutex m_mutex;
    // Everything below is guarded by m_mutex.
    std::map<std::string, Stored> m_items;
    std::vector<Json> m_collections;
    std::vector<std::pair<std::string, std::string>> m_requests;
    std::vector<std::string> m_createdTypes;
    std::deque<int> m_patchStatuses;
    std::optional<std::string> m_lastKey;
    std::int64_t m_version = 100;
    int m_created = 0;
    int m_fileStatus = 200;
    bool m_writable = true;
};

class ZoteroLibrarySyncTest : public test::BrowseStateTest {
protected:
    void SetUp() override {
        // The base set-up comes first, since the next line already uses the model.
        BrowseStateTest::SetUp();
        m_model->zotero().update([](ZoteroState& fields) { fields.zoteroAPIKeyDraft = apiKey; });
    }

    ZoteroLibrarySync& sync() { return m_model->zoteroLibrarySync(); }
    ZoteroLibraryChoice& choice() { return m_model->zoteroLibraryChoice(); }

    // The personal library as the workflow's sync target, stored and loaded.
    void configureSync(bool enabled, std::optional<std::string> collectionKey = std::nullopt,
                       std::string collectionPath = {}) {
        // Starts from the current settings so that fields outside the sync target keep their
        // values.
        auto settings = m_model->zotero().state().zoteroSettings;
        settings.syncEnabled = enabled;
        settings.syncLibraryType = ZoteroLibraryType::user;
        settings.syncLibraryID = 1;
        settings.syncLibraryName = "个人文库";
        settings.syncCollectionKey = std::move(collectionKey);
        settings.syncCollectionPath = std::move(collectionPath);
        // Written to the database first and then loaded, so that the sync, which may read either,
        // finds the same target in both.
        database().workflows().saveZoteroSettings(settings, workflowID());
        awaitTask(m_model->reload().reloadState());
        // The reload empties the key editor.
        m_model->zotero().update([](ZoteroState& fields) { fields.zoteroAPIKeyDraft = apiKey; });
    }

    // A cached PDF inside the workflow's cache folder for the paper.
    void cachePDF(std::int64_t paperID) {
        const auto folder = m_model->services().paths.paperPDFCacheDirectory / workflowID();
        std::filesystem::create_directories(folder);
        const auto file = folder / (std::to_string(paperID) + ".pdf");
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before its path is entered in the paper's row. The content is just a minimal
        // PDF frame.
        std::ofstream(file) << "%PDF-1.4\n%%EOF\n";
        execute("UPDATE papers SET cached_pdf_path = ? WHERE id = ?",
                {SQLiteValue(file.string()), SQLiteValue(paperID)});
    }

    std::vector<SQLiteRow> query(const std::string& sql, const SQLiteBindings& bindings) {
        return database().withConnection(
            [&](SQLiteDatabase& connection) { return connection.query(sql, bindings); });
    }

    // Reads the paper's sync record straight from the table, bypassing the repository under test.
    // A missing row fails the expectation and returns an empty record, so the test can report its
    // other differences too.
    ZoteroLibrarySyncRecord record(std::int64_t paperID) {
        const auto rows =
            query("SELECT remote_item_key, remote_attachment_key, remote_note_key, report_note_hash, status, "
                  "last_error, attachment_synced_at FROM zotero_library_syncs WHERE paper_id = ?",
                  {SQLiteValue(paperID)});
        EXPECT_EQ(rows.size(), 1U);
        ZoteroLibrarySyncRecord found;
        if (rows.empty()) {
            return found;
        }
        const auto text = [&](const char* column) -> std::optional<std::string> {
            return rows.front().at(column).stringValue();
        };
        found.remoteItemKey = text("remote_item_key");
        found.remoteAttachmentKey = text("remote_attachment_key");
        found.remoteNoteKey = text("remote_note_key");
        found.reportNoteHash = text("report_note_hash");
        // Any status other than "success" is read as failed.
        found.status =
            text("status") == "success" ? ZoteroLibrarySyncStatus::success : ZoteroLibrarySyncStatus::failed;
        found.lastError = text("last_error");
        if (text("attachment_synced_at")) {
            // Tests ask only whether the time is set, not which it is, so an empty date marks its
            // presence.
            found.attachmentSyncedAt = Date{};
        }
        return found;
    }

    // Lets every sync run and its pool work finish. Never sleeps.
    void settleSyncs() {
        // A finished pool task can post an event, and handling it can start another pool task, so
        // both are emptied in turn. The task map must be empty, and at least four rounds are run
        // so that work queued late is still picked up. The upper limit turns an endless sync into
        // a failure instead of a hang.
        for (int round = 0; round < 4000; ++round) {
            m_model->context().environment().workers->waitForDone();
            drainEvents();
            if (m_model->backgroundWork().zoteroLibrarySyncTasksByWorkflowID.empty() && round > 2) {
                return;
            }
        }
        FAIL() << "the sync did not end";
    }

    // Scheduling returns at once; the result is there only after `settleSyncs`. Runs count as
    // asked for by the user unless a test says otherwise.
    void syncNow(bool userInitiated = true) {
        sync().scheduleZoteroLibrarySync(workflowID(), userInitiated);
        settleSyncs();
    }

    std::optional<std::string> status() const { return m_model->messages().currentStatusMessage(); }
    std::optional<std::string> error() const { return m_model->messages().currentErrorMessage(); }

    // Registers its routes on the base fixture's server when the fixture is constructed, so they
    // exist before `SetUp` runs.
    FakeZoteroLibrary m_zotero{m_server};
};

TEST_F(ZoteroLibrarySyncTest, ANewPaperOfAReportGetsItsItemAndNoteOnceAndLaterRunsFindNothingToDo) {
    configureSync(true);
    const auto paper = addPaper("Alpha study");
    addReport({paper});
    syncNow();
    // The item is created before the note, which the keys confirm: the counter gives the item
    // NEWK0001 and the note NEWK0002.
    EXPECT_EQ(m_zotero.createdTypes(), (std::vector<std::string>{"journalArticle", "note"}));
    const auto stored = record(paper);
    EXPECT_EQ(stored.status, ZoteroLibrarySyncStatus::success);
    EXPECT_EQ(stored.remoteItemKey, "NEWK0001");
    EXPECT_EQ(stored.remoteNoteKey, "NEWK0002");
    // The fingerprint is a SHA-256 in hexadecimal, 32 bytes written as 64 characters.
    EXPECT_EQ(stored.reportNoteHash->size(), 64U);
    // The count is of writes, not papers: one paper produces an item and a note, hence 2 updates,
    // one of them a report.
    EXPECT_EQ(status(), "Zotero 自动同步已完成：更新 2 项，其中补写报告 1 篇。");
    EXPECT_EQ(m_zotero.lastKeyHeader(), apiKey);
    EXPECT_FALSE(m_model->pipelineStore().state().isSyncingZoteroLibrary);

    // The stored keys and fingerprint must be enough to tell that nothing changed. Without them
    // this run would create a second item and note.
    syncNow();
    EXPECT_EQ(m_zotero.createdTypes().size(), 2U);
    EXPECT_EQ(status(), "当前工作流的文献已经全部同步到 Zotero：个人文库");
}

// Both rows have a cached PDF and a report; only the library's permission for files differs. A
// library that refuses files must not fail the sync, as item and note can still be written.
TEST_F(ZoteroLibrarySyncTest, TheAttachmentStepUploadsOnceOrNotesALibraryThatRefusesFiles) {
    struct Row {
        bool canEditFiles;
        std::vector<std::string> created;
        bool attachmentKey;
        std::optional<std::string> lastError;
        const char* banner;
    };
    const std::array rows{
        Row{true,
            {"journalArticle", "attachment", "note"},
            true,
            std::nullopt,
            "Zotero 自动同步已完成：更新 3 项，其中补写报告 1 篇。"},
        Row{false,
            {"journalArticle", "note"},
            false,
            "当前 Zotero 文库不允许上传附件文件。",
            "Zotero 自动同步已完成：更新 2 项，其中 1 项有附件提示。"},
    };
    configureSync(true);
    int made = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.canEditFiles);
        // The picker's list names the library and whether it takes files.
        const auto listed = libraryTarget(ZoteroLibraryType::user, 1, "个人文库", row.canEditFiles);
        // Sets the picker's list directly, which is where the sync learns that the library takes
        // no files.
        m_model->zotero().update([&](ZoteroState& fields) { fields.zoteroAvailableLibraries = {listed}; });
        const auto paper = addPaper("Paper " + std::to_string(++made));
        cachePDF(paper);
        addReport({paper});
        // The list of created types grows over both rows, so the row compares only what was added
        // after this count.
        const auto before = m_zotero.createdTypes().size();
        syncNow();
        const auto created = m_zotero.createdTypes();
        EXPECT_EQ(
            std::vector<std::string>(created.begin() + static_cast<std::ptrdiff_t>(before), created.end()),
            row.created);
        const auto stored = record(paper);
        EXPECT_EQ(stored.status, ZoteroLibrarySyncStatus::success);
        EXPECT_EQ(stored.remoteAttachmentKey.has_value(), row.attachmentKey);
        // Also set when the upload was not permitted. The step counts as settled, the record is a
        // success, and the reason stays in `lastError` as a hint.
        EXPECT_TRUE(stored.attachmentSyncedAt.has_value());
        EXPECT_EQ(stored.lastError.value_or(""), row.lastError.value_or(""));
        EXPECT_EQ(status(), row.banner);
    }
}

TEST_F(ZoteroLibrarySyncTest, ASuccessRecordThatLostItsItemKeyIsLookedUpAndNeverCreatedAgain) {
    configureSync(true);
    const auto paper = addPaper("Alpha study");
    // A record that claims success but names no remote item. Treating it as a new paper would
    // create a duplicate in the library, so the run may search but not create.
    ZoteroLibrarySyncRecord lost;
    lost.workflowID = workflowID();
    lost.paperID = paper;
    lost.libraryType = ZoteroLibraryType::user;
    lost.libraryID = 1;
    lost.status = ZoteroLibrarySyncStatus::success;
    database().zotero().upsertZoteroLibrarySyncRecord(lost);
    syncNow();
    EXPECT_TRUE(m_zotero.createdTypes().empty());
    // One search, which the imitation answers with an empty list. The record stays a success
    // without a key, and the reason for skipping it is noted.
    EXPECT_EQ(m_zotero.count("GET", "/users/1/items"), 1);
    const auto stored = record(paper);
    EXPECT_EQ(stored.status, ZoteroLibrarySyncStatus::success);
    EXPECT_FALSE(stored.remoteItemKey);
    EXPECT_EQ(stored.lastError, "无法唯一定位已同步的 Zotero 条目，已跳过自动补写，避免生成重复条目。");
    EXPECT_EQ(status(), "当前工作流的文献已经全部同步到 Zotero：个人文库");

    // No longer selected: a later run asks nothing.
    syncNow();
    EXPECT_EQ(m_zotero.count("GET", "/users/1/items"), 1);
}

// A 412 says that the note changed since it was read. The sync may then read it again and patch a
// second time, but not a third, and no other status earns a retry.
TEST_F(ZoteroLibrarySyncTest, ANoteRefusedFor412IsReadAgainAndWrittenOnceMore) {
    struct Row {
        std::deque<int> refusals;
        int patches;
        ZoteroLibrarySyncStatus status;
        const char* banner;
    };
    // The columns are the scripted refusals, the number of patches expected, the final status and
    // the banner. One 412 is followed by a successful second patch; with two of them the second
    // patch fails as well and the run gives up, still at 2 patches.
    const std::array rows{
        Row{{}, 1, ZoteroLibrarySyncStatus::success, "Zotero 自动同步已完成：更新 1 项，其中补写报告 1 篇。"},
        Row{{412},
            2,
            ZoteroLibrarySyncStatus::success,
            "Zotero 自动同步已完成：更新 1 项，其中补写报告 1 篇。"},
        Row{{412, 412}, 2, ZoteroLibrarySyncStatus::failed, "Zotero 自动同步已完成：更新 0 项，失败 1 项。"},
        // Only the status counts: another refusal is not retried.
        Row{{409}, 1, ZoteroLibrarySyncStatus::failed, "Zotero 自动同步已完成：更新 0 项，失败 1 项。"},
    };
    configureSync(true);
    int made = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.patches);
        const auto paper = addPaper("Paper " + std::to_string(++made));
        addReport({paper});
        const auto itemKey = "ITEM" + std::to_string(made);
        const auto noteKey = "NOTE" + std::to_string(made);
        // Item and note are placed in the library in advance and named in the sync record, so the
        // run has to update them and any creation would be wrong.
        m_zotero.putItem(itemKey, Json{{"itemType", "journalArticle"}, {"title", "Paper"}});
        m_zotero.putItem(noteKey, Json{{"itemType", "note"}, {"note", "<p>old</p>"}});
        ZoteroLibrarySyncRecord synced;
        synced.workflowID = workflowID();
        synced.paperID = paper;
        synced.libraryType = ZoteroLibraryType::user;
        synced.libraryID = 1;
        synced.remoteItemKey = itemKey;
        synced.remoteNoteKey = noteKey;
        // No real fingerprint can equal this text, so the report counts as changed and the note
        // must be written.
        synced.reportNoteHash = "stale";
        synced.status = ZoteroLibrarySyncStatus::success;
        database().zotero().upsertZoteroLibrarySyncRecord(synced);
        m_zotero.refusePatches(row.refusals);
        // Paths are counted from the start of the test, so the difference isolates this row's
        // patches.
        const auto patchesBefore = m_zotero.count("PATCH", "/users/1/items/" + noteKey);
        syncNow();
        EXPECT_EQ(m_zotero.count("PATCH", "/users/1/items/" + noteKey) - patchesBefore, row.patches);
        const auto stored = record(paper);
        EXPECT_EQ(stored.status, row.status);
        EXPECT_EQ(stored.remoteItemKey, itemKey);
        EXPECT_EQ(stored.remoteNoteKey, noteKey);
        // The fingerprint moves on only with a successful write. After a failure the old one must
        // remain, or the next run would take the note for up to date.
        EXPECT_EQ(stored.reportNoteHash == "stale", row.status == ZoteroLibrarySyncStatus::failed);
        EXPECT_EQ(status(), row.banner);
        EXPECT_TRUE(m_zotero.createdTypes().empty());
        // Out of the later rows' runs.
        execute("UPDATE zotero_library_syncs SET status = 'success', "
                "report_note_synced_at = '2999-01-01T00:00:00.000Z' WHERE paper_id = ?",
                {SQLiteValue(paper)});
    }
}

TEST_F(ZoteroLibrarySyncTest, AFailedUploadKeepsTheNewItemAndTheNextRunReusesIt) {
    configureSync(true);
    const auto paper = addPaper("Alpha study");
    cachePDF(paper);
    // The attachment item can still be created; it is the file authorisation after it that fails
    // with 500.
    m_zotero.setFileStatus(500);
    syncNow();
    auto stored = record(paper);
    EXPECT_EQ(stored.status, ZoteroLibrarySyncStatus::failed);
    // The paper's item was created before the failure, and its key is kept in the failed record.
    // That is what lets the next run continue instead of creating the item again.
    EXPECT_EQ(stored.remoteItemKey, "NEWK0001");
    EXPECT_NE(stored.lastError.value_or("").find("500"), std::string::npos);
    // One paper appears on both sides of the count: its new item is the update, its upload the
    // failure.
    EXPECT_EQ(status(), "Zotero 自动同步已完成：更新 1 项，失败 1 项。");
    // The attachment item of the refused upload was removed again.
    EXPECT_EQ(m_zotero.count("DELETE", "/users/1/items/NEWK0002"), 1);

    m_zotero.setFileStatus(200);
    syncNow();
    stored = record(paper);
    EXPECT_EQ(stored.status, ZoteroLibrarySyncStatus::success);
    EXPECT_EQ(stored.remoteItemKey, "NEWK0001");
    // Over both runs there is one article but two attachments, because the first attachment item
    // had been deleted. No note is created, as the paper is in no report.
    EXPECT_EQ(m_zotero.createdTypes(),
              (std::vector<std::string>{"journalArticle", "attachment", "attachment"}));
}

TEST_F(ZoteroLibrarySyncTest, RequestsDuringARunMakeExactlyOneMoreRunThatShowsNoEndBanner) {
    // A collection key of the Web API: every run lists the writable targets.
    m_zotero.setCollections(
        {Json{{"key", "XYZ23456"},
              {"version", 1},
              {"data", {{"key", "XYZ23456"}, {"name", "Reading"}, {"parentCollection", false}}}}});
    configureSync(true, "XYZ23456", "Reading");
    addPaper("Alpha study");
    // Started in the background, and the busy flag is already up when the call returns, before any
    // work has been done.
    sync().scheduleZoteroLibrarySync(workflowID(), false);
    EXPECT_TRUE(m_model->pipelineStore().state().isSyncingZoteroLibrary);
    // All three requests meet the running sync and are merged into one entry for a rerun; they do
    // not queue up as three runs.
    for (int request = 0; request < 3; ++request) {
        sync().scheduleZoteroLibrarySync(workflowID(), true);
    }
    const std::string running =
        "当前工作流的 Zotero 自动同步已经在进行中，新的同步请求会在本轮结束后继续执行。";
    EXPECT_EQ(status(), running);
    settleSyncs();
    // Each run asks for the key information once to list the targets, so 2 means the first run and
    // a single rerun.
    EXPECT_EQ(m_zotero.count("GET", "/keys/current"), 2);
    // The first run created the item, the rerun found nothing left to do.
    EXPECT_EQ(m_zotero.createdTypes(), (std::vector<std::string>{"journalArticle"}));
    // The message given to the waiting user is still shown after both runs, so neither replaced it
    // with a final banner. The pending entry and the busy flag are cleared as well.
    EXPECT_EQ(status(), running);
    EXPECT_FALSE(m_model->pipelineStore().state().isSyncingZoteroLibrary);
    EXPECT_TRUE(m_model->backgroundWork().pendingZoteroLibrarySyncRerunWorkflowIDs.empty());
}

TEST_F(ZoteroLibrarySyncTest, WithAutoSyncOffARunTouchesNothingButTheBusyFlagStillMoves) {
    configureSync(false);
    const auto paper = addPaper("Alpha study");
    sync().scheduleZoteroLibrarySync(workflowID(), true);
    // The flag rises when the run is scheduled, before the settings show that there is nothing to
    // do. It must also fall again on this early way out.
    EXPECT_TRUE(m_model->pipelineStore().state().isSyncingZoteroLibrary);
    settleSyncs();
    EXPECT_FALSE(m_model->pipelineStore().state().isSyncingZoteroLibrary);
    EXPECT_FALSE(status());
    // No record, no request and no banner: a run with the sync switched off leaves no trace beyond
    // the flag.
    EXPECT_TRUE(query("SELECT 1 FROM zotero_library_syncs WHERE paper_id = ?", {SQLiteValue(paper)}).empty());
    EXPECT_EQ(m_zotero.count("GET", "/keys/current"), 0);
}

TEST_F(ZoteroLibrarySyncTest, AFailedRunIsShownToTheUserOrOnTheSelectedPaperPageOnly) {
    struct Row {
        bool userInitiated;
        SidebarSection section;
        bool shown;
    };
    // The same failure occurs in each row. It is shown if the user asked for the run, or if the
    // paper page is open; a background run on the dashboard stays quiet.
    const std::array rows{
        Row{true, SidebarSection::dashboard, true},
        Row{false, SidebarSection::dashboard, false},
        Row{false, SidebarSection::database, true},
    };
    // A collection key of an earlier version that the key may no longer write.
    configureSync(true, "OLDKEY", "Reading");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        // Clears the banner of the row before, which would otherwise make a hidden failure look
        // like a shown one.
        m_model->messages().setErrorBannerMessage(std::nullopt);
        m_model->navigation().update([&](NavigationState& fields) { fields.selectedSection = row.section; });
        syncNow(row.userInitiated);
        EXPECT_EQ(error().has_value(), row.shown);
        if (row.shown) {
            EXPECT_EQ(error(),
                      "当前工作流的 Zotero 自动同步目标来自旧版配置，请重新点一次“同步到文献库”确认目标。");
        }
    }
}

TEST_F(ZoteroLibrarySyncTest, ChoosingAnotherLibraryStopsTheRunningSyncAndStartsAFreshOne) {
    configureSync(true);
    addPaper("Alpha study");
    // Scheduled but not yet given a chance to run, as no events are processed before the library
    // is chosen.
    sync().scheduleZoteroLibrarySync(workflowID(), false);
    // Cancelled before its first step: the fresh run does the work once.
    awaitTask(choice().selectZoteroLibrary(libraryTarget(ZoteroLibraryType::user, 1, "个人文库")));
    // Checked before the runs are settled, since the fresh run's own end banner replaces this
    // message.
    EXPECT_EQ(status(), "已选择 Zotero 自动同步位置：个人文库");
    settleSyncs();
    // One article and not two: the cancelled run did no work, and the new one did it once.
    EXPECT_EQ(m_zotero.createdTypes(), (std::vector<std::string>{"journalArticle"}));
    EXPECT_EQ(status(), "Zotero 自动同步已完成：更新 1 项，其中补写报告 0 篇。");
    EXPECT_FALSE(m_model->pipelineStore().state().isSyncingZoteroLibrary);
}

TEST_F(ZoteroLibrarySyncTest, TheAttachmentDecisionAndTheNoteFingerprint) {
    struct Row {
        std::optional<std::string> cachedPDFPath;
        std::optional<std::string> attachmentKey;
        bool attachmentSynced;
        bool upload;
    };
    // An upload needs a cached file and something missing on the remote side. No path or a blank
    // one means no upload. With a path, a missing or blank attachment key asks for one even if a
    // time is recorded, and so does a key without a time; only key and time together settle it.
    const std::array rows{
        Row{std::nullopt, std::nullopt, false, false}, Row{" \n", std::nullopt, false, false},
        Row{"/cache/a.pdf", std::nullopt, true, true}, Row{"/cache/a.pdf", "  ", true, true},
        Row{"/cache/a.pdf", "ATT1", true, false},      Row{"/cache/a.pdf", "ATT1", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.cachedPDFPath.value_or("none") + " " + row.attachmentKey.value_or("none"));
        PaperRecord paper;
        paper.cachedPDFPath = row.cachedPDFPath;
        ZoteroLibrarySyncRecord record;
        record.remoteAttachmentKey = row.attachmentKey;
        if (row.attachmentSynced) {
            record.attachmentSyncedAt = Date{};
        }
        EXPECT_EQ(ZoteroLibrarySync::shouldUploadZoteroAttachment(paper, record), row.upload);
    }
    // The well-known SHA-256 example for "abc", which fixes algorithm, lower case and encoding.
    // Stored fingerprints are compared with newly computed ones, so a change here would make every
    // note look outdated.
    EXPECT_EQ(ZoteroLibrarySync::zoteroReportNoteHash("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

using ZoteroLibraryChoiceTest = ZoteroLibrarySyncTest;

TEST_F(ZoteroLibraryChoiceTest, TheKeyIsTheTypedDraftElseTheStoredKeyElseARefusal) {
    struct Row {
        const char* draft;
        std::optional<std::string> stored;
        std::optional<std::string> key;
    };
    // In the first row both keys exist and the draft wins. In the second the draft is blank, so
    // the stored key is used. Either one is trimmed before use. The last row has neither and must
    // be refused.
    const std::array rows{
        Row{"  draft-key \n", "stored-key", "draft-key"},
        Row{" \t", " stored-key ", "stored-key"},
        Row{"", std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.draft);
        m_model->zotero().update([&](ZoteroState& fields) { fields.zoteroAPIKeyDraft = row.draft; });
        auto& credentials = *m_model->services().credentialService;
        if (row.stored) {
            credentials.saveSecret(*row.stored, SharedCredentialKind::zoteroAPIKey());
        } else {
            // The credentials outlive a row, so the key saved by the row before has to be removed
            // for the case without one.
            credentials.deleteSecret(SharedCredentialKind::zoteroAPIKey());
        }
        if (row.key) {
            EXPECT_EQ(awaitTask(choice().resolvedZoteroAPIKey(true)), *row.key);
        } else {
            // The message is copied into a string within the same expression, as long as the
            // thrown error it belongs to still exists.
            EXPECT_EQ(std::string(test::thrownAppError([&] {
                                      awaitTask(choice().resolvedZoteroAPIKey(true));
                                  }).what()),
                      "请先输入或保存全局 Zotero API Key。");
        }
    }
}

TEST_F(ZoteroLibraryChoiceTest, ListingFillsThePickerAndAnAnswerWithoutWritableLibrariesKeepsIt) {
    m_zotero.setCollections(
        {Json{{"key", "XYZ23456"},
              {"version", 1},
              {"data", {{"key", "XYZ23456"}, {"name", "Reading"}, {"parentCollection", false}}}}});
    awaitTask(choice().presentZoteroLibraryPicker());
    // A reference and not a copy, because the later expectations read the list again after further
    // calls.
    const auto& zotero = m_model->zotero().state();
    EXPECT_TRUE(zotero.zoteroLibraryPickerPresented);
    EXPECT_FALSE(zotero.isLoadingZoteroLibraries);
    // Two entries come from one collection: the library itself is listed first as a target,
    // followed by "Reading" inside it.
    ASSERT_EQ(zotero.zoteroAvailableLibraries.size(), 2U);
    EXPECT_EQ(zotero.zoteroAvailableLibraries[1].fullPathLabel(), "个人文库 / Reading");

    // Opened again with a list: no request.
    awaitTask(choice().presentZoteroLibraryPicker());
    EXPECT_EQ(m_zotero.count("GET", "/keys/current"), 1);

    m_zotero.setWritable(false);
    // Unlike opening the picker, this call asks the server even though a list exists. The answer
    // now holds nothing writable, so it is reported as an error and the former list stays usable.
    awaitTask(choice().loadZoteroLibraries());
    EXPECT_EQ(zotero.zoteroAvailableLibraries.size(), 2U);
    EXPECT_EQ(error(), "当前 Zotero 中没有可写入的文库或子文献库。");
}

TEST_F(ZoteroLibraryChoiceTest, AnOpenPickerListsWhenNothingIsListedAndClosingClearsItsFlag) {
    // The picker is closed here, so the call has to return without a request.
    awaitTask(choice().listZoteroLibrariesForOpenPicker());
    EXPECT_EQ(m_zotero.count("GET", "/keys/current"), 0) << "a closed picker lists nothing";

    // Sets the flag by hand instead of presenting the picker, which would have listed at once.
    // This leaves an open picker with nothing in it.
    m_model->zotero().update([](ZoteroState& fields) { fields.zoteroLibraryPickerPresented = true; });
    awaitTask(choice().listZoteroLibrariesForOpenPicker());
    EXPECT_EQ(m_zotero.count("GET", "/keys/current"), 1);
    EXPECT_FALSE(m_model->zotero().state().zoteroAvailableLibraries.empty());
    awaitTask(choice().listZoteroLibrariesForOpenPicker());
    EXPECT_EQ(m_zotero.count("GET", "/keys/current"), 1) << "a listed picker is not listed again";

    choice().dismissZoteroLibraryPicker();
    EXPECT_FALSE(m_model->zotero().state().zoteroLibraryPickerPresented);
}

// The three candidates differ in one respect each: `byPath` has the stored path but another key,
// `byKey` the stored key but a new path, and `group` has both but is another type of library.
TEST_F(ZoteroLibraryChoiceTest, MatchingPrefersTheStoredCollectionKeyOverNameAndPath) {
    ZoteroWorkflowSettings settings;
    settings.syncLibraryType = ZoteroLibraryType::user;
    settings.syncLibraryID = 1;
    settings.syncLibraryName = "个人文库";
    settings.syncCollectionKey = "KEY1";
    settings.syncCollectionPath = "Reading";
    const ZoteroLibraryTarget byPath{
        ZoteroLibraryType::user, 1, "个人文库", true, true, "OTHER", "Reading", 1};
    const auto byKey = libraryTarget(ZoteroLibraryType::user, 1, "个人文库", true, "KEY1", "Renamed", 1);
    const ZoteroLibraryTarget group{
        ZoteroLibraryType::group, 1, "个人文库", true, true, "KEY1", "Reading", 1};
    using Choice = ZoteroLibraryChoice;
    // `byKey` wins from the last place as well as from the first, so the choice rests on the key
    // and not on the order. This is how a renamed collection is still found.
    EXPECT_EQ(Choice::matchingZoteroLibraryTarget({group, byPath, byKey}, settings), byKey);
    EXPECT_EQ(Choice::matchingZoteroLibraryTarget({byKey, byPath}, settings), byKey);
    // With no entry holding the key, library name and path decide. The group is passed over
    // although its key matches, because library type and id have to agree first.
    EXPECT_EQ(Choice::matchingZoteroLibraryTarget({group, byPath}, settings), byPath);
    EXPECT_EQ(Choice::matchingZoteroLibraryTarget({group}, settings), std::nullopt);
    // A blank library name means that no target is configured, so not even a matching key may
    // select one.
    settings.syncLibraryName = " ";
    EXPECT_EQ(Choice::matchingZoteroLibraryTarget({byKey}, settings), std::nullopt);
}

TEST_F(ZoteroLibraryChoiceTest, StoredTargetsResolveLocallyUnlessTheirCollectionKeyIsTheWebAPIs) {
    struct Row {
        std::optional<std::string> key;
        const char* path;
        std::optional<std::string> resolvedKey;
        std::int64_t depth;
        const char* refusal;
    };
    // Depth follows the path: "A / B" gives 2 and "A / B / C" gives 3. A key without a path still
    // counts as 1, and the lone name without a key as 0. Keys are trimmed, and a blank one becomes
    // no key. The eight-character key is of the kind the Web API uses, so it has to be confirmed
    // there and is refused when the listing does not hold it.
    const std::array rows{
        Row{std::nullopt, " Reading ", std::nullopt, 0, nullptr},
        Row{"   ", "A / B", std::nullopt, 2, nullptr},
        Row{"C12", "A / B / C", "C12", 3, nullptr},
        Row{" L1 ", "", "L1", 1, nullptr},
        Row{"ABCD2345", "Gone", std::nullopt, 0,
            "当前工作流的 Zotero 自动同步目标来自旧版配置，请重新点一次“同步到文献库”确认目标。"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        ZoteroWorkflowSettings settings;
        settings.syncLibraryType = ZoteroLibraryType::user;
        settings.syncLibraryID = 1;
        settings.syncLibraryName = "个人文库";
        settings.syncCollectionKey = row.key;
        settings.syncCollectionPath = row.path;
        // The count before the call shows which way was taken: the refused row adds exactly one
        // listing, the locally resolved ones add none.
        const auto listings = m_zotero.count("GET", "/keys/current");
        if (row.refusal) {
            EXPECT_EQ(std::string(test::thrownAppError([&] {
                                      awaitTask(choice().resolvedZoteroLibrarySyncTarget(settings, apiKey));
                                  }).what()),
                      row.refusal);
            EXPECT_EQ(m_zotero.count("GET", "/keys/current"), listings + 1);
            continue;
        }
        const auto target = awaitTask(choice().resolvedZoteroLibrarySyncTarget(settings, apiKey));
        EXPECT_EQ(target.collectionKey, row.resolvedKey);
        EXPECT_EQ(target.collectionDepth, row.depth);
        // A target resolved locally is assumed to be writable and to take files, since no server
        // was asked.
        EXPECT_TRUE(target.canWrite);
        EXPECT_TRUE(target.canEditFiles);
        EXPECT_EQ(m_zotero.count("GET", "/keys/current"), listings);
    }
    // Default settings name no library, so the refusal differs from the one for an outdated
    // target.
    EXPECT_EQ(std::string(test::thrownAppError([&] {
                              awaitTask(
                                  choice().resolvedZoteroLibrarySyncTarget(ZoteroWorkflowSettings{}, apiKey));
                          }).what()),
              "请先选择 Zotero 自动同步文库。");
}

TEST_F(ZoteroLibraryChoiceTest, SwitchingAndSyncingNowCheckTheirPreconditions) {
    // Nothing has been chosen yet, so the switch must stay off and the user is told to choose a
    // library first.
    awaitTask(choice().setZoteroLibrarySyncEnabled(true));
    EXPECT_EQ(error(), "请先选择 Zotero 自动同步文库。");
    EXPECT_FALSE(m_model->zotero().state().zoteroSettings.syncEnabled);

    // Now a library is stored but the sync is off. Asking for an immediate run is refused, and
    // does not switch the sync on by itself.
    configureSync(false);
    awaitTask(choice().runZoteroLibrarySyncNow());
    EXPECT_EQ(error(), "请先为当前工作流配置 Zotero 自动同步。");

    // With the draft cleared and no key stored, the library is no longer the obstacle but the key
    // is. The database must still say off after the refusal.
    m_model->zotero().update([](ZoteroState& fields) { fields.zoteroAPIKeyDraft.clear(); });
    awaitTask(choice().setZoteroLibrarySyncEnabled(true));
    EXPECT_EQ(error(), "请先输入或保存全局 Zotero API Key。");
    EXPECT_FALSE(database().workflows().loadConfiguration(workflowID()).zoteroSettings.syncEnabled);

    m_model->zotero().update([](ZoteroState& fields) { fields.zoteroAPIKeyDraft = apiKey; });
    awaitTask(choice().setZoteroLibrarySyncEnabled(true));
    EXPECT_EQ(status(), "已开启当前工作流的 Zotero 自动同步。");
    // The successful switch also removes the error left by the refusals before it.
    EXPECT_FALSE(error());
    EXPECT_TRUE(database().workflows().loadConfiguration(workflowID()).zoteroSettings.syncEnabled);
    EXPECT_TRUE(m_model->loadedData().state().loadedConfiguration->zoteroSettings.syncEnabled);
    // Switching on starts a run at once. There are no papers, so it ends with the message that
    // everything is synchronised already.
    settleSyncs();
    EXPECT_EQ(status(), "当前工作流的文献已经全部同步到 Zotero：个人文库");

    // Switching off needs no key.
    m_model->zotero().update([](ZoteroState& fields) { fields.zoteroAPIKeyDraft.clear(); });
    awaitTask(choice().setZoteroLibrarySyncEnabled(false));
    EXPECT_EQ(status(), "已关闭当前工作流的 Zotero 自动同步。");
    EXPECT_FALSE(m_model->zotero().state().zoteroSettings.syncEnabled);
}

TEST_F(ZoteroLibraryChoiceTest, ChoosingStoresTheTargetAndStartsNoSyncWhileAutoSyncIsOff) {
    // A collection two levels deep in a group library that can be written but takes no files; each
    // part of it must turn up in the stored settings or the label.
    const ZoteroLibraryTarget target{ZoteroLibraryType::group, 9, "Lab", true, false, "COLL9",
                                     "Shared / Papers",        2};
    m_model->zotero().update([](ZoteroState& fields) { fields.zoteroLibraryPickerPresented = true; });
    awaitTask(choice().selectZoteroLibrary(target));
    const auto stored = database().workflows().loadConfiguration(workflowID()).zoteroSettings;
    EXPECT_EQ(stored.syncLibraryType, ZoteroLibraryType::group);
    EXPECT_EQ(stored.syncLibraryID, 9);
    EXPECT_EQ(stored.syncLibraryName, "Lab");
    EXPECT_EQ(stored.syncCollectionKey, "COLL9");
    EXPECT_EQ(stored.syncCollectionPath, "Shared / Papers");
    // Choosing a target must not switch the sync on by itself; that takes a separate call.
    EXPECT_FALSE(stored.syncEnabled);
    // Compares the whole settings value, so that model and database cannot drift apart in a field
    // not listed above.
    EXPECT_EQ(m_model->zotero().state().zoteroSettings, stored);
    EXPECT_FALSE(m_model->zotero().state().zoteroLibraryPickerPresented);
    EXPECT_EQ(status(), "已选择 Zotero 自动同步位置：Lab（群组） / Shared / Papers");
    EXPECT_TRUE(m_model->backgroundWork().zoteroLibrarySyncTasksByWorkflowID.empty());
}

TEST_F(ZoteroLibraryChoiceTest, WithoutASelectedWorkflowNothingHappens) {
    configureSync(true);
    // Only the selection is removed; the workflow and its enabled sync remain in the database, so
    // an unwanted write would be visible.
    m_model->workflowStore().update([](WorkflowStoreState& fields) { fields.selectedWorkflowID.reset(); });
    // A copy, so that it keeps the state from before the three calls.
    const auto before = m_model->zotero().state();
    awaitTask(choice().selectZoteroLibrary(libraryTarget(ZoteroLibraryType::group, 9, "Lab")));
    awaitTask(choice().setZoteroLibrarySyncEnabled(false));
    awaitTask(choice().runZoteroLibrarySyncNow());
    EXPECT_EQ(m_model->zotero().state(), before);
    EXPECT_FALSE(status());
    EXPECT_FALSE(error());
    EXPECT_TRUE(m_model->backgroundWork().zoteroLibrarySyncTasksByWorkflowID.empty());
    // The middle call asked for the sync to be switched off. The stored value is still on, so the
    // call did not fall back to some other workflow.
    EXPECT_TRUE(database().workflows().loadConfiguration(workflowID()).zoteroSettings.syncEnabled);
}

} // namespace
} // namespace vellicor
