#pragma once

#include "Domain/ReportModule.h"

#include <string>

namespace vellicor {

struct BuiltReportEntry;

// The text an entry shows under a module: the paper's original abstract for
// `originalAbstract`, the relevance explanation for `relevance`, otherwise
// the analysis text of the same name. The reference lives as long as the entry.
const std::string& moduleText(const BuiltReportEntry& entry, ReportModule module);

} // namespace vellicor
