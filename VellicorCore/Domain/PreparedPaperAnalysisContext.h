#pragma once

#include "Domain/FullTextAnalysisInput.h"
#include "Domain/PaperAnalysisInput.h"
#include "Domain/PaperRecord.h"

#include <optional>

namespace vellicor {

// Everything the analysis engine is given about one paper of a digest run:
// the stored paper, its abstract input and, when the paper has usable full
// text, its full-text input with the sampled pages. Handed over in memory,
// never stored.
struct PreparedPaperAnalysisContext {
    PaperRecord paper;
    PaperAnalysisInput abstractInput;
    std::optional<FullTextAnalysisInput> fullTextInput;

    bool operator==(const PreparedPaperAnalysisContext&) const = default;
};

} // namespace vellicor
