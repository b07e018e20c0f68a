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
#include "State/AppModel.h"
#include "State/NextTurn.h"
#include "State/StateContext.h"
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

#include <exception>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace vellicor {

ZoteroLibrarySync::ZoteroLibrarySync(AppModel& model)
    : m_model(model)
    , m_reportBuilder(
          std::make_shared<const ReportBuilder>(ReportHTMLPage(), model.context().environment().calendar)) {}

ZoteroLibrarySync::~ZoteroLibrarySync() = default;

namespace {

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
    std::string apiKey;
    ZoteroLibraryTarget target;
    int updates = 0;
    int failures = 0;
    int notes = 0;
    int notices = 0;
};

// One paper's pass: the record as far as the pass has brought it.
struct ZoteroLibrarySync::PaperPass {
    PaperRecord paper;
    ZoteroLibrarySyncRecord record;
    std::vector<std::string> notices;
};

void ZoteroLibrarySync::scheduleZoteroLibrarySync(const std::string& workflowID, bool userInitiated) {
    if (!*m_alive || isBlank(workflowID)) {
        return;
    }
    auto& work = m_model.backgroundWork();
    const bool selected = m_model.workflowStore().state().selectedWorkflowID == workflowID;
    if (work.zoteroLibrarySyncTasksByWorkflowID.contains(workflowID)) {
        work.pendingZoteroLibrarySyncRerunWorkflowIDs.insert(workflowID);
        if (userInitiated && selected) {
            m_model.setStatusBannerMessage(std::string(
                "当前工作流的 Zotero 自动同步已经在进行中，新的同步请求会在本轮结束后继续执行。"));
            m_model.setErrorBannerMessage(std::nullopt);
        }
        return;
    }
    if (selected) {
        m_model.pipelineStore().updateInPlace(
            [](PipelineStoreState& fields) { return replaceIfChanged(fields.isSyncingZoteroLibrary, true); });
    }
    m_tasks.start(work.zoteroLibrarySyncTasksByWorkflowID, workflowID,
                  [&](std::uint64_t generation, std::stop_token stop) {
                      return runSyncTask(workflowID, userInitiated, generation, std::move(stop));
                  });
}

void ZoteroLibrarySync::finishZoteroLibrarySync(const std::string& workflowID) {
    auto& work = m_model.backgroundWork();
    // Dropping the entry may drop the handle of the task that calls this;
    // the task runs on to its end and nothing below touches its frame.
    m_tasks.drop(work.zoteroLibrarySyncTasksByWorkflowID, workflowID);
    if (m_model.workflowStore().state().selectedWorkflowID == workflowID) {
        m_model.pipelineStore().updateInPlace([](PipelineStoreState& fields) {
            return replaceIfChanged(fields.isSyncingZoteroLibrary, false);
        });
    }
    if (work.pendingZoteroLibrarySyncRerunWorkflowIDs.erase(workflowID) > 0) {
        scheduleZoteroLibrarySync(workflowID, false);
    }
}

QCoro::Task<> ZoteroLibrarySync::runSyncTask(std::string workflowID, bool userInitiated,
                                             std::uint64_t generation, std::stop_token stop) {
    // Started in the background: the requester's step ends first.
    // Named: GCC 12 destroys a temporary of a co_await expression twice.
    const NextTurn firstTurn{m_alive};
    co_await firstTurn;
    if (!stop.stop_requested()) {
        co_await performZoteroLibrarySync(workflowID, userInitiated, stop);
    }
    // A task cancelled by a new choice of library was finished by that
    // choice; a newer task may be registered by now.
    if (m_tasks.isRegistered(workflowID, generation)) {
        finishZoteroLibrarySync(workflowID);
    }
}

QCoro::Task<> ZoteroLibrarySync::performZoteroLibrarySync(std::string workflowID, bool userInitiated,
                                                          std::stop_token stop) {
    auto run = std::make_shared<Run>();
    run->workflowID = workflowID;
    ZoteroWorkflowSettings settings;
    std::vector<ZoteroLibrarySyncWorkItem> items;
    const auto database = m_model.services().database.shared();
    try {
        auto load = [database, workflowID](std::stop_token) {
            return database->workflows().loadConfiguration(workflowID);
        };
        settings = (co_await m_model.context().run(std::move(load))).zoteroSettings;
        if (!settings.syncEnabled || !settings.syncLibraryType || !settings.syncLibraryID) {
            co_return;
        }
        run->apiKey = co_await m_model.zoteroLibraryChoice().resolvedZoteroAPIKey(true);
        run->target =
            co_await m_model.zoteroLibraryChoice().resolvedZoteroLibrarySyncTarget(settings, run->apiKey);
        auto list = [database, workflowID, settings](std::stop_token) {
            return database->zotero().zoteroLibrarySyncWorkItems(workflowID, *settings.syncLibraryType,
                                                                 *settings.syncLibraryID,
                                                                 settings.syncCollectionKey, workItemLimit);
        };
        items = co_await m_model.context().run(std::move(list));
    } catch (const std::exception& failure) {
        // A background run's failure is shown only where the user looks at
        // the synced papers.
        const bool watching = m_model.workflowStore().state().selectedWorkflowID == workflowID &&
                              m_model.navigation().state().selectedSection == SidebarSection::database;
        if (userInitiated || watching) {
            m_model.setErrorBannerMessage(std::string(failure.what()));
        }
        co_return;
    }

    for (auto& item : items) {
        if (stop.stop_requested()) {
            co_return;
        }
        auto pass = std::make_shared<PaperPass>();
        pass->paper = std::move(item.paper);
        if (item.syncRecord) {
            pass->record = std::move(*item.syncRecord);
        } else {
            pass->record.workflowID = workflowID;
            pass->record.paperID = pass->paper.id;
            pass->record.libraryType = *settings.syncLibraryType;
            pass->record.libraryID = *settings.syncLibraryID;
            pass->record.collectionKey = settings.syncCollectionKey;
            pass->record.status = ZoteroLibrarySyncStatus::failed;
            pass->record.updatedAt = m_model.context().now();
        }
        std::optional<std::string> failureText;
        try {
            co_await syncPaper(run, pass);
        } catch (const std::exception& failure) {
            failureText = failure.what();
        }
        if (failureText) {
            auto failed = pass->record;
            failed.status = ZoteroLibrarySyncStatus::failed;
            failed.updatedAt = m_model.context().now();
            failed.lastError = *failureText;
            try {
                co_await writeRecord(std::move(failed));
            } catch (const std::exception&) {
                // The stored record keeps its last successful write.
            }
            ++run->failures;
        }
    }

    if (userInitiated && m_model.workflowStore().state().selectedWorkflowID == workflowID) {
        m_model.setStatusBannerMessage(endOfRunMessage(run->updates, run->failures, run->notes, run->notices,
                                                       run->target.fullPathLabel()));
        m_model.setErrorBannerMessage(std::nullopt);
    }
}

QCoro::Task<> ZoteroLibrarySync::writeRecord(ZoteroLibrarySyncRecord record) {
    auto write = [database = m_model.services().database.shared(), record](std::stop_token) {
        database->zotero().upsertZoteroLibrarySyncRecord(record);
    };
    co_await m_model.context().run(std::move(write));
}

QCoro::Task<> ZoteroLibrarySync::syncPaper(std::shared_ptr<Run> run, std::shared_ptr<PaperPass> pass) {
    const auto client = *m_model.services().zoteroWebClient;
    const PDFCacheFolder pdfCache(m_model.services().paths.paperPDFCacheDirectory);
    const auto now = m_model.context().environment().now;
    auto& record = pass->record;

    // The item: reuse the stored key; find the item a success record lost
    // the key of (never create a second one); create it otherwise.
    if (!trimmedOrNil(record.remoteItemKey)) {
        if (record.status == ZoteroLibrarySyncStatus::success) {
            auto find = [client, paper = pass->paper, target = run->target,
                         apiKey = run->apiKey](std::stop_token stop) {
                return ZoteroWebItems(client).findExistingJournalArticleKey(paper, target, apiKey,
                                                                            std::move(stop));
            };
            std::optional<std::string> found;
            std::optional<std::string> lookupFailure;
            try {
                found = co_await m_model.context().run(std::move(find));
            } catch (const std::exception& failure) {
                lookupFailure = failure.what();
            }
            record.updatedAt = m_model.context().now();
            if (found) {
                record.remoteItemKey = found;
                record.lastError.reset();
                co_await writeRecord(record);
            } else {
                record.lastError = lookupFailure.value_or(
                    "无法唯一定位已同步的 Zotero 条目，已跳过自动补写，避免生成重复条目。");
                co_await writeRecord(record);
                co_return;
            }
        } else {
            auto create = [client, paper = pass->paper, target = run->target,
                           apiKey = run->apiKey](std::stop_token stop) {
                return ZoteroWebItems(client).createJournalArticle(paper, target, apiKey, std::move(stop));
            };
            auto key = co_await m_model.context().run(std::move(create));
            const auto createdAt = m_model.context().now();
            record.remoteItemKey = std::move(key);
            record.status = ZoteroLibrarySyncStatus::success;
            record.syncedAt = createdAt;
            record.updatedAt = createdAt;
            record.lastError.reset();
            co_await writeRecord(record);
            ++run->updates;
        }
    }
    const auto itemKey = trimmedOrNil(record.remoteItemKey);
    if (!itemKey) {
        co_return;
    }

    // The attachment: once per library; a library that refuses files
    // counts as done, with a notice.
    if (shouldUploadZoteroAttachment(pass->paper, record)) {
        auto locate = [client, pdfCache, paper = pass->paper](std::stop_token) {
            return ZoteroWebAttachments(client, pdfCache).cachedPDFFilePath(paper);
        };
        const auto file = co_await m_model.context().run(std::move(locate));
        if (file) {
            if (run->target.canEditFiles) {
                auto upload = [client, pdfCache, now, file = *file, paper = pass->paper, parent = *itemKey,
                               target = run->target, apiKey = run->apiKey](std::stop_token stop) {
                    return ZoteroWebAttachments(client, pdfCache, now)
                        .uploadPDF(file, paper, parent, target, apiKey, std::move(stop));
                };
                const auto uploaded = co_await m_model.context().run(std::move(upload));
                if (!trimmed(uploaded.attachmentKey).empty()) {
                    record.remoteAttachmentKey = uploaded.attachmentKey;
                    ++run->updates;
                }
                record.attachmentSyncedAt = m_model.context().now();
                if (auto notice = trimmedOrNil(uploaded.warning)) {
                    pass->notices.push_back(std::move(*notice));
                    ++run->notices;
                }
            } else {
                record.attachmentSyncedAt = m_model.context().now();
                pass->notices.emplace_back("当前 Zotero 文库不允许上传附件文件。");
                ++run->notices;
            }
        }
    }

    // The report note, written again only when its text changed.
    auto readDetail = [database = m_model.services().database.shared(), builder = m_reportBuilder,
                       workflowID = run->workflowID, paperID = pass->paper.id](std::stop_token) {
        const auto scope = [&builder](const DailyReport& report, std::int64_t paper) {
            return builder->makePaperScopedReport(report, paper);
        };
        return database->paperBrowser().paperDetailSnapshot(workflowID, paperID, scope);
    };
    const auto detail = co_await m_model.context().run(std::move(readDetail));
    const auto noteHTML = detail ? ZoteroReportNoteBuilder::noteHTML(detail->reports) : std::nullopt;
    if (noteHTML) {
        const auto hash = zoteroReportNoteHash(*noteHTML);
        if (record.reportNoteHash != hash) {
            auto noteKey = trimmedOrNil(record.remoteNoteKey);
            if (noteKey) {
                // The library refuses a write against a stale version (412):
                // read the note's version again and write once more.
                auto update = [client, html = *noteHTML, key = *noteKey, target = run->target,
                               apiKey = run->apiKey](std::stop_token stop) {
                    const ZoteroWebNotes notes(client);
                    try {
                        const auto item = notes.fetchItem(key, target, apiKey, stop);
                        notes.updateChildNote(html, key, item.version, target, apiKey, stop);
                    } catch (const ZoteroHTTPFailure& failure) {
                        if (failure.statusCode() != 412) {
                            throw;
                        }
                        const auto item = notes.fetchItem(key, target, apiKey, stop);
                        notes.updateChildNote(html, key, item.version, target, apiKey, stop);
                    }
                };
                co_await m_model.context().run(std::move(update));
            } else {
                auto create = [client, html = *noteHTML, parent = *itemKey, target = run->target,
                               apiKey = run->apiKey](std::stop_token stop) {
                    return ZoteroWebNotes(client).createChildNote(html, parent, target, apiKey,
                                                                  std::move(stop));
                };
                noteKey = co_await m_model.context().run(std::move(create));
            }
            record.remoteNoteKey = noteKey;
            record.reportNoteHash = hash;
            record.reportNoteSyncedAt = m_model.context().now();
            ++run->updates;
            ++run->notes;
        }
    }

    record.status = ZoteroLibrarySyncStatus::success;
    record.updatedAt = m_model.context().now();
    record.lastError = pass->notices.empty() ? std::nullopt : std::optional(joinedNotices(pass->notices));
    co_await writeRecord(record);
}

bool ZoteroLibrarySync::shouldUploadZoteroAttachment(const PaperRecord& paper,
                                                     const ZoteroLibrarySyncRecord& record) {
    if (!trimmedOrNil(paper.cachedPDFPath)) {
        return false;
    }
    if (!trimmedOrNil(record.remoteAttachmentKey)) {
        return true;
    }
    return !record.attachmentSyncedAt.has_value();
}

std::string ZoteroLibrarySync::zoteroReportNoteHash(const std::string& noteHTML) {
    return sha256Hex(noteHTML);
}

} // namespace vellicor
