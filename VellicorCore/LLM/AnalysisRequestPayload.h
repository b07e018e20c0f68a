#pragma once

#include "Domain/FullTextAnalysisInput.h"
#include "Domain/PaperAnalysisInput.h"
#include "Domain/ReportModule.h"

#include <string>
#include <variant>
#include <vector>

namespace vellicor {

// The input of one route chain: a paper's abstract input or its full-text
// input. It refers to the input of the job's context instead of copying it
// (page images make a full-text input megabytes), so it must not outlive
// that context; the engine keeps the contexts for the whole run.
class AnalysisRequestPayload {
public:
    static AnalysisRequestPayload abstract(const PaperAnalysisInput& input) {
        return AnalysisRequestPayload(&input);
    }
    static AnalysisRequestPayload fullText(const FullTextAnalysisInput& input) {
        return AnalysisRequestPayload(&input);
    }

    // Nothing when the payload is the abstract input.
    const FullTextAnalysisInput* fullTextInput() const;
    const PaperAnalysisInput* abstractInput() const;

    // The id the reply must carry: the input's `paperId`.
    const std::string& paperID() const;

    // The input's requested modules without any `originalAbstract` (a model
    // never writes it), the others in their order.
    std::vector<ReportModule> requestedModules() const;

private:
    explicit AnalysisRequestPayload(const PaperAnalysisInput* input)
        : m_input(input) {}
    explicit AnalysisRequestPayload(const FullTextAnalysisInput* input)
        : m_input(input) {}

    std::variant<const PaperAnalysisInput*, const FullTextAnalysisInput*> m_input;
};

} // namespace vellicor
