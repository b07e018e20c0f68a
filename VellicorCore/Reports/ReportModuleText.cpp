/*
 * Maps a report module to the matching text field of a built report entry and returns a reference
 * into that entry, so no text is copied.
 */
#include "Reports/ReportModuleText.h"

#include "Domain/BuiltReportEntry.h"

namespace vellicor {

const std::string& moduleText(const BuiltReportEntry& entry, ReportModule module) {
    switch (module) {
    case ReportModule::originalAbstract:
        return entry.originalAbstract;
    case ReportModule::shortHook:
        return entry.shortHook;
    case ReportModule::apaCitation:
        return entry.apaCitation;
    case ReportModule::abstractTranslation:
        return entry.abstractTranslation;
    case ReportModule::plainExplanation:
        return entry.plainExplanation;
    case ReportModule::researchQuestion:
        return entry.researchQuestion;
    case ReportModule::methodAndEvidence:
        return entry.methodAndEvidence;
    case ReportModule::keyFindings:
        return entry.keyFindings;
    case ReportModule::contribution:
        return entry.contribution;
    case ReportModule::detailedArgument:
        return entry.detailedArgument;
    case ReportModule::limitations:
        return entry.limitations;
    case ReportModule::relevance:
        return entry.relevanceText;
    }
    // Reached only by a value outside the listed modules. The switch has no default label, which
    // lets a compiler warn when a new module gets no case.
    return entry.relevanceText;
}

} // namespace vellicor
