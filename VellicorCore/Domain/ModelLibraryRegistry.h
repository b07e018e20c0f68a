#pragma once

#include "Domain/ModelLibraryDocument.h"
#include "Domain/ModelLibraryProvider.h"

#include <vector>

namespace vellicor {

// The process-wide current model library. It starts as the shipped library
// on first use; the application state replaces it with the cached library at
// start-up and after a refresh, and tests replace it with their own.
// Thread-safe: one mutex, held only for a copy or an assignment, so readers
// always work on their own copy.
class ModelLibraryRegistry {
public:
    ModelLibraryRegistry() = delete;

    // A copy of the current library. If the shipped library cannot be read on
    // first use (a packaging fault that start-up reports through
    // `ModelLibraryDocument::bundled()`), the registry holds an empty library.
    static ModelLibraryDocument snapshot();

    // A copy of the current library's providers, in document order.
    static std::vector<ModelLibraryProvider> providers();

    // Makes `document` the current library, whole. It is not validated here.
    static void replace(ModelLibraryDocument document);
};

} // namespace vellicor
