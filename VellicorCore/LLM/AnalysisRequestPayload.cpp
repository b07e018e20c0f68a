/*
 * Answers questions about whichever of the two inputs the variant points to. The accessors give
 * null for the other kind, while paperID() and requestedModules() use fields that both input types
 * have.
 */
#include "LLM/AnalysisRequestPayload.h"

namespace vellicor {

const FullTextAnalysisInput* AnalysisRequestPayload::fullTextInput() const {
    // get_if returns a pointer to the stored pointer, hence the second dereference.
    const auto* input = std::get_if<const FullTextAnalysisInput*>(&m_input);
    return input ? *input : nullptr;
}

const PaperAnalysisInput* AnalysisRequestPayload::abstractInput() const {
    const auto* input = std::get_if<const PaperAnalysisInput*>(&m_input);
    return input ? *input : nullptr;
}

// The reference points into the input itself and lives only as long as it does.
const std::string& AnalysisRequestPayload::paperID() const {
    return std::visit([](const auto* input) -> const std::string& { return input->paperId; }, m_input);
}

std::vector<ReportModule> AnalysisRequestPayload::requestedModules() const {
    // A copy, so the erase below leaves the caller's input untouched.
    std::vector<ReportModule> modules =
        std::visit([](const auto* input) { return input->requestedModules; }, m_input);
    std::erase(modules, ReportModule::originalAbstract);
    return modules;
}

} // namespace vellicor
