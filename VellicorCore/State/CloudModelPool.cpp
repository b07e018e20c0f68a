/*
 * Loads two remote resources into the state behind the model settings page. Both coroutines follow
 * the same path: raise a busy flag, check that a service address is configured, run the blocking
 * request through the context's attempt, then write the result or the error text into the concern.
 * The closures capture what they need by value, so the request never reaches back into this object
 * or the state. A successful library refresh continues into a pool refresh.
 */
#include "State/CloudModelPool.h"

#include "Cloud/AccountService.h"
#include "Cloud/CloudPoolService.h"
#include "Domain/ModelLibraryDocument.h"
#include "LLM/ModelLibraryService.h"
#include "Pipeline/CoreServices.h"
#include "State/CloudPoolConcern.h"
#include "State/ModelLibraryConcern.h"
#include "State/StateContext.h"

#include <optional>
#include <stop_token>
#include <string>
#include <utility>

namespace vellicor {

QCoro::Task<> CloudModelPool::refreshCloudPool() {
    auto busy = m_context.raise(m_pool, &CloudPoolState::isLoadingCloudPool);
    if (!busy) {
        co_return;
    }
    std::optional<std::string> failure;
    std::optional<CloudPoolSnapshot> snapshot;
    if (const auto& base = m_context.services().cloudServiceBaseURL; !base) {
        failure = "尚未配置云端模型服务地址。";
    } else {
        // Nothing is sent without a stored session: the card asks the user to sign in.
        auto read = [account = m_context.services().accountService,
                     pools = m_context.services().cloudPoolService,
                     base = *base](std::stop_token stop) -> std::optional<CloudPoolSnapshot> {
            if (!account->hasSession()) {
                return std::nullopt;
            }
            const auto authorization = account->cloudAuthorization(stop);
            return pools->snapshot(base, authorization, stop);
        };
        auto outcome = co_await m_context.attempt(std::move(read));
        failure = outcome.failureText();
        if (outcome) {
            // The value is itself optional: a failed request leaves the outcome without one, while
            // an empty snapshot inside a successful outcome means that no session was stored. The
            // latter becomes a sign-in hint here and is then stored like other failures.
            snapshot = std::move(*outcome.value);
            if (!snapshot) {
                failure = "请登录账户后查看云端额度。";
            }
        }
    }

    if (failure) {
        m_pool.update([&](CloudPoolState& fields) { fields.cloudPoolError = failure; });
        co_return;
    }
    // Taken after the request, so the time shown is when the pool arrived, not when it was asked
    // for.
    const auto now = m_context.now();
    m_pool.update([&](CloudPoolState& fields) {
        fields.cloudPoolSnapshot = std::move(snapshot);
        fields.cloudPoolUpdatedAt = now;
        fields.cloudPoolError = std::nullopt;
    });
}

QCoro::Task<> CloudModelPool::refreshModelLibrary() {
    auto busy = m_context.raise(m_library, &ModelLibraryState::isUpdatingModelLibrary);
    if (!busy) {
        co_return;
    }
    if (!m_context.services().cloudServiceBaseURL) {
        m_library.update(
            [](ModelLibraryState& fields) { fields.modelLibraryError = "尚未配置模型库服务地址。"; });
        co_return;
    }

    // The service checks the document against the library in use, writes
    // the cache and installs it process-wide before it answers.
    auto fetch = [service = m_context.services().modelLibraryService,
                  current = m_library.state().modelLibrary](std::stop_token stop) {
        return service->refresh(current, stop);
    };
    auto fetched = co_await m_context.attempt(std::move(fetch));
    if (!fetched) {
        m_library.update([&](ModelLibraryState& fields) { fields.modelLibraryError = fetched.failure; });
        co_return;
    }
    // Read before the update, because the library is moved out of the result there and the message
    // still needs its version.
    const auto version = fetched.value->version;
    m_library.update([&](ModelLibraryState& fields) {
        fields.modelLibrary = std::move(*fetched.value);
        fields.modelLibraryMessage = "模型库已更新至 " + std::to_string(version);
        fields.modelLibraryError = std::nullopt;
    });
    // The library's busy flag stays raised during this step. A pool failure lands in the pool's
    // own error field and leaves the library message as it is; if a pool load is already running,
    // this call returns at once.
    co_await refreshCloudPool();
}

} // namespace vellicor
