#pragma once

#include "Domain/ReportModule.h"
#include "Domain/ReportStructure.h"

#include <string>

namespace vellicor {

class DerivedState;
class ModelEditorConcern;
class ResearchConcern;

// The selected workflow's research topics and its two report structures
// (from the abstract and from the full text), kept consistent with what can
// be produced: the relevance module needs a research topic, the abstract
// modules a model of the workflow's chain that can run, and the full-text
// structure holds only the modules a full-text analysis writes. Edits the
// editor fields only; the workflow's saves store them. Owned by AppModel;
// main thread only, synchronous.
class ResearchProfileEditing {
public:
    ResearchProfileEditing(ResearchConcern& research, const ModelEditorConcern& modelEditor,
                           const DerivedState& derived)
        : m_research(research)
        , m_modelEditor(modelEditor)
        , m_derived(derived) {}
    ResearchProfileEditing(const ResearchProfileEditing&) = delete;
    ResearchProfileEditing& operator=(const ResearchProfileEditing&) = delete;

    // Adds the typed topic; a refusal goes to researchTopicError.
    void addResearchTopic();
    // Removes every copy of the topic (a topic not listed still clears the
    // error and resynchronises).
    void removeResearchTopic(const std::string& topic);
    // Switches requests a module cannot honour are ignored without a message.
    void setReportModule(ReportModule module, bool enabled);
    void setFullTextReportModule(ReportModule module, bool enabled);
    // Brings both structures in line with the topics and the models.
    void enforceReportModuleAvailabilityForCurrentProvider();

    // Without a research topic, the structure without "relevance".
    ReportStructure normalizedStructureForResearchTopics(const ReportStructure& structure) const;
    // The topic rule, then only the modules a full-text analysis writes.
    ReportStructure normalizedFullTextReportStructure(const ReportStructure& structure) const;
    static bool isFullTextModule(ReportModule module);

private:
    void syncResearchProfile();
    bool hasResearchTopics() const;
    bool selectedProviderIsRunnable() const;

    ResearchConcern& m_research;
    const ModelEditorConcern& m_modelEditor;
    const DerivedState& m_derived;
};

} // namespace vellicor
