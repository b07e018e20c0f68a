/*
 * Picks the hint for an empty topic list: a search text decides first, then the highest level not
 * yet chosen, so a missing domain is asked for before a missing field.
 */
#include "State/TopicCatalogState.h"

#include "Platform/UnicodeText.h"

namespace vellicor {

std::string TopicCatalogState::topicCatalogEmptyStateMessage() const {
    if (!isBlank(topicCatalogSearchText)) {
        return "没有找到匹配的 topic。";
    }
    if (isBlank(topicCatalogSelectedDomain)) {
        return "先选择 domain 或输入 topic 名称搜索。";
    }
    if (isBlank(topicCatalogSelectedField)) {
        return "继续选择 field。";
    }
    if (isBlank(topicCatalogSelectedSubfield)) {
        return "继续选择 subfield。";
    }
    return "当前筛选条件下没有 topic。";
}

} // namespace vellicor
