#pragma once

#include "Domain/JournalCatalogEntry.h"
#include "Domain/JournalSource.h"
#include "Domain/WorkflowRules.h"
#include "State/JournalSubscriptionsState.h"
#include "State/ThemeDraftsState.h"
#include "State/TopicCatalogState.h"
#include "State/WorkflowStoreState.h"
#include "Views/Sources/ThemeCardPresenter.h"

#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

namespace vellicor {

// What the journals page and its composer read: the concerns' own fields,
// by reference, with what the factory computes over several of them (the
// route of the selected workflow and its status line) and the keyword part
// as a save would write it (ThemeSubscriptionEditing's preview).
struct SourcesInputs {
    const WorkflowStoreState& workflows;
    const JournalSubscriptionsState& journals;
    const ThemeDraftsState& themeDrafts;
    const TopicCatalogState& topicCatalog;
    SubscriptionRouteState routeState;
    std::optional<std::string> routeStatusText;
    std::optional<KeywordSubscription> keywordPreview;

    ThemeCardInputs theme() const {
        return {journals, themeDrafts, topicCatalog, routeState, keywordPreview};
    }
};

// One route tab of the page.
struct SourcesTabView {
    SubscriptionRouteKind route = SubscriptionRouteKind::journal;
    QString title;
    bool enabled = true;

    bool operator==(const SourcesTabView&) const = default;
};

// One row of the card "当前订阅".
struct SourceRowView {
    QString id;
    QString title;
    QString subtitle;
    bool enabled = true;
    bool switchEnabled = true;
    bool themeSource = false;
    bool editEnabled = true;

    bool operator==(const SourceRowView&) const = default;
};

// One row of the journal catalogue results.
struct CatalogRowView {
    JournalCatalogEntry entry;
    QString title;
    QString subtitle;
    QString buttonTitle;
    bool buttonEnabled = true;

    bool operator==(const CatalogRowView&) const = default;
};

// The journals page and its composer as drawn for one open tab.
struct SourcesPageView {
    std::vector<SourcesTabView> tabs;
    // The line under the tab bar: orange in a mixed state, else secondary.
    std::optional<QString> statusText;
    bool statusWarns = false;
    // The composer's route status box: red when mixed or several themes.
    bool composerStatusAlarming = false;
    QString enabledSummary;
    bool addEnabled = true;
    bool journalRouteLocked = false;
    bool themeRouteLocked = false;
    std::vector<SourceRowView> rows;
    QString journalCatalogSearchText;
    QString journalDraftISSN;
    std::optional<QString> journalEntryError;
    JournalCatalogFilterIndex filterIndex = JournalCatalogFilterIndex::all;
    QStringList categories;
    QString selectedCategory;
    bool categoryPickerEnabled = false;
    std::vector<CatalogRowView> catalogRows;
    QString catalogEmptyMessage;
    ThemeCardView theme;
};

// The route rules and texts of the journals page and the subscription
// composer. Pure.
class SourcesPresenter {
public:
    // The tab the route rule opens.
    static SubscriptionRouteKind routeToOpen(const SubscriptionRouteState& state);
    static bool canOpen(const SubscriptionRouteState& state, SubscriptionRouteKind kind);
    // Whether the composer must lock what belongs to `kind`.
    static bool routeLocked(const SubscriptionRouteState& state, bool multipleThemes,
                            SubscriptionRouteKind kind);
    static QString tabTitle(SubscriptionRouteKind kind);
    static QString indexLabel(JournalIndex index);
    static QString filterTitle(JournalCatalogFilterIndex index);
    static bool isThemeSource(const JournalSource& source);
    static QString journalCatalogSubtitle(const JournalCatalogEntry& entry,
                                          const std::string& selectedCategory);
    static QString journalSourceSubtitle(const JournalSource& source);
    // The page and its composer for `tab`; `route` is the composer's fixed route.
    static SourcesPageView present(const SourcesInputs& in, SubscriptionRouteKind tab);
    // A composer with no fixed route (the first-run guide's): every source
    // listed, "添加订阅" allowed for the route its sheet edits.
    static SourcesPageView presentUnrouted(const SourcesInputs& in, SubscriptionRouteKind editedRoute);

private:
    // Rows of `route`'s sources (all without one); "添加订阅" for `tab`.
    static SourcesPageView presentComposer(const SourcesInputs& in,
                                           std::optional<SubscriptionRouteKind> route,
                                           SubscriptionRouteKind tab);
};

} // namespace vellicor
