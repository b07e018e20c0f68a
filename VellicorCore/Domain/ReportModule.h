#pragma once

#include "Platform/EnumText.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellicor {

// The building blocks of one paper's report entry. Declaration order is the
// canonical module order (layout, normalisation, lists of all modules).
enum class ReportModule {
    originalAbstract,
    shortHook,
    apaCitation,
    abstractTranslation,
    plainExplanation,
    researchQuestion,
    methodAndEvidence,
    keyFindings,
    contribution,
    detailedArgument,
    limitations,
    relevance,
};

template <>
struct EnumTextTable<ReportModule> {
    static constexpr std::pair<ReportModule, std::string_view> entries[] = {
        {ReportModule::originalAbstract, "original_abstract"},
        {ReportModule::shortHook, "short_hook"},
        {ReportModule::apaCitation, "apa_citation"},
        {ReportModule::abstractTranslation, "abstract_translation"},
        {ReportModule::plainExplanation, "plain_explanation"},
        {ReportModule::researchQuestion, "research_question"},
        {ReportModule::methodAndEvidence, "method_and_evidence"},
        {ReportModule::keyFindings, "key_findings"},
        {ReportModule::contribution, "contribution"},
        {ReportModule::detailedArgument, "detailed_argument"},
        {ReportModule::limitations, "limitations"},
        {ReportModule::relevance, "relevance"},
    };
};

// The Chinese label of a module.
std::string_view displayName(ReportModule module);

// The fields of the model's answer that carry the module; none for the
// original abstract, which comes from the paper itself.
std::vector<std::string> llmFieldNames(ReportModule module);

// Modules offered for reports written from an abstract, in display order.
std::vector<ReportModule> abstractConfigurableModules();

// Modules offered for reports written from a full text, in display order.
std::vector<ReportModule> fullTextConfigurableModules();

} // namespace vellicor
