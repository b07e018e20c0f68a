/*
 * Holds the fixed tables for the report modules: label, answer fields, and the choice offered for
 * each kind of source. The answer field names are separate from the stored texts in EnumTextTable,
 * for example shortHook against short_hook, so the two must not be swapped. A new module needs a
 * case in both switches and a place in the lists that should offer it.
 */
#include "Domain/ReportModule.h"

namespace vellicor {

std::string_view displayName(ReportModule module) {
    // There is no default case, so a compiler that checks enum switches can point out a module
    // left out here.
    switch (module) {
    case ReportModule::originalAbstract:
        return "原文摘要";
    case ReportModule::shortHook:
        return "一句话极简介绍";
    case ReportModule::apaCitation:
        return "APA格式文献信息";
    case ReportModule::abstractTranslation:
        return "中文摘要翻译";
    case ReportModule::plainExplanation:
        return "通俗化解释";
    case ReportModule::researchQuestion:
        return "研究问题与核心论点";
    case ReportModule::methodAndEvidence:
        return "方法、材料与证据";
    case ReportModule::keyFindings:
        return "关键发现 / 结论";
    case ReportModule::contribution:
        return "贡献与新意";
    case ReportModule::detailedArgument:
        return "详细论证";
    case ReportModule::limitations:
        return "局限与可疑点";
    case ReportModule::relevance:
        return "与研究方向的相关性";
    }
    // Reached only by a value outside the enumerators, such as a cast integer; the label is then
    // empty.
    return {};
}

std::vector<std::string> llmFieldNames(ReportModule module) {
    switch (module) {
    case ReportModule::originalAbstract:
        return {};
    case ReportModule::shortHook:
        return {"shortHook"};
    case ReportModule::apaCitation:
        return {"apaCitation"};
    case ReportModule::abstractTranslation:
        return {"abstractTranslation"};
    case ReportModule::plainExplanation:
        return {"plainExplanation"};
    case ReportModule::researchQuestion:
        return {"researchQuestion"};
    case ReportModule::methodAndEvidence:
        return {"methodAndEvidence"};
    case ReportModule::keyFindings:
        return {"keyFindings"};
    case ReportModule::contribution:
        return {"contribution"};
    case ReportModule::detailedArgument:
        return {"detailedArgument"};
    case ReportModule::limitations:
        return {"limitations"};
    case ReportModule::relevance:
        // The one module carried by two fields: a verdict and its text.
        return {"relevanceStatus", "relevanceText"};
    }
    return {};
}

std::vector<ReportModule> abstractConfigurableModules() {
    return {ReportModule::originalAbstract,    ReportModule::shortHook,        ReportModule::apaCitation,
            ReportModule::abstractTranslation, ReportModule::plainExplanation, ReportModule::relevance};
}

std::vector<ReportModule> fullTextConfigurableModules() {
    // Leaves out originalAbstract, abstractTranslation and plainExplanation; shortHook,
    // apaCitation and relevance are in both lists.
    return {ReportModule::shortHook,         ReportModule::apaCitation, ReportModule::researchQuestion,
            ReportModule::methodAndEvidence, ReportModule::keyFindings, ReportModule::contribution,
            ReportModule::detailedArgument,  ReportModule::limitations, ReportModule::relevance};
}

} // namespace vellicor
