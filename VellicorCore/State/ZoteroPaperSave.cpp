#include "State/ZoteroPaperSave.h"

#include "Domain/DailyReport.h"
#include "Domain/PaperDetailSnapshot.h"
#include "Domain/PaperRecord.h"
#include "Domain/ZoteroSaveRecord.h"
#include "Pipeline/CoreServices.h"
#include "Reports/ReportBuilder.h"
#include "Reports/ReportHTMLPage.h"
#include "State/AppModel.h"
#include "State/StateContext.h"
#include "Storage/AppDatabase.h"
#include "Storage/PaperBrowserQueries.h"
#include "Storage/ZoteroRepository.h"
#include "Zotero/ZoteroConnectorClient.h"
#include "Zotero/ZoteroSaveResult.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace vellicor {

ZoteroPaperSave::ZoteroPaperSave(AppModel& model)
    : m_model(model)
    , m_reportBuilder(
          std::make_shared<const ReportBuilder>(ReportHTMLPage(), model.context().environment().calendar)) {}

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
    const auto selected = m_model.workflowStore().state().selectedWorkflowID;
    if (!selected) {
        co_return;
    }
    const auto& browser = m_model.pipelineStore().state();
    if (browser.zoteroSavingPaperIDs.contains(paperID)) {
        co_return;
    }
    if (const auto saved = browser.zoteroSaveRecordsByPaperID.find(paperID);
        saved != browser.zoteroSaveRecordsByPaperID.end() &&
        saved->second.status == ZoteroSaveStatus::success) {
        m_model.setStatusBannerMessage(std::string("这篇文献已经收藏到 Zotero。"));
        co_return;
    }
    const auto listed = std::ranges::find(browser.paperBrowserPapers, paperID, &PaperRecord::id);
    if (listed == browser.paperBrowserPapers.end()) {
        m_model.setErrorBannerMessage(std::string("找不到要收藏的文献。"));
        co_return;
    }
    m_model.pipelineStore().updateInPlace(
        [paperID](PipelineStoreState& fields) { return fields.zoteroSavingPaperIDs.insert(paperID).second; });
    // The save catches its own failures; only the release of the state
    // passes through, and then nothing of the state may be touched.
    co_await save(*selected, paperID);
    m_model.pipelineStore().updateInPlace(
        [paperID](PipelineStoreState& fields) { return fields.zoteroSavingPaperIDs.erase(paperID) > 0; });
}

QCoro::Task<> ZoteroPaperSave::save(std::string workflowID, std::int64_t paperID) {
    // The paper as listed when the save started.
    const auto& papers = m_model.pipelineStore().state().paperBrowserPapers;
    const auto paper = *std::ranges::find(papers, paperID, &PaperRecord::id);
    const auto database = m_model.services().database.shared();
    const auto publish = [this, paperID](const ZoteroSaveRecord& record) {
        m_model.pipelineStore().updateInPlace([&record, paperID](PipelineStoreState& fields) {
            const auto [saved, added] = fields.zoteroSaveRecordsByPaperID.try_emplace(paperID, record);
            bool changed = added || replaceIfChanged(saved->second, record);
            if (fields.selectedPaperID == paperID) {
                changed |= replaceIfChanged(fields.selectedPaperZoteroSaveRecord, record);
            }
            return changed;
        });
    };
    std::string failureText;
    try {
        auto readDetail = [database, builder = m_reportBuilder, workflowID, paperID](std::stop_token) {
            const auto scope = [&builder](const DailyReport& report, std::int64_t paper) {
                return builder->makePaperScopedReport(report, paper);
            };
            return database->paperBrowser().paperDetailSnapshot(workflowID, paperID, scope);
        };
        const auto detail = co_await m_model.context().run(std::move(readDetail));
        std::vector<DailyReport> reports = detail ? detail->reports : std::vector<DailyReport>{};
        auto send = [connector = m_model.services().zoteroClient.shared(), paper,
                     reports = std::move(reports)](std::stop_token stop) {
            return connector->savePaper(paper, std::nullopt, reports, std::move(stop));
        };
        const auto result = co_await m_model.context().run(std::move(send));
        const auto now = m_model.context().now();
        ZoteroSaveRecord record;
        record.workflowID = workflowID;
        record.paperID = paperID;
        record.targetTreeViewID = result.target.treeViewID;
        record.status = ZoteroSaveStatus::success;
        record.savedAt = now;
        record.updatedAt = now;
        record.lastSessionID = result.sessionID;
        auto store = [database, record](std::stop_token) {
            database->zotero().upsertZoteroSaveRecord(record);
        };
        co_await m_model.context().run(std::move(store));
        publish(record);
        m_model.setStatusBannerMessage(savedMessage(paper.citation.title, result));
        m_model.setErrorBannerMessage(std::nullopt);
        co_return;
    } catch (const std::exception& error) {
        failureText = error.what();
    }

    ZoteroSaveRecord record;
    record.workflowID = workflowID;
    record.paperID = paperID;
    record.status = ZoteroSaveStatus::failed;
    record.updatedAt = m_model.context().now();
    record.lastError = failureText;
    try {
        auto store = [database, record](std::stop_token) {
            database->zotero().upsertZoteroSaveRecord(record);
        };
        co_await m_model.context().run(std::move(store));
    } catch (const std::exception& storeFailure) {
        m_model.setErrorBannerMessage(std::string(storeFailure.what()));
        co_return;
    }
    publish(record);
    m_model.setErrorBannerMessage(failureText);
}

} // namespace vellicor
