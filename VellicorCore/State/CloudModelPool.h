#pragma once

#include <qcoro/qcorotask.h>

namespace vellicor {

class CloudPoolConcern;
class ModelLibraryConcern;
class StateContext;

// The two read-only services of the companion cloud service on the model
// settings page: the signed-in account's cloud model pool (models, quota,
// balance note) for the quota card, and the model library refresh, which
// installs the new library for the whole process and then reads the pool
// again. Each keeps one run at a time (isLoadingCloudPool,
// isUpdatingModelLibrary): a call while its flag is set returns without
// effect. Nothing is thrown to the views. Owned by AppModel; main thread only.
class CloudModelPool {
public:
    CloudModelPool(StateContext& context, CloudPoolConcern& pool, ModelLibraryConcern& library)
        : m_context(context)
        , m_pool(pool)
        , m_library(library) {}
    CloudModelPool(const CloudModelPool&) = delete;
    CloudModelPool& operator=(const CloudModelPool&) = delete;

    // A failure keeps the last pool and its time beside the new error.
    QCoro::Task<> refreshCloudPool();
    // A failure keeps the library in use, its cache and the last message.
    QCoro::Task<> refreshModelLibrary();

private:
    StateContext& m_context;
    CloudPoolConcern& m_pool;
    ModelLibraryConcern& m_library;
};

} // namespace vellicor
