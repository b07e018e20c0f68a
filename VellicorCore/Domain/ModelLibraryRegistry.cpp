#include "Domain/ModelLibraryRegistry.h"

#include <mutex>
#include <optional>
#include <utility>

namespace vellicor {

namespace {

std::mutex g_mutex;
std::optional<ModelLibraryDocument> g_snapshot; // guarded by g_mutex

// The shipped library, read outside the lock so no file work happens while it is held.
ModelLibraryDocument shippedOrEmpty() {
    try {
        return ModelLibraryDocument::bundled();
    } catch (...) {
        return ModelLibraryDocument{};
    }
}

template <class Read>
auto readCurrent(Read read) {
    {
        std::lock_guard lock(g_mutex);
        if (g_snapshot) {
            return read(*g_snapshot);
        }
    }
    auto initial = shippedOrEmpty();
    std::lock_guard lock(g_mutex);
    if (!g_snapshot) {
        // A replacement that raced with the first read wins over the shipped library.
        g_snapshot = std::move(initial);
    }
    return read(*g_snapshot);
}

} // namespace

ModelLibraryDocument ModelLibraryRegistry::snapshot() {
    return readCurrent([](const ModelLibraryDocument& document) { return document; });
}

std::vector<ModelLibraryProvider> ModelLibraryRegistry::providers() {
    return readCurrent([](const ModelLibraryDocument& document) { return document.providers; });
}

void ModelLibraryRegistry::replace(ModelLibraryDocument document) {
    std::lock_guard lock(g_mutex);
    g_snapshot = std::move(document);
}

} // namespace vellicor
