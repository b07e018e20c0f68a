#pragma once

#include "State/WorkflowTasks.h"

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

#include <qcoro/qcorotask.h>

namespace vellicor {

class AppModel;
class ReportBuilder;
struct PaperRecord;
struct ZoteroLibrarySyncRecord;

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

    explicit ZoteroLibrarySync(AppModel& model);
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
    // One paper's pass; returns normally when it completed or was skipped,
    // throws what failed it (the record holds what the pass gained).
    QCoro::Task<> syncPaper(std::shared_ptr<Run> run, std::shared_ptr<PaperPass> pass);
    QCoro::Task<> writeRecord(ZoteroLibrarySyncRecord record);

    AppModel& m_model;
    // Narrows each report to the paper's entry for the note.
    std::shared_ptr<const ReportBuilder> m_reportBuilder;
    // Which task of a workflow is registered: a cancelled task's own
    // finishing step must leave a newer task's registration alone.
    WorkflowTasks m_tasks;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vellicor
