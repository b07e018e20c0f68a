#pragma once

#include "Domain/JournalSource.h"
#include "Platform/EnumText.h"

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellicor {

// The subscription route a workflow follows; the stored value is its identity.
enum class SubscriptionRouteKind { journal, theme, tracking };

template <>
struct EnumTextTable<SubscriptionRouteKind> {
    static constexpr std::pair<SubscriptionRouteKind, std::string_view> entries[] = {
        {SubscriptionRouteKind::journal, "journal"},
        {SubscriptionRouteKind::theme, "theme"},
        {SubscriptionRouteKind::tracking, "tracking"},
    };
};

// The route situation of a workflow, for the pages; no stored form.
struct SubscriptionRouteState {
    enum class Case { single, mixed, none };

    Case state = Case::none;
    // One kind for `single`, several for `mixed`, none for `none`.
    std::vector<SubscriptionRouteKind> kinds;

    static SubscriptionRouteState single(SubscriptionRouteKind kind) { return {Case::single, {kind}}; }
    static SubscriptionRouteState mixed(std::vector<SubscriptionRouteKind> kinds) {
        return {Case::mixed, std::move(kinds)};
    }
    static SubscriptionRouteState none() { return {Case::none, {}}; }

    bool operator==(const SubscriptionRouteState&) const = default;
};

// The rules the subscription sources of one workflow obey before they are
// saved: one route (journals or a theme), at most one theme subscription, at
// most one OpenAlex topic, and every theme naming a topic or keywords with
// one fetch mode. A list whose sources are all unchanged copies of the
// stored ones (by cleanup signature) may still be saved, so a workflow that
// breaks a rule can be edited down. Stateless and pure.
namespace WorkflowRules {

// The title of the main window's workflow-limit notice; the pages match on it.
inline constexpr std::string_view limitMessage = "Attention is all your need";

// The trimmed non-blank topic ids of every source, whatever its kind or flag.
std::set<std::string> distinctTopicIDs(const std::vector<JournalSource>& sources);

// The route's name in the texts: "期刊", "主题", "问题主动追踪".
const char* routeLabel(SubscriptionRouteKind kind);

// `journal` for journal sources and `theme` for theme sources; never `tracking`.
std::set<SubscriptionRouteKind> subscriptionRoutes(const std::vector<JournalSource>& sources);

// Throws AppError::configuration, or the failure of KeywordSubscription::validated().
void validateThemeSubscriptions(const std::vector<JournalSource>& sources,
                                const std::vector<JournalSource>& existingSources);

// The check callers use: topic limit, theme rules, then one route. Throws
// AppError::configuration, or the failure of KeywordSubscription::validated().
void validateSubscriptionConfiguration(const std::vector<JournalSource>& sources,
                                       const std::vector<JournalSource>& existingSources);

} // namespace WorkflowRules

} // namespace vellicor
