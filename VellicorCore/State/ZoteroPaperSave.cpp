/*
 * Sends a listed paper, together with the reports that contain it, to Zotero through the connector
 * and keeps the outcome as a save record. savePaperToZotero turns down requests that need no work
 * and marks the paper as being saved; save then awaits sendToConnector, which reads the reports,
 * calls the connector and stores a success record. A failure there goes to storeFailure, which
 * stores a failed record instead. Either record reaches the paper browser through publish, and
 * only after it has been stored. The ids being saved and the published records, both in the
 * pipeline store, decide whether a later request is accepted.
 */
#include "State/ZoteroPaperSave.h"

#include "Domain/DailyReport.h"
#include "Domain/PaperDetailSnapshot.h"
#include "Domain/PaperRecord.h"
#include "Domain/ZoteroSaveRecord.h"
#include "Pipeline/CoreServices.h"
#include "Reports/ReportBuilder.h"
#include "Reports/ReportHTMLPage.h"
#include "State/MessagesConcern.h"
#include "State/PipelineStore.h"
#include "State/StateContext.h"
#include "State/WorkflowStore.h"
#include "Storage/AppDatabase.h"
#include "Storage/PaperBrowserQueries.h"
#include "Storage/ZoteroRepository.h"
#include "Zotero/ZoteroConnectorClient.h"
#include "Zotero/ZoteroSaveResult.h"

#include <algorithm>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace vellicor {

// The builder is shared and const, so the work in sendToConnector can hold its own reference to it
// while it runs.
ZoteroPaperSave::ZoteroPaperSave(StateContext& context)
    : m_context(context)
    , m_reportBuilder(
          std::make_shared<const ReportBuilder>(ReportHTMLPage(), context.environment().calendar)) {}

ZoteroPaperSave::~ZoteroPaperSave() = default;

std::string ZoteroPaperSave::savedMessage(const std::string& title, const ZoteroSaveResult& result) {
    auto message = "已收藏到 Zotero：" + title + " · " + result.target.displayName();
    switch (result.attachmentOutcome.kind) {
    case ZoteroAttachmentSaveOutcome::Kind::attached:
        message += " · 已附带 PDF";
        if (result.includedReportNote) {
            message += " 和分析 Note";
        }
        break;
    case ZoteroAttachmentSaveOutcome::Kind::unavailable:
        if (result.includedReportNote) {
            message += " · 已附带分析 Note";
        }
        break;
    // The note comes before the reason here, so a reason "R" with a note ends the message in " ·
    // 已附带分析 Note；PDF 未附加（R）", and without one in " · PDF 未附加（R）".
    case ZoteroAttachmentSaveOutcome::Kind::skipped:
        message += " · ";
        if (result.includedReportNote) {
            message += "已附带分析 Note；";
        }
        message += "PDF 未附加（" + result.attachmentOutcome.reason + "）";
        break;
    }
    return message;
}

QCoro::Task<> ZoteroPaperSave::savePaperToZotero(std::int64_t paperID) {
    const auto selected = m_context.workflowStore().state().selectedWorkflowID;
    if (!selected) {
        co_return;
    }
    auto& pipeline = m_context.pipelineStore();
    const auto& browser = pipeline.state();
    if (browser.zoteroSavingPaperIDs.contains(paperID)) {
        co_return;
    }
    // Only a success record ends the request; a paper whose last save failed passes and is tried
    // again.
    if (const auto saved = browser.zoteroSaveRecordsByPaperID.find(paperID);
        saved != browser.zoteroSaveRecordsByPaperID.end() &&
        saved->second.status == ZoteroSaveStatus::success) {
        m_context.messages().setStatusBannerMessage(std::string("这篇文献已经收藏到 Zotero。"));
        co_return;
    }
    const auto listed = std::ranges::find(browser.paperBrowserPapers, paperID, &PaperRecord::id);
    if (listed == browser.paperBrowserPapers.end()) {
        m_context.messages().setErrorBannerMessage(std::string("找不到要收藏的文献。"));
        co_return;
    }
    // Nothing is awaited between the check of this set and the insert, so a second request cannot
    // slip in between them.
    pipeline.updateInPlace(
        [paperID](PipelineStoreState& fields) { return fields.zoteroSavingPaperIDs.insert(paperID).second; });
    // The id has to leave the set however the save ends, or the check above would turn down every
    // later request for this paper. `saving` stays in the coroutine's frame across the await
    // below.
    const auto saving = m_context.holding([&pipeline, paperID] {
        pipeline.updateInPlace(
            [paperID](PipelineStoreState& fields) { return fields.zoteroSavingPaperIDs.erase(paperID) > 0; });
    });
    co_await save(*selected, paperID);
}

void ZoteroPaperSave::publish(std::int64_t paperID, const ZoteroSaveRecord& record) {
    m_context.pipelineStore().updateInPlace([&record, paperID](PipelineStoreState& fields) {
        // A new entry already equals `record`, so the comparison is needed only when the paper had
        // one. The result tells updateInPlace whether anything changed.
        const auto [saved, added] = fields.zoteroSaveRecordsByPaperID.try_emplace(paperID, record);
        bool changed = added || replaceIfChanged(saved->second, record);
        if (fields.selectedPaperID == paperID) {
            changed |= replaceIfChanged(fields.selectedPaperZoteroSaveRecord, record);
        }
        return changed;
    });
}

QCoro::Task<> ZoteroPaperSave::save(std::string workflowID, std::int64_t paperID) {
    // The paper as listed when the save started.
    const auto& papers = m_context.pipelineStore().state().paperBrowserPapers;
    // Copied, because the list may be replaced while the save is awaited. The search is
    // dereferenced unchecked: savePaperToZotero has just found the paper in this list.
    const auto paper = *std::ranges::find(papers, paperID, &PaperRecord::id);
    const auto sent = co_await StateContext::attempt(sendToConnector(workflowID, paper));
    if (sent) {
        const auto& [record, result] = *sent.value;
        publish(paperID, record);
        m_context.messages().setStatusBannerMessage(savedMessage(paper.citation.title, result));
        m_context.messages().setErrorBannerMessage(std::nullopt);
        co_return;
    }
    // False means that storing the failure failed too and that error is already in the banner, so
    // the connector's error must not replace it.
    if (co_await storeFailure(workflowID, paperID, sent.failure)) {
        m_context.messages().setErrorBannerMessage(sent.failure);
    }
}

// Success takes both the connector's save and the stored record; a throw from any step leaves
// through the caller's attempt. Only the connector call is given the stop token, the two database
// steps ignore it.
QCoro::Task<std::pair<ZoteroSaveRecord, ZoteroSaveResult>>
ZoteroPaperSave::sendToConnector(std::string workflowID, PaperRecord paper) {
    const auto database = m_context.services().database.shared();
    const auto paperID = paper.id;
    auto readDetail = [database, builder = m_reportBuilder, workflowID, paperID](std::stop_token) {
        const auto scope = [&builder](const DailyReport& report, std::int64_t paper) {
            return builder->makePaperScopedReport(report, paper);
        };
        return database->paperBrowser().paperDetailSnapshot(workflowID, paperID, scope);
    };
    const auto detail = co_await m_context.run(std::move(readDetail));
    // A paper without a detail snapshot is still sent, just with no reports.
    std::vector<DailyReport> reports = detail ? detail->reports : std::vector<DailyReport>{};
    auto send = [connector = m_context.services().zoteroClient.shared(), paper = std::move(paper),
                 reports = std::move(reports)](std::stop_token stop) {
        return connector->savePaper(paper, std::nullopt, reports, std::move(stop));
    };
    auto result = co_await m_context.run(std::move(send));
    const auto now = m_context.now();
    ZoteroSaveRecord record;
    record.workflowID = workflowID;
    record.paperID = paperID;
    record.targetTreeViewID = result.target.treeViewID;
    record.status = ZoteroSaveStatus::success;
    record.savedAt = now;
    record.updatedAt = now;
    record.lastSessionID = result.sessionID;
    // Captures a copy of the record, since the original is moved into the returned pair
    // afterwards.
    auto store = [database, record](std::stop_token) { database->zotero().upsertZoteroSaveRecord(record); };
    co_await m_context.run(std::move(store));
    co_return std::pair{std::move(record), std::move(result)};
}

QCoro::Task<bool> ZoteroPaperSave::storeFailure(std::string workflowID, std::int64_t paperID,
                                                std::string failure) {
    ZoteroSaveRecord record;
    record.workflowID = workflowID;
    record.paperID = paperID;
    record.status = ZoteroSaveStatus::failed;
    record.updatedAt = m_context.now();
    record.lastError = failure;
    auto store = [database = m_context.services().database.shared(), record](std::stop_token) {
        database->zotero().upsertZoteroSaveRecord(record);
    };
    const auto stored = co_await m_context.attempt(std::move(store));
    if (m_context.reportFailure(stored)) {
        co_return false;
    }
    // Reached only when the record is stored, so the browser shows no failure that the database
    // lacks.
    publish(paperID, record);
    co_return true;
}

} // namespace vellicor
