/*
 * Chooses the label shown for the Notion target.
 */
#include "State/OutputsState.h"

#include "Platform/UnicodeText.h"

namespace vellicor {

std::string OutputsState::notionTargetDisplayText() const {
    // With "abc" picked, a typed " abc " still shows the name, while "abcd" shows the typed id.
    if (!isBlank(notionTargetName) && selectedNotionTargetID == trimmed(notionDatabaseID)) {
        return "Data Source · " + notionTargetName;
    }
    if (!isBlank(notionDatabaseID)) {
        return "Data Source · " + notionDatabaseID;
    }
    return "尚未选择 Notion 目标";
}

} // namespace vellicor
