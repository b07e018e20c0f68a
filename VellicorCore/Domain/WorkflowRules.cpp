/*
 * Checks a workflow's proposed subscriptions against those it already has and throws a
 * configuration error at the first broken rule. validateSubscriptionConfiguration is the full
 * check: topic limit, then theme rules, then the choice between journal and theme routes. Existing
 * sources matter because a set that already exceeds a limit may be kept or reduced but not
 * extended. Sources are compared by cleanup signature for this.
 */
#include "Domain/WorkflowRules.h"

#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"

#include <algorithm>

namespace vellicor::WorkflowRules {

namespace {

using Signatures = std::vector<JournalSource::CleanupSignature>;

Signatures signatures(const std::vector<JournalSource>& sources) {
    Signatures result;
    result.reserve(sources.size());
    for (const auto& source : sources) {
        result.push_back(source.cleanupSignature());
    }
    return result;
}

// Tests membership only, ignoring order and repeats; an empty subset passes.
bool isSubset(const Signatures& subset, const Signatures& superset) {
    return std::all_of(subset.begin(), subset.end(), [&](const auto& signature) {
        return std::find(superset.begin(), superset.end(), signature) != superset.end();
    });
}

std::vector<JournalSource> themeSources(const std::vector<JournalSource>& sources) {
    std::vector<JournalSource> result;
    std::copy_if(sources.begin(), sources.end(), std::back_inserter(result),
                 [](const JournalSource& source) { return isThemeKind(source.sourceKind); });
    return result;
}

} // namespace

std::set<std::string> distinctTopicIDs(const std::vector<JournalSource>& sources) {
    std::set<std::string> ids;
    for (const auto& source : sources) {
        // IDs are trimmed before they are compared, so " T1 " and "T1" count as one topic, and
        // blank IDs count as none.
        if (auto id = trimmedOrNil(source.topicID)) {
            ids.insert(std::move(*id));
        }
    }
    return ids;
}

// Yields journal or theme only, so the size is at most 2, and 2 means the sources are mixed.
std::set<SubscriptionRouteKind> subscriptionRoutes(const std::vector<JournalSource>& sources) {
    std::set<SubscriptionRouteKind> routes;
    for (const auto& source : sources) {
        routes.insert(isThemeKind(source.sourceKind) ? SubscriptionRouteKind::theme
                                                     : SubscriptionRouteKind::journal);
    }
    return routes;
}

void validateThemeSubscriptions(const std::vector<JournalSource>& sources,
                                const std::vector<JournalSource>& existingSources) {
    const auto themes = themeSources(sources);
    // With themes A and B stored, saving A and B passes and so does A alone, but A and C is
    // refused.
    if (themes.size() >= 2 && !isSubset(signatures(themes), signatures(themeSources(existingSources)))) {
        throw AppError::configuration("每个工作流最多只能保存 1 条主题订阅。");
    }
    for (const auto& source : themes) {
        // A blank topic ID counts as no topic, so the source then needs a keyword.
        const bool hasTopic = source.topicID && !isBlank(*source.topicID);
        const bool hasKeyword = source.keywordSubscription && source.keywordSubscription->hasAnyKeyword();
        if (!hasTopic && !hasKeyword) {
            throw AppError::configuration("主题订阅至少要限定 1 个 topic 或 1 个英文关键词。");
        }
        if (!source.keywordSubscription) {
            continue;
        }
        const auto validated = source.keywordSubscription->validated();
        // Kinds other than the two below keep the keyword mode itself, so the comparison cannot
        // fail for them. A topicLatest source whose keywords are in classic mode is refused.
        auto sourceMode = validated.mode;
        if (source.sourceKind == JournalSourceKind::topicLatest) {
            sourceMode = KeywordSubscriptionMode::latest;
        } else if (source.sourceKind == JournalSourceKind::topicClassic) {
            sourceMode = KeywordSubscriptionMode::classic;
        }
        if (validated.mode != sourceMode) {
            throw AppError::configuration("主题订阅的 topic/关键词抓取模式需要保持一致。");
        }
    }
}

void validateSubscriptionConfiguration(const std::vector<JournalSource>& sources,
                                       const std::vector<JournalSource>& existingSources) {
    // Counts across all sources, journal ones included, before any theme rule runs.
    if (distinctTopicIDs(sources).size() > 1) {
        throw AppError::configuration("每个工作流最多只能限定 1 个 topic。");
    }
    validateThemeSubscriptions(sources, existingSources);
    if (subscriptionRoutes(sources).size() < 2) {
        return;
    }
    // A workflow on one route, or with no sources yet, cannot become mixed.
    if (subscriptionRoutes(existingSources).size() < 2) {
        throw AppError::configuration("每个工作流只能选择一种订阅链路：期刊或主题。");
    }
    // An already mixed workflow may only shrink: from J1, J2, T1 the set J1, T1 passes this test,
    // while J1, T1, J3 does not.
    if (!isSubset(signatures(sources), signatures(existingSources))) {
        throw AppError::configuration(
            "当前工作流存在混合订阅链路，请先删除到只剩一种订阅链路后再继续编辑订阅。");
    }
}

const char* routeLabel(SubscriptionRouteKind kind) {
    switch (kind) {
    case SubscriptionRouteKind::journal:
        return "期刊";
    case SubscriptionRouteKind::theme:
        return "主题";
    // Leaves the switch to share the final return, so the function gives a label for every value.
    case SubscriptionRouteKind::tracking:
        break;
    }
    return "问题主动追踪";
}

} // namespace vellicor::WorkflowRules
