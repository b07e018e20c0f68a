/*
 * Keeps the choice of where a workflow's papers are synced, and supplies a sync with its key and
 * target. Each action copies the selected workflow id first and uses that copy after its
 * suspensions, because the selection may change meanwhile. Database, keyring and web calls run as
 * callables that own their data. The two actions that change settings go through storeSettings(),
 * and schedule a sync only after it returned true.
 */
#include "State/ZoteroLibraryChoice.h"

#include "Domain/SharedCredentialKind.h"
#include "Pipeline/CoreServices.h"
#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"
#include "State/BackgroundWork.h"
#include "State/LoadedDataConcern.h"
#include "State/MessagesConcern.h"
#include "State/StateContext.h"
#include "State/WorkflowStore.h"
#include "State/ZoteroConcern.h"
#include "State/ZoteroLibrarySync.h"
#include "State/ZoteroState.h"
#include "Storage/AppDatabase.h"
#include "Storage/SharedCredentialService.h"
#include "Storage/WorkflowRepository.h"
#include "Zotero/ZoteroWebAPIClient.h"
#include "Zotero/ZoteroWebLibraries.h"

#include <stop_token>
#include <utility>

namespace vellicor {

// The collection is not part of the test: settings without a collection key stand for the library
// itself and still count as configured.
bool ZoteroLibraryChoice::isSyncTargetConfigured(const ZoteroWorkflowSettings& settings) {
    return settings.syncLibraryID && settings.syncLibraryType && !isBlank(settings.syncLibraryName);
}

QCoro::Task<std::string> ZoteroLibraryChoice::resolvedZoteroAPIKey(bool allowDraft) {
    // A typed key wins over the stored one, so libraries can be listed before the key is saved. A
    // draft " abc " is returned as "abc" without touching the store; a draft of spaces falls
    // through to the stored key.
    if (allowDraft) {
        if (auto draft = trimmed(m_zotero.state().zoteroAPIKeyDraft); !draft.empty()) {
            co_return draft;
        }
    }
    auto read = [credentials = m_context.services().credentialService.shared()](std::stop_token) {
        return credentials->secret(SharedCredentialKind::zoteroAPIKey());
    };
    const auto stored = co_await m_context.run(std::move(read));
    // A stored key of nothing but spaces counts as none and ends in the error below.
    if (stored) {
        if (auto key = trimmed(*stored); !key.empty()) {
            co_return key;
        }
    }
    throw AppError::configuration("请先输入或保存全局 Zotero API Key。");
}

QCoro::Task<> ZoteroLibraryChoice::presentZoteroLibraryPicker() {
    // Set before the listing is awaited, so the picker is open while its list still loads.
    m_zotero.update([](ZoteroState& fields) { fields.zoteroLibraryPickerPresented = true; });
    if (m_zotero.state().zoteroAvailableLibraries.empty()) {
        co_await loadZoteroLibraries();
    }
}

void ZoteroLibraryChoice::dismissZoteroLibraryPicker() {
    if (m_zotero.state().zoteroLibraryPickerPresented) {
        m_zotero.update([](ZoteroState& fields) { fields.zoteroLibraryPickerPresented = false; });
    }
}

QCoro::Task<> ZoteroLibraryChoice::listZoteroLibrariesForOpenPicker() {
    const auto& state = m_zotero.state();
    // The loading flag keeps a second listing from starting beside one that still runs. The state
    // reference is read only before the suspension.
    if (state.zoteroLibraryPickerPresented && state.zoteroAvailableLibraries.empty() &&
        !state.isLoadingZoteroLibraries) {
        co_await loadZoteroLibraries();
    }
}

QCoro::Task<> ZoteroLibraryChoice::loadZoteroLibraries() {
    // A local of the coroutine, so the mark spans the awaited listing and the early return as
    // well.
    const auto loading = m_context.mark(m_zotero, &ZoteroState::isLoadingZoteroLibraries);
    // What the listing throws, a missing key included, arrives here as a value, which is how
    // callers are kept free of exceptions.
    auto listed = co_await StateContext::attempt(listWritableLibraries());
    if (m_context.reportFailure(listed)) {
        co_return;
    }
    auto& targets = *listed.value;
    if (targets.empty()) {
        // The error object is built for its wording only and is not thrown.
        m_context.messages().setErrorBannerMessage(
            std::string(AppError::zotero("当前 Zotero 中没有可写入的文库或子文献库。").what()));
    } else {
        // The list is moved out here, so `targets` must not be read afterwards.
        m_zotero.update(
            [&targets](ZoteroState& fields) { fields.zoteroAvailableLibraries = std::move(targets); });
        m_context.messages().setErrorBannerMessage(std::nullopt);
    }
}

QCoro::Task<std::vector<ZoteroLibraryTarget>> ZoteroLibraryChoice::listWritableLibraries() {
    const auto key = co_await resolvedZoteroAPIKey(true);
    // The callable gets its own copies of the client and the key, so it depends on neither this
    // object nor the coroutine's locals.
    auto list = [client = *m_context.services().zoteroWebClient, key](std::stop_token stop) {
        return ZoteroWebLibraries(client).listWritableLibraries(key, std::move(stop));
    };
    co_return co_await m_context.run(std::move(list));
}

QCoro::Task<bool> ZoteroLibraryChoice::requireAPIKey() {
    // Only makes sure a key exists; the key itself is read again where used.
    const auto key = co_await StateContext::attempt(resolvedZoteroAPIKey(true));
    co_return !m_context.reportFailure(key);
}

QCoro::Task<> ZoteroLibraryChoice::selectZoteroLibrary(ZoteroLibraryTarget target) {
    const auto selected = m_context.workflowStore().state().selectedWorkflowID;
    if (!selected) {
        co_return;
    }
    const std::string workflowID = *selected;
    // Stopped before the new place is stored: a run keeps the target it resolved at its start and
    // would go on writing to the old library.
    stopRunningSync(workflowID);
    // The edits go into a copy, so the settings in memory stay as they were when the write fails.
    auto settings = m_zotero.state().zoteroSettings;
    settings.syncLibraryID = target.libraryID;
    settings.syncLibraryType = target.type;
    settings.syncLibraryName = target.name;
    // Key and path are overwritten even when the target has none, which clears a collection chosen
    // earlier.
    settings.syncCollectionKey = target.collectionKey;
    settings.syncCollectionPath = target.collectionPath;
    settings.updatedAt = m_context.now();
    // After a failed write the picker stays open, and the banner already tells why.
    if (!co_await storeSettings(settings, workflowID)) {
        co_return;
    }
    m_zotero.update([](ZoteroState& fields) { fields.zoteroLibraryPickerPresented = false; });
    m_context.messages().setStatusBannerMessage("已选择 Zotero 自动同步位置：" + target.fullPathLabel());
    m_context.messages().setErrorBannerMessage(std::nullopt);
    if (settings.syncEnabled) {
        m_sync.scheduleZoteroLibrarySync(workflowID, true);
    }
}

QCoro::Task<> ZoteroLibraryChoice::setZoteroLibrarySyncEnabled(bool enabled) {
    const auto selected = m_context.workflowStore().state().selectedWorkflowID;
    if (!selected) {
        co_return;
    }
    const std::string workflowID = *selected;
    if (!enabled) {
        stopRunningSync(workflowID);
    } else {
        // The check in memory comes before the key check, so a missing library is reported without
        // reading the keyring.
        if (!isSyncTargetConfigured(m_zotero.state().zoteroSettings)) {
            m_context.messages().setErrorBannerMessage(std::string("请先选择 Zotero 自动同步文库。"));
            co_return;
        }
        // A key must exist before the switch is stored.
        if (!co_await requireAPIKey()) {
            co_return;
        }
    }
    auto settings = m_zotero.state().zoteroSettings;
    settings.syncEnabled = enabled;
    settings.updatedAt = m_context.now();
    if (!co_await storeSettings(settings, workflowID)) {
        co_return;
    }
    // The sync may start only now that the row is written: a run loads its settings from the
    // database and ends at once if the switch is off there.
    if (enabled) {
        m_context.messages().setStatusBannerMessage(std::string("已开启当前工作流的 Zotero 自动同步。"));
        m_context.messages().setErrorBannerMessage(std::nullopt);
        m_sync.scheduleZoteroLibrarySync(workflowID, true);
    } else {
        m_context.messages().setStatusBannerMessage(std::string("已关闭当前工作流的 Zotero 自动同步。"));
        m_context.messages().setErrorBannerMessage(std::nullopt);
    }
}

QCoro::Task<> ZoteroLibraryChoice::runZoteroLibrarySyncNow() {
    const auto selected = m_context.workflowStore().state().selectedWorkflowID;
    if (!selected) {
        co_return;
    }
    const std::string workflowID = *selected;
    const auto& settings = m_zotero.state().zoteroSettings;
    // These are the same three fields a run checks before it does any work; the library name is
    // not tested here.
    if (!settings.syncEnabled || !settings.syncLibraryID || !settings.syncLibraryType) {
        m_context.messages().setErrorBannerMessage(std::string("请先为当前工作流配置 Zotero 自动同步。"));
        co_return;
    }
    if (!co_await requireAPIKey()) {
        co_return;
    }
    // With a sync already under way this leaves a rerun mark instead of starting a second one.
    m_sync.scheduleZoteroLibrarySync(workflowID, true);
}

std::optional<ZoteroLibraryTarget>
ZoteroLibraryChoice::matchingZoteroLibraryTarget(const std::vector<ZoteroLibraryTarget>& targets,
                                                 const ZoteroWorkflowSettings& settings) {
    // Also guards the lambda below, which dereferences the stored type and id.
    if (!isSyncTargetConfigured(settings) || targets.empty()) {
        return std::nullopt;
    }
    const auto sameLibrary = [&settings](const ZoteroLibraryTarget& target) {
        return target.type == *settings.syncLibraryType && target.libraryID == *settings.syncLibraryID;
    };
    // The whole list is searched by key first, so an exact key further down wins over an earlier
    // entry that merely shares name and path. For a library root both keys are empty and compare
    // equal.
    for (const auto& target : targets) {
        if (sameLibrary(target) && target.collectionKey == settings.syncCollectionKey) {
            return target;
        }
    }
    // Finds a collection whose stored key differs from the listed one: with "C15" stored and
    // another key listed, the entry still matches if library, name and path agree.
    for (const auto& target : targets) {
        if (sameLibrary(target) && target.name == settings.syncLibraryName &&
            target.collectionPath == settings.syncCollectionPath) {
            return target;
        }
    }
    return std::nullopt;
}

QCoro::Task<ZoteroLibraryTarget>
ZoteroLibraryChoice::resolvedZoteroLibrarySyncTarget(ZoteroWorkflowSettings settings, std::string apiKey) {
    if (auto listed = matchingZoteroLibraryTarget(m_zotero.state().zoteroAvailableLibraries, settings)) {
        co_return *listed;
    }
    // The match above returns nothing both for unconfigured settings and for an unlisted target;
    // this separates the two.
    if (!isSyncTargetConfigured(settings)) {
        throw AppError::configuration("请先选择 Zotero 自动同步文库。");
    }
    if (!settings.syncCollectionKey) {
        co_return savedZoteroLibraryTarget(settings);
    }
    // Keys of the desktop connector ("L…" libraries, "C…" collections) and
    // blank keys were stored by earlier versions; they resolve without asking.
    const auto key = trimmedOrNil(*settings.syncCollectionKey);
    if (!key || key->starts_with('L') || key->starts_with('C')) {
        auto target = savedZoteroLibraryTarget(settings);
        // The trimmed key replaces the stored one, and a blank key becomes none.
        target.collectionKey = key;
        target.collectionDepth = zoteroCollectionPathDepth(settings.syncCollectionPath);
        co_return target;
    }
    auto list = [client = *m_context.services().zoteroWebClient, apiKey](std::stop_token stop) {
        return ZoteroWebLibraries(client).listWritableLibraries(apiKey, std::move(stop));
    };
    // Reached only with a collection key of another form: "AB12" is looked up here, while "C15"
    // has returned above.
    const auto fresh = co_await m_context.run(std::move(list));
    if (auto found = matchingZoteroLibraryTarget(fresh, settings)) {
        co_return *found;
    }
    throw AppError::configuration(
        "当前工作流的 Zotero 自动同步目标来自旧版配置，请重新点一次“同步到文献库”确认目标。");
}

void ZoteroLibraryChoice::stopRunningSync(const std::string& workflowID) {
    if (const auto found = m_work.zoteroLibrarySyncTasksByWorkflowID.find(workflowID);
        found != m_work.zoteroLibrarySyncTasksByWorkflowID.end()) {
        found->second.cancel();
    }
    // The mark must go before the finishing call, which would otherwise start a rerun at once.
    // Finishing also forgets the generation, so the cancelled task finds itself unregistered and
    // does not finish a second time.
    m_work.pendingZoteroLibrarySyncRerunWorkflowIDs.erase(workflowID);
    m_sync.finishZoteroLibrarySync(workflowID);
}

QCoro::Task<bool> ZoteroLibraryChoice::storeSettings(ZoteroWorkflowSettings settings,
                                                     std::string workflowID) {
    auto save = [database = m_context.services().database.shared(), settings, workflowID](std::stop_token) {
        database->workflows().saveZoteroSettings(settings, workflowID);
    };
    const auto saved = co_await m_context.attempt(std::move(save));
    if (m_context.reportFailure(saved)) {
        co_return false;
    }
    // Another workflow may have been selected meanwhile: its editor keeps
    // its own settings, and the next reload shows this row.
    if (m_context.workflowStore().state().selectedWorkflowID == workflowID) {
        m_zotero.update([&settings](ZoteroState& fields) { fields.zoteroSettings = settings; });
        m_loadedData.update([&settings](LoadedDataState& fields) {
            // The loaded configuration holds a second copy of the settings, kept equal to the
            // first when there is one.
            if (fields.loadedConfiguration) {
                fields.loadedConfiguration->zoteroSettings = settings;
            }
        });
    }
    co_return true;
}

} // namespace vellicor
