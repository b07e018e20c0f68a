#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <qcoro/qcorotask.h>

namespace vellicor {

class ReportBuilder;
class StateContext;
struct PaperRecord;
struct ZoteroSaveRecord;
struct ZoteroSaveResult;

// Saves one paper of the selected workflow into the Zotero desktop
// application through its local connector (item, report note, cached PDF),
// records the outcome per workflow and paper, and reports it in the
// banners. Different papers may be saved at once; a second request for a
// paper being saved is ignored. Owned by AppModel; main thread only.
class ZoteroPaperSave {
public:
    explicit ZoteroPaperSave(StateContext& context);
    ~ZoteroPaperSave();
    ZoteroPaperSave(const ZoteroPaperSave&) = delete;
    ZoteroPaperSave& operator=(const ZoteroPaperSave&) = delete;

    // Never fails: the outcome goes to the paper's save record, the paper
    // browser's records and the banners. Nothing without a selected workflow.
    QCoro::Task<> savePaperToZotero(std::int64_t paperID);

    // The status banner of a successful save of the paper titled `title`.
    static std::string savedMessage(const std::string& title, const ZoteroSaveResult& result);

private:
    QCoro::Task<> save(std::string workflowID, std::int64_t paperID);
    // Sends the paper with its reports and stores the success record; throws
    // what failed.
    QCoro::Task<std::pair<ZoteroSaveRecord, ZoteroSaveResult>> sendToConnector(std::string workflowID,
                                                                               PaperRecord paper);
    // Stores the failure of the save; false (with the error banner) when
    // even that failed.
    QCoro::Task<bool> storeFailure(std::string workflowID, std::int64_t paperID, std::string failure);
    // Shows `record` as the paper's save record in the paper browser.
    void publish(std::int64_t paperID, const ZoteroSaveRecord& record);

    StateContext& m_context;
    // Narrows each report to the paper's entry for the note.
    std::shared_ptr<const ReportBuilder> m_reportBuilder;
};

} // namespace vellicor
