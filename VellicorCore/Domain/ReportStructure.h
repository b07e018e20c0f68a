#pragma once

#include "Domain/ReportModule.h"
#include "Platform/JsonFwd.h"

#include <vector>

namespace vellicor {

// The chosen modules of a workflow's report entries. Constructing from a
// list stores it normalised; reading JSON keeps the list exactly as stored
// (order and repeats), so every question about the modules normalises again.
struct ReportStructure {
    std::vector<ReportModule> enabledModules;

    ReportStructure() = default;
    explicit ReportStructure(const std::vector<ReportModule>& modules);

    // Each module of the list once, in declaration order.
    static std::vector<ReportModule> normalize(const std::vector<ReportModule>& modules);

    // Presets. `default` is a reserved word, hence `defaultStructure()`: the
    // abstract structure of a new workflow and the fallback for an
    // unreadable stored one.
    static ReportStructure legacyDefault();
    static ReportStructure defaultStructure();
    static ReportStructure originalAbstractOnly();
    static ReportStructure fullTextDefault();

    bool isEnabled(ReportModule module) const;
    // The normalised modules a model must write (all but the original abstract).
    std::vector<ReportModule> enabledAIModules() const;

    bool operator==(const ReportStructure&) const = default;
};

// {"enabledModules":[…]}; the key is required and an unknown module text
// makes the whole structure unreadable.
void to_json(Json& json, const ReportStructure& structure);
void from_json(const Json& json, ReportStructure& structure);

} // namespace vellicor
