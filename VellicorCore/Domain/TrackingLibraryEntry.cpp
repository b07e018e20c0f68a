/*
 * Decodes a library entry by handing paper and judgment to their own decoders; a failure in either
 * fails the whole entry, which TrackingLibraryPage then skips.
 */
#include "Domain/TrackingLibraryEntry.h"

#include "Platform/Json.h"

namespace vellicor {

void from_json(const Json& json, TrackingLibraryEntry& entry) {
    TrackingLibraryEntry result;
    result.id = jsonRequired<std::int64_t>(json, "id");
    result.paper = jsonRequired<TrackingPaper>(json, "paper");
    result.judgment = jsonRequired<TrackingJudgment>(json, "judgment");
    result.runId = jsonRequired<std::string>(json, "runId");
    entry = std::move(result);
}

} // namespace vellicor
