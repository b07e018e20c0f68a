/*
 * Builds and queries the set of modules a report entry shows. The list constructor and the presets
 * pass through normalize, while from_json fills the list directly, so the methods here can't
 * assume order or uniqueness.
 */
#include "Domain/ReportStructure.h"
#include "Platform/Json.h"

#include <algorithm>

namespace vellicor {

ReportStructure::ReportStructure(const std::vector<ReportModule>& modules)
    : enabledModules(normalize(modules)) {}

std::vector<ReportModule> ReportStructure::normalize(const std::vector<ReportModule>& modules) {
    std::vector<ReportModule> result;
    // Walking the enum rather than the list gives order and uniqueness at once: {relevance,
    // shortHook, relevance} becomes {shortHook, relevance}, and an empty list stays empty.
    for (const auto module : enumAllCases<ReportModule>()) {
        if (std::find(modules.begin(), modules.end(), module) != modules.end()) {
            result.push_back(module);
        }
    }
    return result;
}

ReportStructure ReportStructure::legacyDefault() {
    // All modules offered for abstracts except the original abstract itself.
    return ReportStructure({ReportModule::shortHook, ReportModule::apaCitation,
                            ReportModule::abstractTranslation, ReportModule::plainExplanation,
                            ReportModule::relevance});
}

ReportStructure ReportStructure::defaultStructure() {
    return legacyDefault();
}

ReportStructure ReportStructure::originalAbstractOnly() {
    return ReportStructure({ReportModule::originalAbstract});
}

ReportStructure ReportStructure::fullTextDefault() {
    return ReportStructure(
        {ReportModule::shortHook, ReportModule::apaCitation, ReportModule::researchQuestion,
         ReportModule::methodAndEvidence, ReportModule::keyFindings, ReportModule::contribution,
         ReportModule::detailedArgument, ReportModule::limitations, ReportModule::relevance});
}

bool ReportStructure::isEnabled(ReportModule module) const {
    // Order and repeats don't affect a membership test, so the raw list will do.
    return std::find(enabledModules.begin(), enabledModules.end(), module) != enabledModules.end();
}

std::vector<ReportModule> ReportStructure::enabledAIModules() const {
    // Normalised first because a list read from JSON may hold repeats.
    auto modules = normalize(enabledModules);
    std::erase(modules, ReportModule::originalAbstract);
    return modules;
}

void to_json(Json& json, const ReportStructure& structure) {
    json = Json::object();
    json["enabledModules"] = toJSON(structure.enabledModules);
}

void from_json(const Json& json, ReportStructure& structure) {
    structure.enabledModules = jsonRequired<std::vector<ReportModule>>(json, "enabledModules");
}

} // namespace vellicor
