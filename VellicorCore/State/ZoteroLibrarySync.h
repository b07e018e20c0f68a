#pragma once

#include "State/WorkflowTasks.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace vellicor {

class NavigationConcern;
class ReportBuilder;
class StateContext;
class ZoteroLibraryChoice;
struct BackgroundWork;
struct PaperRecord;
struct ZoteroLibrarySyncRecord;
struct ZoteroLibrarySyncWorkItem;

// Mirrors a workflow's papers into the Zotero Web library its settings name:
// one journal-article item per paper, its cached PDF as an attachment and
// one child note with the reports that contain it; each paper's progress is
// kept in its ZoteroLibrarySyncRecord, so a later run only does what is
// left. One task per workflow, registered in BackgroundWork; a request
// while it runs marks exactly one more run. Owned by AppModel; main thread
// only.
class ZoteroLibrarySync {
public:
    // Papers taken by one run; the rest wait for a later run.
    static constexpr int workItemLimit = 10000;

    // `navigation` tells whether the user looks at the synced papers;
    // `choice` gives the key and the target a run writes to.
    ZoteroLibrarySync(StateContext& context, const NavigationConcern& navigation, BackgroundWork& work,
                      ZoteroLibraryChoice& choice);
    ~ZoteroLibrarySync();
    ZoteroLibrarySync(const ZoteroLibrarySync&) = delete;
    ZoteroLibrarySync& operator=(const ZoteroLibrarySync&) = delete;

    // Starts the workflow's sync task on the next turn, or marks a rerun
    // while one is registered (telling a user of the selected workflow).
    void scheduleZoteroLibrarySync(const std::string& workflowID, bool userInitiated);
    // One run over the workflow's work list. Every failure ends in a record,
    // a banner or silence; never throws but StateReleased. `stop` is checked
    // before each paper; the request under way is not interrupted by it.
    QCoro::Task<> performZoteroLibrarySync(std::string workflowID, bool userInitiated, std::stop_token stop);
    // Forgets the workflow's task, lowers the busy flag of the selected
    // workflow and starts the marked rerun.
    void finishZoteroLibrarySync(const std::string& workflowID);

    // Whether the paper's cached PDF still has to be uploaded to the library.
    static bool shouldUploadZoteroAttachment(const PaperRecord& paper, const ZoteroLibrarySyncRecord& record);
    // Lower-case hexadecimal SHA-256 of the note's UTF-8 bytes.
    static std::string zoteroReportNoteHash(const std::string& noteHTML);

    // The state is going away: tasks waiting for their first turn end
    // without touching it.
    void release() { *m_alive = false; }

private:
    struct Run;
    struct PaperPass;

    QCoro::Task<> runSyncTask(std::string workflowID, bool userInitiated, std::uint64_t generation,
                              std::stop_token stop);
    // The run's key, target and work list; none when the workflow's sync is
    // not configured. Throws what failed.
    QCoro::Task<std::optional<std::vector<ZoteroLibrarySyncWorkItem>>> prepareRun(std::shared_ptr<Run> run);
    std::shared_ptr<PaperPass> startPass(const Run& run, ZoteroLibrarySyncWorkItem item) const;
    // One paper's pass; returns normally when it completed or was skipped,
    // throws what failed it (the record holds what the pass gained).
    QCoro::Task<> syncPaper(std::shared_ptr<Run> run, std::shared_ptr<PaperPass> pass);
    // The steps of a pass. The item: the stored key, else found again for a
    // success record that lost it (false: skipped), else created.
    QCoro::Task<bool> findLostItem(std::shared_ptr<Run> run, std::shared_ptr<PaperPass> pass);
    QCoro::Task<> createItem(std::shared_ptr<Run> run, std::shared_ptr<PaperPass> pass);
    QCoro::Task<> syncAttachment(std::shared_ptr<Run> run, std::shared_ptr<PaperPass> pass,
                                 std::string itemKey);
    QCoro::Task<> syncReportNote(std::shared_ptr<Run> run, std::shared_ptr<PaperPass> pass,
                                 std::string itemKey);
    // Keeps the failure of a pass in its record; a failed write leaves the
    // stored record at its last successful write.
    QCoro::Task<> recordFailure(ZoteroLibrarySyncRecord record, std::string failure);
    QCoro::Task<> writeRecord(ZoteroLibrarySyncRecord record);

    StateContext& m_context;
    const NavigationConcern& m_navigation;
    BackgroundWork& m_work;
    ZoteroLibraryChoice& m_choice;
    // Narrows each report to the paper's entry for the note.
    std::shared_ptr<const ReportBuilder> m_reportBuilder;
    // Which task of a workflow is registered: a cancelled task's own
    // finishing step must leave a newer task's registration alone.
    WorkflowTasks m_tasks;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vellicor
