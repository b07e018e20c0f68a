#pragma once

#include "Platform/EnumText.h"

#include <string_view>
#include <utility>

namespace vellicor {

// Which input an analysis read: the abstract or the cached full-text PDF. The
// stored text is also the input mode sent to the cloud model gateway.
enum class AnalysisInputMode { abstract, fullTextPDF };

template <>
struct EnumTextTable<AnalysisInputMode> {
    static constexpr std::pair<AnalysisInputMode, std::string_view> entries[] = {
        {AnalysisInputMode::abstract, "abstract"},
        {AnalysisInputMode::fullTextPDF, "full_text_pdf"},
    };
};

} // namespace vellicor
