/*
 * Derives the theme subscription and the editor's texts from the state's own fields, changing
 * nothing. One predicate decides what counts as a theme source, so the lookup, the count and the
 * button title agree.
 */
#include "State/JournalSubscriptionsState.h"

#include "Platform/UnicodeText.h"

#include <algorithm>

namespace vellicor {

namespace {

// Manual and catalogue journals are not theme sources.
bool isThemeSource(const JournalSource& source) {
    return source.sourceKind == JournalSourceKind::topicLatest ||
           source.sourceKind == JournalSourceKind::topicClassic ||
           source.sourceKind == JournalSourceKind::keywordSearch;
}

} // namespace

std::optional<JournalSource> JournalSubscriptionsState::currentThemeSource() const {
    const auto found = std::find_if(journalSources.begin(), journalSources.end(), isThemeSource);
    // Returns a copy, so changing it does not touch the list.
    return found == journalSources.end() ? std::nullopt : std::optional(*found);
}

bool JournalSubscriptionsState::hasMultipleThemeSubscriptions() const {
    return std::count_if(journalSources.begin(), journalSources.end(), isThemeSource) > 1;
}

std::string JournalSubscriptionsState::keywordSaveButtonTitle() const {
    return currentThemeSource() ? "更新主题订阅" : "保存主题订阅";
}

std::string JournalSubscriptionsState::journalCatalogEmptyStateMessage() const {
    // The order matters: a typed search explains an empty list before a missing index or category
    // does.
    if (!isBlank(journalCatalogSearchText)) {
        return "没有找到匹配的期刊。";
    }
    if (journalCatalogFilterIndex == JournalCatalogFilterIndex::all) {
        return "先选择索引或输入期刊名搜索。";
    }
    if (isBlank(journalCatalogSelectedCategory)) {
        return "继续选择学科范畴。";
    }
    return "当前筛选条件下没有期刊。";
}

} // namespace vellicor
