/*
 * Answers questions about the chosen topic; names are joined from domain to subfield with blank
 * ones skipped, so "A", "" and "C" give "A · C".
 */
#include "State/ThemeDraftsState.h"

#include "Platform/UnicodeText.h"

namespace vellicor {

std::string ThemeDraftsState::selectedThemeTopicHierarchySummary() const {
    std::string summary;
    for (const auto* part :
         {&selectedThemeTopicDomainName, &selectedThemeTopicFieldName, &selectedThemeTopicSubfieldName}) {
        if (!isBlank(*part)) {
            summary += (summary.empty() ? "" : " · ") + *part;
        }
    }
    return summary;
}

bool ThemeDraftsState::hasSelectedThemeTopic() const {
    return !isBlank(selectedThemeTopicID);
}

} // namespace vellicor
