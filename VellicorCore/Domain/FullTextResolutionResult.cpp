/*
 * Tells whether a resolution result names a cached PDF, without touching the disk.
 */
#include "Domain/FullTextResolutionResult.h"

#include "Platform/UnicodeText.h"

namespace vellicor {

bool FullTextResolutionResult::carriesCachedFile() const {
    return cachedPDFPath && !isBlank(*cachedPDFPath);
}

} // namespace vellicor
