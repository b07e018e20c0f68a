/*
 * Edits the research topics and the two report structures, holding both to the rules on topics and
 * models. Adding or removing a topic changes the list, then syncResearchProfile normalizes it,
 * rebuilds the profile text and has both structures corrected. The two module setters correct only
 * the structure they edit: they normalize the stored modules, apply the switch, filter the result
 * and store it. The model editor and the derived state are only read here, to learn what can run.
 */
#include "State/ResearchProfileEditing.h"

#include "Domain/LLMProvider.h"
#include "Domain/ResearchTopicRules.h"
#include "Platform/UnicodeText.h"
#include "State/DerivedState.h"
#include "State/ModelEditorConcern.h"
#include "State/ResearchConcern.h"

#include <algorithm>
#include <vector>

namespace vellicor {

namespace {

std::vector<ReportModule> researchModulesWithout(std::vector<ReportModule> modules, ReportModule module) {
    modules.erase(std::remove(modules.begin(), modules.end(), module), modules.end());
    return modules;
}

} // namespace

// The three abstract modules are the only ones refused. The other cases break to the final return,
// so a new enumerator without a case of its own would count as a full-text module.
bool ResearchProfileEditing::isFullTextModule(ReportModule module) {
    switch (module) {
    case ReportModule::originalAbstract:
    case ReportModule::abstractTranslation:
    case ReportModule::plainExplanation:
        return false;
    case ReportModule::shortHook:
    case ReportModule::apaCitation:
    case ReportModule::researchQuestion:
    case ReportModule::methodAndEvidence:
    case ReportModule::keyFindings:
    case ReportModule::contribution:
    case ReportModule::detailedArgument:
    case ReportModule::limitations:
    case ReportModule::relevance:
        break;
    }
    return true;
}

// Normalizes before testing, so a list whose entries all normalize away counts as having no topic.
bool ResearchProfileEditing::hasResearchTopics() const {
    return !ResearchTopicRules::normalizeTopics(m_research.state().researchTopics).empty();
}

// Looks at the provider selected in the editor only; whether an abstract analysis model can run is
// a separate question, put to m_derived.
bool ResearchProfileEditing::selectedProviderIsRunnable() const {
    const auto& editor = m_modelEditor.state();
    const auto& provider = editor.selectedProvider;
    return !provider.requiresCredential() ||
           editor.configuredCredentialKinds.contains(provider.credentialKind());
}

ReportStructure
ResearchProfileEditing::normalizedStructureForResearchTopics(const ReportStructure& structure) const {
    // With a topic present the structure goes back exactly as given, not normalized; callers that
    // need that must do it themselves.
    if (hasResearchTopics()) {
        return structure;
    }
    return ReportStructure(researchModulesWithout(ReportStructure::normalize(structure.enabledModules),
                                                  ReportModule::relevance));
}

ReportStructure
ResearchProfileEditing::normalizedFullTextReportStructure(const ReportStructure& structure) const {
    // Normalized here because the topic rule may return its input untouched. Without topics,
    // relevance falls to that rule and originalAbstract to the filter below.
    auto modules = ReportStructure::normalize(normalizedStructureForResearchTopics(structure).enabledModules);
    modules.erase(std::remove_if(modules.begin(), modules.end(),
                                 [](ReportModule module) { return !isFullTextModule(module); }),
                  modules.end());
    return ReportStructure(modules);
}

void ResearchProfileEditing::addResearchTopic() {
    auto& research = m_research;
    const auto draft = research.state().researchTopicDraft;
    // A refusal sets only the message; the draft stays, so the user can correct it.
    const auto refuse = [&](const char* text) {
        research.update([&](ResearchState& state) { state.researchTopicError = std::string(text); });
    };
    // Tested apart from normalizeTopic, which has one message for all its refusals, so that empty
    // input gets its own.
    if (isBlank(draft)) {
        refuse("请输入研究方向。");
        return;
    }
    const auto topic = ResearchTopicRules::normalizeTopic(draft);
    if (!topic) {
        refuse("每个研究方向最多 10 个字，且不能只包含空白。");
        return;
    }
    const auto& topics = research.state().researchTopics;
    // Compares the normalized topic, the form in which topics are stored, so a different spelling
    // that normalizes to the same text is refused as well.
    if (std::find(topics.begin(), topics.end(), *topic) != topics.end()) {
        refuse("这个研究方向已经添加过了。");
        return;
    }
    research.update([&](ResearchState& state) {
        state.researchTopics.push_back(*topic);
        state.researchTopicDraft.clear();
        state.researchTopicError = std::nullopt;
    });
    syncResearchProfile();
}

void ResearchProfileEditing::removeResearchTopic(const std::string& topic) {
    m_research.update([&](ResearchState& state) {
        auto& topics = state.researchTopics;
        topics.erase(std::remove(topics.begin(), topics.end(), topic), topics.end());
        state.researchTopicError = std::nullopt;
    });
    // Removing the last topic also takes the relevance module out of both structures through this
    // call.
    syncResearchProfile();
}

void ResearchProfileEditing::syncResearchProfile() {
    m_research.update([](ResearchState& state) {
        // The list must be normalized before the summary is built from it.
        state.researchTopics = ResearchTopicRules::normalizeTopics(state.researchTopics);
        state.researchProfile = ResearchTopicRules::summary(state.researchTopics, "");
    });
    // Runs after the update because the topic rule reads the stored list. A first topic makes
    // relevance selectable but does not switch it on.
    enforceReportModuleAvailabilityForCurrentProvider();
}

void ResearchProfileEditing::setReportModule(ReportModule module, bool enabled) {
    auto& research = m_research;
    // While the selected provider cannot run, any request, even one to switch a module off, resets
    // the structure to the original abstract.
    if (!selectedProviderIsRunnable()) {
        research.update(
            [](ResearchState& state) { state.reportStructure = ReportStructure::originalAbstractOnly(); });
        return;
    }
    auto modules = ReportStructure::normalize(research.state().reportStructure.enabledModules);
    if (enabled) {
        if (!m_derived.isReportModuleSelectable(module)) {
            return;
        }
        modules.push_back(module);
    } else {
        modules = researchModulesWithout(std::move(modules), module);
    }
    auto structure = normalizedStructureForResearchTopics(ReportStructure(modules));
    // A second check is needed because the selected provider may have its credential while no
    // abstract analysis model can run.
    if (!m_derived.hasRunnableAbstractAnalysisModel()) {
        structure = ReportStructure::originalAbstractOnly();
    }
    research.update([&](ResearchState& state) { state.reportStructure = structure; });
}

// Unlike setReportModule, this asks about no provider or model; only the kind of module and the
// topics decide.
void ResearchProfileEditing::setFullTextReportModule(ReportModule module, bool enabled) {
    if (!isFullTextModule(module)) {
        return;
    }
    auto& research = m_research;
    auto modules = ReportStructure::normalize(research.state().fullTextReportStructure.enabledModules);
    // Also clears abstract modules that the stored structure may hold, whichever module is being
    // switched.
    modules.erase(std::remove_if(modules.begin(), modules.end(),
                                 [](ReportModule each) { return !isFullTextModule(each); }),
                  modules.end());
    if (enabled) {
        if (!research.state().isFullTextReportModuleSelectable(module)) {
            return;
        }
        modules.push_back(module);
    } else {
        modules = researchModulesWithout(std::move(modules), module);
    }
    const auto structure = normalizedFullTextReportStructure(ReportStructure(modules));
    research.update([&](ResearchState& state) { state.fullTextReportStructure = structure; });
}

// Computes both structures from the current fields, then stores them in one update. Without a
// runnable model the abstract structure is overwritten, so a model that can run later does not
// bring the former choice back.
void ResearchProfileEditing::enforceReportModuleAvailabilityForCurrentProvider() {
    const auto& fields = m_research.state();
    const auto structure = m_derived.hasRunnableAbstractAnalysisModel()
                               ? normalizedStructureForResearchTopics(fields.reportStructure)
                               : ReportStructure::originalAbstractOnly();
    const auto fullText = normalizedFullTextReportStructure(fields.fullTextReportStructure);
    m_research.update([&](ResearchState& state) {
        state.reportStructure = structure;
        state.fullTextReportStructure = fullText;
    });
}

} // namespace vellicor
