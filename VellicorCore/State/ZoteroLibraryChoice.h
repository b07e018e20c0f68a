#pragma once

#include "Domain/ZoteroLibraryTarget.h"
#include "Domain/ZoteroWorkflowSettings.h"

#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace vellicor {

class LoadedDataConcern;
class StateContext;
class ZoteroConcern;
class ZoteroLibrarySync;
struct BackgroundWork;

// Setting up the selected workflow's Zotero library sync: the Web API key to
// use, listing the libraries and collections it may write, storing the
// chosen one, switching the automatic sync, asking for a sync now, and
// turning stored settings back into the target a sync writes to. Outcomes go
// to the selected workflow's banners (else the global ones); the settings
// change in memory only after their row was written. Owned by AppModel;
// main thread only.
class ZoteroLibraryChoice {
public:
    ZoteroLibraryChoice(StateContext& context, ZoteroConcern& zotero, LoadedDataConcern& loadedData,
                        BackgroundWork& work, ZoteroLibrarySync& sync)
        : m_context(context)
        , m_zotero(zotero)
        , m_loadedData(loadedData)
        , m_work(work)
        , m_sync(sync) {}
    ZoteroLibraryChoice(const ZoteroLibraryChoice&) = delete;
    ZoteroLibraryChoice& operator=(const ZoteroLibraryChoice&) = delete;

    // The typed draft (trimmed) when `allowDraft` and it is not blank, else
    // the stored key (trimmed). Throws AppError.configuration
    // "请先输入或保存全局 Zotero API Key。" without either, or the keyring's failure.
    QCoro::Task<std::string> resolvedZoteroAPIKey(bool allowDraft);

    // Opens the picker; lists only when its list is empty. Never fails.
    QCoro::Task<> presentZoteroLibraryPicker();
    // Clears the picker's presented flag (every way of closing it does).
    void dismissZoteroLibraryPicker();
    // Lists when the picker is open with nothing listed and no listing under
    // way (a picker opened before its state asked for it). Never fails.
    QCoro::Task<> listZoteroLibrariesForOpenPicker();
    // Fills the picker's list; an empty answer keeps the earlier list and
    // shows "当前 Zotero 中没有可写入的文库或子文献库。". Never fails.
    QCoro::Task<> loadZoteroLibraries();
    // Stores `target` as the selected workflow's sync location, ending a sync
    // that runs for it and starting a new one when automatic sync is on.
    // Nothing without a selected workflow. Never fails.
    QCoro::Task<> selectZoteroLibrary(ZoteroLibraryTarget target);
    // Switches the selected workflow's automatic sync. Never fails.
    QCoro::Task<> setZoteroLibrarySyncEnabled(bool enabled);
    // Asks for a user-initiated sync of the selected workflow. Never fails.
    QCoro::Task<> runZoteroLibrarySyncNow();

    // The target a sync of `settings` writes to: the matching entry of the
    // picker's list, else one built from the settings (library roots and
    // connector-style keys "L…"/"C…"), else the matching entry of a fresh
    // listing with `apiKey`. Throws AppError.configuration when the settings
    // name no library or the stored collection is not writable any more.
    QCoro::Task<ZoteroLibraryTarget> resolvedZoteroLibrarySyncTarget(ZoteroWorkflowSettings settings,
                                                                     std::string apiKey);

    // The first entry with the stored type, library and collection key, else
    // the first with the stored type, library, name and collection path;
    // nothing when the settings name no library. Pure.
    static std::optional<ZoteroLibraryTarget>
    matchingZoteroLibraryTarget(const std::vector<ZoteroLibraryTarget>& targets,
                                const ZoteroWorkflowSettings& settings);
    // A library id and type are stored and the library name is not blank.
    static bool isSyncTargetConfigured(const ZoteroWorkflowSettings& settings);

private:
    // Cancels the workflow's running sync, drops its rerun mark and finishes
    // its bookkeeping at once.
    void stopRunningSync(const std::string& workflowID);
    // Writes the settings row, then the in-memory copies; false (with the
    // error banner) when the write failed.
    QCoro::Task<bool> storeSettings(ZoteroWorkflowSettings settings, std::string workflowID);
    // The writable libraries the key reaches; throws what failed.
    QCoro::Task<std::vector<ZoteroLibraryTarget>> listWritableLibraries();
    // Whether a key is at hand; false (with the error banner) when none is.
    QCoro::Task<bool> requireAPIKey();

    StateContext& m_context;
    ZoteroConcern& m_zotero;
    LoadedDataConcern& m_loadedData;
    BackgroundWork& m_work;
    ZoteroLibrarySync& m_sync;
};

} // namespace vellicor
