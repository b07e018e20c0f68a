#pragma once

#include "Domain/ReportModule.h"
#include "Platform/JsonFwd.h"

#include <string>
#include <utility>

namespace vellicor {

// The eleven texts the model writes about one paper, one per report module
// (the original abstract is the paper's own and not among them). Records that
// carry an analysis embed this one value, so it is copied whole.
struct AnalysisTexts {
    std::string shortHook;
    std::string apaCitation;
    std::string abstractTranslation;
    std::string plainExplanation;
    std::string researchQuestion;
    std::string methodAndEvidence;
    std::string keyFindings;
    std::string contribution;
    std::string detailedArgument;
    std::string limitations;
    std::string relevanceText;

    // The text shown under a module: `relevance` shows `relevanceText`, every
    // other module the text of its name. The original abstract has no
    // analysis text and gives the empty text. The reference lives as long as
    // this value.
    const std::string& text(ReportModule module) const;

    // The text under a module where the entry also shows the paper's own
    // abstract: that abstract for `originalAbstract`, otherwise text(module).
    const std::string& text(ReportModule module, const std::string& originalAbstract) const {
        return module == ReportModule::originalAbstract ? originalAbstract : text(module);
    }
    std::string& text(ReportModule module, std::string& originalAbstract) {
        return const_cast<std::string&>(std::as_const(*this).text(module, std::as_const(originalAbstract)));
    }

    bool operator==(const AnalysisTexts&) const = default;
};

// The texts sit flat among the keys of the record that embeds them (stored
// and sent forms keep one flat object), so writing adds the eleven keys to an
// existing object and reading takes them from one.
void writeAnalysisTexts(Json& object, const AnalysisTexts& texts);

// Every key is required.
AnalysisTexts readAnalysisTexts(const Json& object);

// The six texts only a full-text analysis writes (researchQuestion to
// limitations) read as empty text when missing, so analyses stored before
// they existed still read; the others are required.
AnalysisTexts readAnalysisTextsAllowingMissingFullText(const Json& object);

} // namespace vellicor
