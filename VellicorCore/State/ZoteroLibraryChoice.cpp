#include "State/ZoteroLibraryChoice.h"

#include "Domain/SharedCredentialKind.h"
#include "Pipeline/CoreServices.h"
#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"
#include "State/AppModel.h"
#include "State/LoadedDataConcern.h"
#include "State/StateContext.h"
#include "State/ZoteroConcern.h"
#include "State/ZoteroLibrarySync.h"
#include "Storage/AppDatabase.h"
#include "Storage/SharedCredentialService.h"
#include "Storage/WorkflowRepository.h"
#include "Zotero/ZoteroWebAPIClient.h"
#include "Zotero/ZoteroWebLibraries.h"

#include <exception>
#include <stop_token>
#include <utility>

namespace vellicor {

namespace {

// The number of levels of a stored collection path, at least one.
std::int64_t collectionPathDepth(const std::string& path) {
    std::int64_t parts = 1;
    for (auto at = path.find(" / "); at != std::string::npos; at = path.find(" / ", at + 3)) {
        ++parts;
    }
    return parts;
}

ZoteroLibraryTarget storedTarget(const ZoteroWorkflowSettings& settings) {
    ZoteroLibraryTarget target;
    target.type = *settings.syncLibraryType;
    target.libraryID = *settings.syncLibraryID;
    target.name = settings.syncLibraryName;
    target.canWrite = true;
    target.canEditFiles = true;
    target.collectionPath = trimmed(settings.syncCollectionPath);
    return target;
}

} // namespace

bool ZoteroLibraryChoice::isSyncTargetConfigured(const ZoteroWorkflowSettings& settings) {
    return settings.syncLibraryID && settings.syncLibraryType && !isBlank(settings.syncLibraryName);
}

QCoro::Task<std::string> ZoteroLibraryChoice::resolvedZoteroAPIKey(bool allowDraft) {
    if (allowDraft) {
        if (auto draft = trimmed(m_model.zotero().state().zoteroAPIKeyDraft); !draft.empty()) {
            co_return draft;
        }
    }
    auto read = [credentials = m_model.services().credentialService.shared()](std::stop_token) {
        return credentials->secret(SharedCredentialKind::zoteroAPIKey());
    };
    const auto stored = co_await m_model.context().run(std::move(read));
    if (stored) {
        if (auto key = trimmed(*stored); !key.empty()) {
            co_return key;
        }
    }
    throw AppError::configuration("请先输入或保存全局 Zotero API Key。");
}

QCoro::Task<> ZoteroLibraryChoice::presentZoteroLibraryPicker() {
    m_model.zotero().update([](ZoteroState& fields) { fields.zoteroLibraryPickerPresented = true; });
    if (m_model.zotero().state().zoteroAvailableLibraries.empty()) {
        co_await loadZoteroLibraries();
    }
}

QCoro::Task<> ZoteroLibraryChoice::loadZoteroLibraries() {
    m_model.zotero().update([](ZoteroState& fields) { fields.isLoadingZoteroLibraries = true; });
    try {
        const auto key = co_await resolvedZoteroAPIKey(true);
        auto list = [client = *m_model.services().zoteroWebClient, key](std::stop_token stop) {
            return ZoteroWebLibraries(client).listWritableLibraries(key, std::move(stop));
        };
        auto targets = co_await m_model.context().run(std::move(list));
        if (targets.empty()) {
            m_model.setErrorBannerMessage(
                std::string(AppError::zotero("当前 Zotero 中没有可写入的文库或子文献库。").what()));
        } else {
            m_model.zotero().update(
                [&targets](ZoteroState& fields) { fields.zoteroAvailableLibraries = std::move(targets); });
            m_model.setErrorBannerMessage(std::nullopt);
        }
    } catch (const std::exception& failure) {
        m_model.setErrorBannerMessage(std::string(failure.what()));
    }
    m_model.zotero().update([](ZoteroState& fields) { fields.isLoadingZoteroLibraries = false; });
}

QCoro::Task<> ZoteroLibraryChoice::selectZoteroLibrary(ZoteroLibraryTarget target) {
    const auto selected = m_model.workflowStore().state().selectedWorkflowID;
    if (!selected) {
        co_return;
    }
    const std::string workflowID = *selected;
    stopRunningSync(workflowID);
    auto settings = m_model.zotero().state().zoteroSettings;
    settings.syncLibraryID = target.libraryID;
    settings.syncLibraryType = target.type;
    settings.syncLibraryName = target.name;
    settings.syncCollectionKey = target.collectionKey;
    settings.syncCollectionPath = target.collectionPath;
    settings.updatedAt = m_model.context().now();
    if (!co_await storeSettings(settings, workflowID)) {
        co_return;
    }
    m_model.zotero().update([](ZoteroState& fields) { fields.zoteroLibraryPickerPresented = false; });
    m_model.setStatusBannerMessage("已选择 Zotero 自动同步位置：" + target.fullPathLabel());
    m_model.setErrorBannerMessage(std::nullopt);
    if (settings.syncEnabled) {
        m_model.zoteroLibrarySync().scheduleZoteroLibrarySync(workflowID, true);
    }
}

QCoro::Task<> ZoteroLibraryChoice::setZoteroLibrarySyncEnabled(bool enabled) {
    const auto selected = m_model.workflowStore().state().selectedWorkflowID;
    if (!selected) {
        co_return;
    }
    const std::string workflowID = *selected;
    if (!enabled) {
        stopRunningSync(workflowID);
    } else {
        if (!isSyncTargetConfigured(m_model.zotero().state().zoteroSettings)) {
            m_model.setErrorBannerMessage(std::string("请先选择 Zotero 自动同步文库。"));
            co_return;
        }
        try {
            // Only makes sure a key exists before the switch is stored.
            static_cast<void>(co_await resolvedZoteroAPIKey(true));
        } catch (const std::exception& failure) {
            m_model.setErrorBannerMessage(std::string(failure.what()));
            co_return;
        }
    }
    auto settings = m_model.zotero().state().zoteroSettings;
    settings.syncEnabled = enabled;
    settings.updatedAt = m_model.context().now();
    if (!co_await storeSettings(settings, workflowID)) {
        co_return;
    }
    if (enabled) {
        m_model.setStatusBannerMessage(std::string("已开启当前工作流的 Zotero 自动同步。"));
        m_model.setErrorBannerMessage(std::nullopt);
        m_model.zoteroLibrarySync().scheduleZoteroLibrarySync(workflowID, true);
    } else {
        m_model.setStatusBannerMessage(std::string("已关闭当前工作流的 Zotero 自动同步。"));
        m_model.setErrorBannerMessage(std::nullopt);
    }
}

QCoro::Task<> ZoteroLibraryChoice::runZoteroLibrarySyncNow() {
    const auto selected = m_model.workflowStore().state().selectedWorkflowID;
    if (!selected) {
        co_return;
    }
    const std::string workflowID = *selected;
    const auto& settings = m_model.zotero().state().zoteroSettings;
    if (!settings.syncEnabled || !settings.syncLibraryID || !settings.syncLibraryType) {
        m_model.setErrorBannerMessage(std::string("请先为当前工作流配置 Zotero 自动同步。"));
        co_return;
    }
    try {
        static_cast<void>(co_await resolvedZoteroAPIKey(true));
    } catch (const std::exception& failure) {
        m_model.setErrorBannerMessage(std::string(failure.what()));
        co_return;
    }
    m_model.zoteroLibrarySync().scheduleZoteroLibrarySync(workflowID, true);
}

std::optional<ZoteroLibraryTarget>
ZoteroLibraryChoice::matchingZoteroLibraryTarget(const std::vector<ZoteroLibraryTarget>& targets,
                                                 const ZoteroWorkflowSettings& settings) {
    if (!isSyncTargetConfigured(settings) || targets.empty()) {
        return std::nullopt;
    }
    const auto sameLibrary = [&settings](const ZoteroLibraryTarget& target) {
        return target.type == *settings.syncLibraryType && target.libraryID == *settings.syncLibraryID;
    };
    for (const auto& target : targets) {
        if (sameLibrary(target) && target.collectionKey == settings.syncCollectionKey) {
            return target;
        }
    }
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
    if (auto listed =
            matchingZoteroLibraryTarget(m_model.zotero().state().zoteroAvailableLibraries, settings)) {
        co_return *listed;
    }
    if (!isSyncTargetConfigured(settings)) {
        throw AppError::configuration("请先选择 Zotero 自动同步文库。");
    }
    if (!settings.syncCollectionKey) {
        co_return storedTarget(settings);
    }
    // Keys of the desktop connector ("L…" libraries, "C…" collections) and
    // blank keys were stored by earlier versions; they resolve without asking.
    const auto key = trimmedOrNil(*settings.syncCollectionKey);
    if (!key || key->starts_with('L') || key->starts_with('C')) {
        auto target = storedTarget(settings);
        target.collectionKey = key;
        target.collectionDepth = collectionPathDepth(settings.syncCollectionPath);
        co_return target;
    }
    auto list = [client = *m_model.services().zoteroWebClient, apiKey](std::stop_token stop) {
        return ZoteroWebLibraries(client).listWritableLibraries(apiKey, std::move(stop));
    };
    const auto fresh = co_await m_model.context().run(std::move(list));
    if (auto found = matchingZoteroLibraryTarget(fresh, settings)) {
        co_return *found;
    }
    throw AppError::configuration(
        "当前工作流的 Zotero 自动同步目标来自旧版配置，请重新点一次“同步到文献库”确认目标。");
}

void ZoteroLibraryChoice::stopRunningSync(const std::string& workflowID) {
    auto& work = m_model.backgroundWork();
    if (const auto found = work.zoteroLibrarySyncTasksByWorkflowID.find(workflowID);
        found != work.zoteroLibrarySyncTasksByWorkflowID.end()) {
        found->second.cancel();
    }
    work.pendingZoteroLibrarySyncRerunWorkflowIDs.erase(workflowID);
    m_model.zoteroLibrarySync().finishZoteroLibrarySync(workflowID);
}

QCoro::Task<bool> ZoteroLibraryChoice::storeSettings(ZoteroWorkflowSettings settings,
                                                     std::string workflowID) {
    auto save = [database = m_model.services().database.shared(), settings, workflowID](std::stop_token) {
        database->workflows().saveZoteroSettings(settings, workflowID);
    };
    try {
        co_await m_model.context().run(std::move(save));
    } catch (const std::exception& failure) {
        m_model.setErrorBannerMessage(std::string(failure.what()));
        co_return false;
    }
    // Another workflow may have been selected meanwhile: its editor keeps
    // its own settings, and the next reload shows this row.
    if (m_model.workflowStore().state().selectedWorkflowID == workflowID) {
        m_model.zotero().update([&settings](ZoteroState& fields) { fields.zoteroSettings = settings; });
        m_model.loadedData().update([&settings](LoadedDataState& fields) {
            if (fields.loadedConfiguration) {
                fields.loadedConfiguration->zoteroSettings = settings;
            }
        });
    }
    co_return true;
}

} // namespace vellicor
