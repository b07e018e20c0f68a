#pragma once

#include "Domain/RunRecord.h"

#include <optional>
#include <string>

namespace vellicor {

// How a run ended by its own judgement: the summary stored as the row's
// stats and returned to the caller, the final status and the row's message.
// A run that fails throws instead and never makes one.
template <class Summary>
struct RunConclusion {
    Summary summary;
    RunStatus status = RunStatus::succeeded;
    std::optional<std::string> message;

    bool operator==(const RunConclusion&) const = default;
};

} // namespace vellicor
