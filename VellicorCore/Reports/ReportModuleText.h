#pragma once

#include "Domain/ReportModule.h"

#include <string>

namespace vellicor {

// The text an entry shows under a module: the paper's original abstract for
// `originalAbstract`, the relevance explanation for `relevance`, otherwise
// the analysis text of the same name. Works on any entry that carries those
// fields (the built report's entries and the PDF's). The reference lives as
// long as the entry.
template <class Entry>
const std::string& moduleText(const Entry& entry, ReportModule module) {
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
    return entry.relevanceText;
}

} // namespace vellicor
