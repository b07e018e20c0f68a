#include "State/CloudModelPool.h"

#include "Cloud/AccountService.h"
#include "Cloud/CloudPoolService.h"
#include "Domain/ModelLibraryDocument.h"
#include "LLM/ModelLibraryService.h"
#include "Pipeline/CoreServices.h"
#include "State/AppModel.h"
#include "State/CloudPoolConcern.h"
#include "State/ModelLibraryConcern.h"
#include "State/StateContext.h"

#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

namespace vellicor {

QCoro::Task<> CloudModelPool::refreshCloudPool() {
    auto& pool = m_model.cloudPool();
    if (pool.state().isLoadingCloudPool) {
        co_return;
    }
    pool.update([](CloudPoolState& fields) { fields.isLoadingCloudPool = true; });

    std::optional<std::string> failure;
    std::optional<CloudPoolSnapshot> snapshot;
    if (const auto& base = m_model.cloudServiceBaseURL(); !base) {
        failure = "尚未配置云端模型服务地址。";
    } else {
        // Nothing is sent without a stored session: the card asks the user to sign in.
        auto read = [account = m_model.services().accountService, pools = m_model.services().cloudPoolService,
                     base = *base](std::stop_token stop) -> std::optional<CloudPoolSnapshot> {
            if (!account->hasSession()) {
                return std::nullopt;
            }
            const auto authorization = account->cloudAuthorization(stop);
            return pools->snapshot(base, authorization, stop);
        };
        try {
            snapshot = co_await m_model.context().run(std::move(read));
            if (!snapshot) {
                failure = "请登录账户后查看云端额度。";
            }
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }

    if (failure) {
        pool.update([&](CloudPoolState& fields) {
            fields.cloudPoolError = failure;
            fields.isLoadingCloudPool = false;
        });
        co_return;
    }
    const auto now = m_model.context().now();
    pool.update([&](CloudPoolState& fields) {
        fields.cloudPoolSnapshot = std::move(snapshot);
        fields.cloudPoolUpdatedAt = now;
        fields.cloudPoolError = std::nullopt;
        fields.isLoadingCloudPool = false;
    });
}

QCoro::Task<> CloudModelPool::refreshModelLibrary() {
    auto& library = m_model.modelLibrary();
    if (library.state().isUpdatingModelLibrary) {
        co_return;
    }
    library.update([](ModelLibraryState& fields) { fields.isUpdatingModelLibrary = true; });
    if (!m_model.cloudServiceBaseURL()) {
        library.update([](ModelLibraryState& fields) {
            fields.modelLibraryError = "尚未配置模型库服务地址。";
            fields.isUpdatingModelLibrary = false;
        });
        co_return;
    }

    // The service checks the document against the library in use, writes
    // the cache and installs it process-wide before it answers.
    auto fetch = [service = m_model.services().modelLibraryService, current = library.state().modelLibrary](
                     std::stop_token stop) { return service->refresh(current, stop); };
    std::optional<ModelLibraryDocument> document;
    try {
        document = co_await m_model.context().run(std::move(fetch));
    } catch (const std::exception& error) {
        library.update([&](ModelLibraryState& fields) {
            fields.modelLibraryError = std::string(error.what());
            fields.isUpdatingModelLibrary = false;
        });
        co_return;
    }
    const auto version = document->version;
    library.update([&](ModelLibraryState& fields) {
        fields.modelLibrary = std::move(*document);
        fields.modelLibraryMessage = "模型库已更新至 " + std::to_string(version);
        fields.modelLibraryError = std::nullopt;
    });
    co_await refreshCloudPool();
    library.update([](ModelLibraryState& fields) { fields.isUpdatingModelLibrary = false; });
}

} // namespace vellicor
