/*
 * Maps the analysis texts to and from flat JSON keys and picks the text for a report module. Both
 * public readers share one helper and differ only in whether the full-text keys may be missing.
 */
#include "Domain/AnalysisTexts.h"

#include "Platform/Json.h"

namespace vellicor {

namespace {

AnalysisTexts readAnalysisTextsWith(const Json& object, bool fullTextRequired) {
    // The six full-text keys go through this lambda, so strictness is decided in one place; a
    // missing one reads as "" when fullTextRequired is false. The other five are required either
    // way.
    const auto fullText = [&](std::string_view key) {
        return fullTextRequired ? jsonRequired<std::string>(object, key)
                                : jsonOptional<std::string>(object, key, "");
    };
    AnalysisTexts texts;
    texts.shortHook = jsonRequired<std::string>(object, "shortHook");
    texts.apaCitation = jsonRequired<std::string>(object, "apaCitation");
    texts.abstractTranslation = jsonRequired<std::string>(object, "abstractTranslation");
    texts.plainExplanation = jsonRequired<std::string>(object, "plainExplanation");
    texts.researchQuestion = fullText("researchQuestion");
    texts.methodAndEvidence = fullText("methodAndEvidence");
    texts.keyFindings = fullText("keyFindings");
    texts.contribution = fullText("contribution");
    texts.detailedArgument = fullText("detailedArgument");
    texts.limitations = fullText("limitations");
    texts.relevanceText = jsonRequired<std::string>(object, "relevanceText");
    return texts;
}

} // namespace

const std::string& AnalysisTexts::text(ReportModule module) const {
    // Static, so the returned reference stays valid after the call.
    static const std::string noText;
    switch (module) {
    case ReportModule::originalAbstract:
        return noText;
    case ReportModule::shortHook:
        return shortHook;
    case ReportModule::apaCitation:
        return apaCitation;
    case ReportModule::abstractTranslation:
        return abstractTranslation;
    case ReportModule::plainExplanation:
        return plainExplanation;
    case ReportModule::researchQuestion:
        return researchQuestion;
    case ReportModule::methodAndEvidence:
        return methodAndEvidence;
    case ReportModule::keyFindings:
        return keyFindings;
    case ReportModule::contribution:
        return contribution;
    case ReportModule::detailedArgument:
        return detailedArgument;
    case ReportModule::limitations:
        return limitations;
    case ReportModule::relevance:
        return relevanceText;
    }
    // Reached only by a value outside the listed modules. The switch has no default, which lets a
    // compiler warn when a new module is not handled.
    return noText;
}

// Sets its keys in place and leaves the record's other keys alone. Empty texts are written too, so
// an older analysis read with missing keys and written again then satisfies the strict reader.
void writeAnalysisTexts(Json& object, const AnalysisTexts& texts) {
    object["shortHook"] = texts.shortHook;
    object["apaCitation"] = texts.apaCitation;
    object["abstractTranslation"] = texts.abstractTranslation;
    object["plainExplanation"] = texts.plainExplanation;
    object["researchQuestion"] = texts.researchQuestion;
    object["methodAndEvidence"] = texts.methodAndEvidence;
    object["keyFindings"] = texts.keyFindings;
    object["contribution"] = texts.contribution;
    object["detailedArgument"] = texts.detailedArgument;
    object["limitations"] = texts.limitations;
    object["relevanceText"] = texts.relevanceText;
}

AnalysisTexts readAnalysisTexts(const Json& object) {
    return readAnalysisTextsWith(object, true);
}

AnalysisTexts readAnalysisTextsAllowingMissingFullText(const Json& object) {
    return readAnalysisTextsWith(object, false);
}

} // namespace vellicor
