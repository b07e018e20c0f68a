/*
 * Ties the relevance module to the topics left after normalizing, so entries that normalize away
 * do not count.
 */
#include "State/ResearchState.h"

#include "Domain/ResearchTopicRules.h"

namespace vellicor {

bool ResearchState::isFullTextReportModuleSelectable(ReportModule module) const {
    if (module != ReportModule::relevance) {
        return true;
    }
    return !ResearchTopicRules::normalizeTopics(researchTopics).empty();
}

} // namespace vellicor
