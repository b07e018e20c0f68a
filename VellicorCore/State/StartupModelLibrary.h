#pragma once

#include "Domain/ModelLibraryDocument.h"

#include <filesystem>

namespace vellicor {

// The model library the state starts with: the cached copy in `cacheFile`
// when it can be read (at most ModelLibraryService::maximumDocumentBytes),
// decodes, passes validation (which admits only https providers, or plain
// http to this machine) and is not older than `builtIn`; otherwise
// `builtIn`. A cache that does not qualify is neither reported nor touched.
// Blocks on the disk; any thread.
ModelLibraryDocument startupModelLibrary(const ModelLibraryDocument& builtIn,
                                         const std::filesystem::path& cacheFile);

} // namespace vellicor
