/*
 * Copies a workflow's papers to its Zotero library one after another: the item, then the PDF, then
 * a note made from the reports. scheduleZoteroLibrarySync() registers a task that waits one turn,
 * performs the run and finishes it; finishing starts the rerun that was asked for meanwhile. Run
 * carries the key, target and counters between papers, and PaperPass carries the sync record
 * between the steps of one paper. The record keeps each remote key as soon as it is known, so a
 * later pass continues instead of creating things again.
 */
#include "State/ZoteroLibrarySync.h"

#include "Domain/DailyReport.h"
#include "Domain/PaperDetailSnapshot.h"
#include "Domain/PaperRecord.h"
#include "Domain/SidebarSection.h"
#include "Domain/WorkflowConfiguration.h"
#include "Domain/ZoteroLibrarySyncRecord.h"
#include "Domain/ZoteroLibrarySyncWorkItem.h"
#include "Domain/ZoteroLibraryTarget.h"
#include "Pipeline/CoreServices.h"
#include "Platform/Crypto.h"
#include "Platform/UnicodeText.h"
#include "Reports/ReportBuilder.h"
#include "Reports/ReportHTMLPage.h"
#include "State/BackgroundWork.h"
#include "State/MessagesConcern.h"
#include "State/NavigationConcern.h"
#include "State/NextTurn.h"
#include "State/PipelineStore.h"
#include "State/StateContext.h"
#include "State/WorkflowStore.h"
#include "State/ZoteroLibraryChoice.h"
#include "Storage/AppDatabase.h"
#include "Storage/PDFCacheFolder.h"
#include "Storage/PaperBrowserQueries.h"
#include "Storage/WorkflowRepository.h"
#include "Storage/ZoteroRepository.h"
#include "Zotero/ZoteroAPIItemEnvelope.h"
#include "Zotero/ZoteroHTTPFailure.h"
#include "Zotero/ZoteroReportNoteBuilder.h"
#include "Zotero/ZoteroUploadedAttachmentResult.h"
#include "Zotero/ZoteroWebAPIClient.h"
#include "Zotero/ZoteroWebAttachments.h"
#include "Zotero/ZoteroWebItems.h"
#include "Zotero/ZoteroWebNotes.h"

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace vellicor {

// The sync and the library choice hold references to each other, so this constructor may only bind
// `choice` and must not call it. The report builder is shared and const because the note job keeps
// its own handle while it runs.
ZoteroLibrarySync::ZoteroLibrarySync(StateContext& context, const NavigationConcern& navigation,
                                     BackgroundWork& work, ZoteroLibraryChoice& choice)
    : m_context(context)
    , m_navigation(navigation)
    , m_work(work)
    , m_choice(choice)
    , m_reportBuilder(
          std::make_shared<const ReportBuilder>(ReportHTMLPage(), context.environment().calendar)) {}

ZoteroLibrarySync::~ZoteroLibrarySync() = default;

namespace {

// {"a", "b"} gives "a；b"; an empty list gives an empty string, which is why syncPaper() tests for
// notices first.
std::string joinedNotices(const std::vector<std::string>& notices) {
    std::string joined;
    for (const auto& notice : notices) {
        if (!joined.empty()) {
            joined += "；";
        }
        joined += notice;
    }
    return joined;
}

std::string endOfRunMessage(int updates, int failures, int notes, int notices,
                            const std::string& targetLabel) {
    // The order of the tests sets the priority. With 5 updates, 1 failure and 2 notices only
    // updates and failures are told; with 4 updates, no failure and 2 notices the attachment
    // notices are told and the notes are left out.
    if (failures > 0) {
        return "Zotero 自动同步已完成：更新 " + std::to_string(updates) + " 项，失败 " +
               std::to_string(failures) + " 项。";
    }
    if (updates > 0 && notices > 0) {
        return "Zotero 自动同步已完成：更新 " + std::to_string(updates) + " 项，其中 " +
               std::to_string(notices) + " 项有附件提示。";
    }
    if (updates > 0) {
        return "Zotero 自动同步已完成：更新 " + std::to_string(updates) + " 项，其中补写报告 " +
               std::to_string(notes) + " 篇。";
    }
    return "当前工作流的文献已经全部同步到 Zotero：" + targetLabel;
}

} // namespace

// What one run shares between its papers.
struct ZoteroLibrarySync::Run {
    std::string workflowID;
    // As read from the database when the run began; later edits do not reach a run under way.
    ZoteroWorkflowSettings settings;
    std::string apiKey;
    ZoteroLibraryTarget target;
    // Counts remote writes, not papers: one new paper with a PDF and a note adds 3.
    int updates = 0;
    // Papers whose pass threw, each counted once whatever step failed.
    int failures = 0;
    // Notes created or rewritten; each is counted among the updates too.
    int notes = 0;
    int notices = 0;
};

// One paper's pass: the record as far as the pass has brought it.
struct ZoteroLibrarySync::PaperPass {
    PaperRecord paper;
    // Changed in place by each step. When a later step throws, recordFailure() stores this state,
    // so an item key won earlier in the pass is not lost.
    ZoteroLibrarySyncRecord record;
    // Remarks that do not fail the paper; they end up joined in the record's last error.
    std::vector<std::string> notices;
};

void ZoteroLibrarySync::scheduleZoteroLibrarySync(const std::string& workflowID, bool userInitiated) {
    // No new run starts once the alive flag is cleared, which also covers a rerun asked for by a
    // finishing task.
    if (!*m_alive || isBlank(workflowID)) {
        return;
    }
    const bool selected = m_context.workflowStore().state().selectedWorkflowID == workflowID;
    // One run at a time per workflow. Further requests only leave a mark in a set, so three
    // requests during a run lead to one rerun.
    if (m_work.zoteroLibrarySyncTasksByWorkflowID.contains(workflowID)) {
        m_work.pendingZoteroLibrarySyncRerunWorkflowIDs.insert(workflowID);
        if (userInitiated && selected) {
            m_context.messages().setStatusBannerMessage(std::string(
                "当前工作流的 Zotero 自动同步已经在进行中，新的同步请求会在本轮结束后继续执行。"));
            m_context.messages().setErrorBannerMessage(std::nullopt);
        }
        return;
    }
    // The flag describes the selected workflow alone; a sync of another workflow runs without
    // touching it.
    if (selected) {
        m_context.pipelineStore().updateInPlace(
            [](PipelineStoreState& fields) { return replaceIfChanged(fields.isSyncingZoteroLibrary, true); });
    }
    // The captures by reference are read only while start() makes this call; runSyncTask() takes
    // its arguments by value and keeps them in its own frame.
    m_tasks.start(m_work.zoteroLibrarySyncTasksByWorkflowID, workflowID,
                  [&](std::uint64_t generation, std::stop_token stop) {
                      return runSyncTask(workflowID, userInitiated, generation, std::move(stop));
                  });
}

void ZoteroLibrarySync::finishZoteroLibrarySync(const std::string& workflowID) {
    // Dropping the entry may drop the handle of the task that calls this;
    // the task runs on to its end and nothing below touches its frame.
    m_tasks.drop(m_work.zoteroLibrarySyncTasksByWorkflowID, workflowID);
    if (m_context.workflowStore().state().selectedWorkflowID == workflowID) {
        m_context.pipelineStore().updateInPlace([](PipelineStoreState& fields) {
            return replaceIfChanged(fields.isSyncingZoteroLibrary, false);
        });
    }
    // Must follow the drop above: with the old entry still in place, the new request would only
    // set the mark again. Erasing the mark first makes it good for one rerun, which is not
    // user-initiated and so shows no closing message.
    if (m_work.pendingZoteroLibrarySyncRerunWorkflowIDs.erase(workflowID) > 0) {
        scheduleZoteroLibrarySync(workflowID, false);
    }
}

QCoro::Task<> ZoteroLibrarySync::runSyncTask(std::string workflowID, bool userInitiated,
                                             std::uint64_t generation, std::stop_token stop) {
    // Started in the background: the requester's step ends first.
    // Named: GCC 12 destroys a temporary of a co_await expression twice.
    const NextTurn firstTurn{m_alive};
    co_await firstTurn;
    // A task cancelled before its first turn does no work at all. Failures of the run are caught
    // inside the call, so the finishing step is reached after them too.
    if (!stop.stop_requested()) {
        co_await performZoteroLibrarySync(workflowID, userInitiated, stop);
    }
    // A task cancelled by a new choice of library was finished by that
    // choice; a newer task may be registered by now.
    if (m_tasks.isRegistered(workflowID, generation)) {
        finishZoteroLibrarySync(workflowID);
    }
}

// Gives nothing when automatic sync is off or no library is stored, and otherwise the papers to
// work on, possibly none. It fills the shared run as it goes and throws what fails.
QCoro::Task<std::optional<std::vector<ZoteroLibrarySyncWorkItem>>>
ZoteroLibrarySync::prepareRun(std::shared_ptr<Run> run) {
    const auto database = m_context.services().database.shared();
    // Read from the database, not from the editor's state, because the workflow being synced need
    // not be the selected one.
    auto load = [database, workflowID = run->workflowID](std::stop_token) {
        return database->workflows().loadConfiguration(workflowID);
    };
    const auto settings = (co_await m_context.run(std::move(load))).zoteroSettings;
    // The dereferences of type and id below and in startPass() rely on this test.
    if (!settings.syncEnabled || !settings.syncLibraryType || !settings.syncLibraryID) {
        co_return std::nullopt;
    }
    run->settings = settings;
    // The key comes first because resolving the target may need it for a fresh listing.
    run->apiKey = co_await m_choice.resolvedZoteroAPIKey(true);
    run->target = co_await m_choice.resolvedZoteroLibrarySyncTarget(settings, run->apiKey);
    auto list = [database, workflowID = run->workflowID, settings](std::stop_token) {
        return database->zotero().zoteroLibrarySyncWorkItems(workflowID, *settings.syncLibraryType,
                                                             *settings.syncLibraryID,
                                                             settings.syncCollectionKey, workItemLimit);
    };
    co_return co_await m_context.run(std::move(list));
}

std::shared_ptr<ZoteroLibrarySync::PaperPass>
ZoteroLibrarySync::startPass(const Run& run, ZoteroLibrarySyncWorkItem item) const {
    auto pass = std::make_shared<PaperPass>();
    pass->paper = std::move(item.paper);
    // An existing record brings its remote keys and note hash along, which is how a pass knows
    // what was done before.
    if (item.syncRecord) {
        pass->record = std::move(*item.syncRecord);
    } else {
        pass->record.workflowID = run.workflowID;
        pass->record.paperID = pass->paper.id;
        pass->record.libraryType = *run.settings.syncLibraryType;
        pass->record.libraryID = *run.settings.syncLibraryID;
        pass->record.collectionKey = run.settings.syncCollectionKey;
        // A new record has to start as failed: syncPaper() takes a success without an item key for
        // a lost item and would search for it instead of creating it.
        pass->record.status = ZoteroLibrarySyncStatus::failed;
        pass->record.updatedAt = m_context.now();
    }
    return pass;
}

QCoro::Task<> ZoteroLibrarySync::performZoteroLibrarySync(std::string workflowID, bool userInitiated,
                                                          std::stop_token stop) {
    auto run = std::make_shared<Run>();
    run->workflowID = workflowID;
    // A failure here, such as a missing key or a collection that is gone, ends the whole run
    // before any paper is touched.
    auto prepared = co_await StateContext::attempt(prepareRun(run));
    if (!prepared) {
        // A background run's failure is shown only where the user looks at
        // the synced papers.
        const bool watching = m_context.workflowStore().state().selectedWorkflowID == workflowID &&
                              m_navigation.state().selectedSection == SidebarSection::database;
        if (userInitiated || watching) {
            m_context.messages().setErrorBannerMessage(prepared.failure);
        }
        co_return;
    }
    // Automatic sync is off or has no library, so the run ends without a banner.
    if (!*prepared.value) {
        co_return;
    }

    // The papers go strictly one by one, and a stop request is looked at between them. A stopped
    // run returns without its closing message.
    for (auto& item : **prepared.value) {
        if (stop.stop_requested()) {
            co_return;
        }
        // Made outside the attempt so that the record outlives a throw and can be stored with what
        // the pass had reached.
        const auto pass = startPass(*run, std::move(item));
        const auto synced = co_await StateContext::attempt(syncPaper(run, pass));
        // One failed paper does not end the run; the loop goes on with the next.
        if (!synced) {
            co_await recordFailure(pass->record, synced.failure);
            ++run->failures;
        }
    }

    // The selection is checked again because it may have changed during the run, and the message
    // would then appear at another workflow.
    if (userInitiated && m_context.workflowStore().state().selectedWorkflowID == workflowID) {
        m_context.messages().setStatusBannerMessage(endOfRunMessage(
            run->updates, run->failures, run->notes, run->notices, run->target.fullPathLabel()));
        m_context.messages().setErrorBannerMessage(std::nullopt);
    }
}

QCoro::Task<> ZoteroLibrarySync::recordFailure(ZoteroLibrarySyncRecord record, std::string failure) {
    // Only status, time and error change; remote keys stay in the record, so a later pass reuses
    // the item and does not create it twice.
    record.status = ZoteroLibrarySyncStatus::failed;
    record.updatedAt = m_context.now();
    record.lastError = std::move(failure);
    // Unwritten: the stored record keeps its last successful write.
    static_cast<void>(co_await StateContext::attempt(writeRecord(std::move(record))));
}

QCoro::Task<> ZoteroLibrarySync::writeRecord(ZoteroLibrarySyncRecord record) {
    auto write = [database = m_context.services().database.shared(), record](std::stop_token) {
        database->zotero().upsertZoteroLibrarySyncRecord(record);
    };
    co_await m_context.run(std::move(write));
}

QCoro::Task<> ZoteroLibrarySync::syncPaper(std::shared_ptr<Run> run, std::shared_ptr<PaperPass> pass) {
    auto& record = pass->record;
    // The item: reuse the stored key; find the item a success record lost
    // the key of (never create a second one); create it otherwise.
    if (!trimmedOrNil(record.remoteItemKey)) {
        if (record.status == ZoteroLibrarySyncStatus::success) {
            // False means the search has already stored its reason in the record. The paper is
            // skipped and counts neither as an update nor as a failure.
            if (!co_await findLostItem(run, pass)) {
                co_return;
            }
        } else {
            co_await createItem(run, pass);
        }
    }
    // Read again because either branch above may have set it. A blank key leaves nothing to attach
    // a file or note to, so the pass ends there.
    const auto itemKey = trimmedOrNil(record.remoteItemKey);
    if (!itemKey) {
        co_return;
    }
    // Both steps change the record in memory only, and the write at the end stores them together.
    // If the note throws, the caller's failure write still keeps the new attachment key.
    co_await syncAttachment(run, pass, *itemKey);
    co_await syncReportNote(run, pass, *itemKey);

    record.status = ZoteroLibrarySyncStatus::success;
    record.updatedAt = m_context.now();
    // A success can carry text here: a refused or doubtful attachment leaves its notice while the
    // paper counts as synced. Without notices an older error is cleared.
    record.lastError = pass->notices.empty() ? std::nullopt : std::optional(joinedNotices(pass->notices));
    co_await writeRecord(record);
}

QCoro::Task<bool> ZoteroLibrarySync::findLostItem(std::shared_ptr<Run> run, std::shared_ptr<PaperPass> pass) {
    auto find = [client = *m_context.services().zoteroWebClient, paper = pass->paper, target = run->target,
                 apiKey = run->apiKey](std::stop_token stop) {
        return ZoteroWebItems(client).findExistingJournalArticleKey(paper, target, apiKey, std::move(stop));
    };
    // Attempted, not simply run: a failed search must not mark the record as failed, because the
    // next pass would then create a second item. The status stays success, and the search is
    // repeated.
    const auto found = co_await m_context.attempt(std::move(find));
    auto& record = pass->record;
    record.updatedAt = m_context.now();
    // Two tests in one: the search itself worked, and it found an article.
    if (found && *found.value) {
        record.remoteItemKey = *found.value;
        record.lastError.reset();
        co_await writeRecord(record);
        co_return true;
    }
    // Holds the search's own error if it threw, otherwise the fixed text for an item that could
    // not be singled out.
    record.lastError =
        found.failureText().value_or("无法唯一定位已同步的 Zotero 条目，已跳过自动补写，避免生成重复条目。");
    co_await writeRecord(record);
    co_return false;
}

QCoro::Task<> ZoteroLibrarySync::createItem(std::shared_ptr<Run> run, std::shared_ptr<PaperPass> pass) {
    auto create = [client = *m_context.services().zoteroWebClient, paper = pass->paper, target = run->target,
                   apiKey = run->apiKey](std::stop_token stop) {
        return ZoteroWebItems(client).createJournalArticle(paper, target, apiKey, std::move(stop));
    };
    // A throw leaves the status as it was, not success, so a later pass tries to create the item
    // again.
    auto key = co_await m_context.run(std::move(create));
    const auto createdAt = m_context.now();
    auto& record = pass->record;
    record.remoteItemKey = std::move(key);
    record.status = ZoteroLibrarySyncStatus::success;
    record.syncedAt = createdAt;
    record.updatedAt = createdAt;
    record.lastError.reset();
    // Stored at once, ahead of the file and the note: if the program ends during those, the item
    // key is already saved and the next run does not create a duplicate.
    co_await writeRecord(record);
    ++run->updates;
}

QCoro::Task<> ZoteroLibrarySync::syncAttachment(std::shared_ptr<Run> run, std::shared_ptr<PaperPass> pass,
                                                std::string itemKey) {
    // Once per library; a library that refuses files counts as done, with a
    // notice.
    if (!shouldUploadZoteroAttachment(pass->paper, pass->record)) {
        co_return;
    }
    const auto client = *m_context.services().zoteroWebClient;
    const PDFCacheFolder pdfCache(m_context.services().paths.paperPDFCacheDirectory);
    // The callables hold copies of the client and the cache folder, and the disk lookup runs as a
    // job of its own.
    auto locate = [client, pdfCache, paper = pass->paper](std::stop_token) {
        return ZoteroWebAttachments(client, pdfCache).cachedPDFFilePath(paper);
    };
    const auto file = co_await m_context.run(std::move(locate));
    // A recorded path without a file behind it changes nothing in the record, so the upload is
    // still due once the file is there.
    if (!file) {
        co_return;
    }
    auto& record = pass->record;
    // Checked before the upload so that no file is sent to a library that would refuse it; the
    // paper goes on to its note.
    if (!run->target.canEditFiles) {
        record.attachmentSyncedAt = m_context.now();
        pass->notices.emplace_back("当前 Zotero 文库不允许上传附件文件。");
        ++run->notices;
        co_return;
    }
    auto upload = [client, pdfCache, now = m_context.environment().now, file = *file, paper = pass->paper,
                   parent = std::move(itemKey), target = run->target,
                   apiKey = run->apiKey](std::stop_token stop) {
        return ZoteroWebAttachments(client, pdfCache, now)
            .uploadPDF(file, paper, parent, target, apiKey, std::move(stop));
    };
    const auto uploaded = co_await m_context.run(std::move(upload));
    // A blank key means the upload named no attachment: the stored key is kept and nothing is
    // counted.
    if (!trimmed(uploaded.attachmentKey).empty()) {
        record.remoteAttachmentKey = uploaded.attachmentKey;
        ++run->updates;
    }
    record.attachmentSyncedAt = m_context.now();
    // A warning is no failure: it joins the notices, and the paper can still end as a success.
    if (auto notice = trimmedOrNil(uploaded.warning)) {
        pass->notices.push_back(std::move(*notice));
        ++run->notices;
    }
}

QCoro::Task<> ZoteroLibrarySync::syncReportNote(std::shared_ptr<Run> run, std::shared_ptr<PaperPass> pass,
                                                std::string itemKey) {
    // Written again only when its text changed.
    auto readDetail = [database = m_context.services().database.shared(), builder = m_reportBuilder,
                       workflowID = run->workflowID, paperID = pass->paper.id](std::stop_token) {
        const auto scope = [&builder](const DailyReport& report, std::int64_t paper) {
            return builder->makePaperScopedReport(report, paper);
        };
        return database->paperBrowser().paperDetailSnapshot(workflowID, paperID, scope);
    };
    const auto detail = co_await m_context.run(std::move(readDetail));
    const auto noteHTML = detail ? ZoteroReportNoteBuilder::noteHTML(detail->reports) : std::nullopt;
    // Without a stored detail or any text for a note, an earlier note and its hash stay untouched.
    if (!noteHTML) {
        co_return;
    }
    auto& record = pass->record;
    const auto hash = zoteroReportNoteHash(*noteHTML);
    // A first pass finds no equal hash and writes the note; a second pass over the same text finds
    // it equal and returns before any web request.
    if (record.reportNoteHash == hash) {
        co_return;
    }
    const auto client = *m_context.services().zoteroWebClient;
    auto noteKey = trimmedOrNil(record.remoteNoteKey);
    if (noteKey) {
        // The library refuses a write against a stale version (412): read
        // the note's version again and write once more.
        auto update = [client, html = *noteHTML, key = *noteKey, target = run->target,
                       apiKey = run->apiKey](std::stop_token stop) {
            const ZoteroWebNotes notes(client);
            // Say the note is read at version 40 and someone saves 41 before the write: the write
            // is refused with 412, 41 is read, and the second write goes against that. A second
            // refusal is not caught and fails the paper.
            try {
                const auto item = notes.fetchItem(key, target, apiKey, stop);
                notes.updateChildNote(html, key, item.version, target, apiKey, stop);
            } catch (const ZoteroHTTPFailure& failure) {
                // Other status codes are no version conflict, and repeating the write would not
                // help, so they go up unchanged.
                if (failure.statusCode() != 412) {
                    throw;
                }
                const auto item = notes.fetchItem(key, target, apiKey, stop);
                notes.updateChildNote(html, key, item.version, target, apiKey, stop);
            }
        };
        co_await m_context.run(std::move(update));
    } else {
        auto create = [client, html = *noteHTML, parent = std::move(itemKey), target = run->target,
                       apiKey = run->apiKey](std::stop_token stop) {
            return ZoteroWebNotes(client).createChildNote(html, parent, target, apiKey, std::move(stop));
        };
        noteKey = co_await m_context.run(std::move(create));
    }
    // Set only after the remote write went through. Had it thrown, the old hash would remain and
    // the next pass would write the note again.
    record.remoteNoteKey = noteKey;
    record.reportNoteHash = hash;
    record.reportNoteSyncedAt = m_context.now();
    ++run->updates;
    ++run->notes;
}

bool ZoteroLibrarySync::shouldUploadZoteroAttachment(const PaperRecord& paper,
                                                     const ZoteroLibrarySyncRecord& record) {
    // Without a cached PDF there is nothing to send, whatever the record says.
    if (!trimmedOrNil(paper.cachedPDFPath)) {
        return false;
    }
    if (!trimmedOrNil(record.remoteAttachmentKey)) {
        return true;
    }
    return !record.attachmentSyncedAt.has_value();
}

std::string ZoteroLibrarySync::zoteroReportNoteHash(const std::string& noteHTML) {
    // The result is stored and compared between runs, so hashing differently, or hashing other
    // text than the note itself, would make each stored note look changed and be written once
    // more.
    return sha256Hex(noteHTML);
}

} // namespace vellicor
