/*
 * Turns the subscription state into plain view values and holds the rules for which routes may be
 * opened or edited. The page calls present for a tab, while a composer without a fixed route uses
 * presentUnrouted; both end in presentComposer, which applies the route rules, filters and words
 * the rows, and adds the theme card's view. Nothing is kept between calls, so equal inputs give
 * equal views and callers can compare them to skip redrawing.
 */
#include "Views/Sources/SourcesPresenter.h"

#include "Shell/ViewText.h"

#include <algorithm>
#include <array>

namespace vellicor {

namespace {

bool sourcesTrimmedEmpty(const std::string& text) {
    return viewText(text).trimmed().isEmpty();
}

bool sourcesContains(const SubscriptionRouteState& state, SubscriptionRouteKind kind) {
    return std::find(state.kinds.begin(), state.kinds.end(), kind) != state.kinds.end();
}

} // namespace

// Kinds of journal and theme in a mixed state open journal, the first listed; theme and tracking
// open tracking. A single or mixed state with an empty list falls back to journal, because front()
// on an empty vector is undefined.
SubscriptionRouteKind SourcesPresenter::routeToOpen(const SubscriptionRouteState& state) {
    switch (state.state) {
    case SubscriptionRouteState::Case::single:
        return state.kinds.empty() ? SubscriptionRouteKind::journal : state.kinds.front();
    case SubscriptionRouteState::Case::mixed:
        // Tracking wins over the list order: it is the route a user cannot
        // undo from the composer.
        if (sourcesContains(state, SubscriptionRouteKind::tracking)) {
            return SubscriptionRouteKind::tracking;
        }
        return state.kinds.empty() ? SubscriptionRouteKind::journal : state.kinds.front();
    case SubscriptionRouteState::Case::none:
        break;
    }
    return SubscriptionRouteKind::journal;
}

// Opening a tab is a weaker right than editing in it: in a mixed state each route the workflow
// holds can be opened, though routeLocked locks them all.
bool SourcesPresenter::canOpen(const SubscriptionRouteState& state, SubscriptionRouteKind kind) {
    if (state.state == SubscriptionRouteState::Case::none) {
        return true;
    }
    return sourcesContains(state, kind);
}

bool SourcesPresenter::routeLocked(const SubscriptionRouteState& state, bool multipleThemes,
                                   SubscriptionRouteKind kind) {
    // Several theme subscriptions lock even the theme route, and a mixed state locks every kind.
    // Otherwise a single theme route locks journal and tracking but not theme, and a state without
    // a route locks nothing.
    if (multipleThemes || state.state == SubscriptionRouteState::Case::mixed) {
        return true;
    }
    return state.state == SubscriptionRouteState::Case::single && !sourcesContains(state, kind);
}

QString SourcesPresenter::tabTitle(SubscriptionRouteKind kind) {
    switch (kind) {
    case SubscriptionRouteKind::journal:
        return QStringLiteral("按期刊订阅");
    case SubscriptionRouteKind::theme:
        return QStringLiteral("按主题订阅");
    case SubscriptionRouteKind::tracking:
        break;
    }
    // Tracking leaves the switch and lands here, so the function returns a title on every path.
    return QStringLiteral("问题主动追踪");
}

QString SourcesPresenter::indexLabel(JournalIndex index) {
    return viewText(std::string(label(index)));
}

QString SourcesPresenter::filterTitle(JournalCatalogFilterIndex index) {
    switch (index) {
    case JournalCatalogFilterIndex::all:
        return QStringLiteral("全部");
    case JournalCatalogFilterIndex::ssci:
        return QStringLiteral("SSCI");
    case JournalCatalogFilterIndex::ahci:
        return QStringLiteral("A&HCI");
    case JournalCatalogFilterIndex::scie:
        return QStringLiteral("SCI");
    case JournalCatalogFilterIndex::esci:
        break;
    }
    return QStringLiteral("ESCI");
}

// Splits the sources in two: whatever is not one of these three kinds is treated as a journal
// source, both in the row filter and in the subtitle.
bool SourcesPresenter::isThemeSource(const JournalSource& source) {
    return source.sourceKind == JournalSourceKind::topicLatest ||
           source.sourceKind == JournalSourceKind::topicClassic ||
           source.sourceKind == JournalSourceKind::keywordSearch;
}

QString SourcesPresenter::journalCatalogSubtitle(const JournalCatalogEntry& entry,
                                                 const std::string& selectedCategory) {
    QStringList parts;
    parts << indexLabel(entry.index);
    // A chosen category replaces the entry's own list. With none chosen, the categories Law and
    // Policy become "Law · Policy", joined by the same separator as the outer parts, so the line
    // reads as one flat list.
    if (!sourcesTrimmedEmpty(selectedCategory)) {
        parts << viewText(selectedCategory);
    } else {
        QStringList categories;
        for (const auto& category : entry.categories) {
            categories << viewText(category);
        }
        // Always a middle part, empty when the entry has no categories.
        parts << categories.join(QStringLiteral(" · "));
    }
    const auto kind = entry.primaryIdentifierKind == JournalIdentifierKind::eissn ? QStringLiteral("eISSN")
                                                                                  : QStringLiteral("ISSN");
    parts << kind + QLatin1Char(' ') + viewText(entry.primaryIdentifier);
    return parts.join(QStringLiteral(" · "));
}

QString SourcesPresenter::journalSourceSubtitle(const JournalSource& source) {
    QStringList parts;
    // Journal sources show an identifier and leave out a missing index or a blank category. Theme
    // sources take the path below and show no identifier.
    if (!isThemeSource(source)) {
        if (source.sourceIndex) {
            parts << indexLabel(*source.sourceIndex);
        }
        if (source.selectedCategory && !sourcesTrimmedEmpty(*source.selectedCategory)) {
            parts << viewText(*source.selectedCategory);
        }
        const auto kind = source.identifierKind == JournalIdentifierKind::eissn ? QStringLiteral("eISSN")
                                                                                : QStringLiteral("ISSN");
        parts << kind + QLatin1Char(' ') + viewText(source.issn);
        return parts.join(QStringLiteral(" · "));
    }
    if (const auto hierarchy = source.topicHierarchySummary(); !hierarchy.empty()) {
        parts << viewText(hierarchy);
    }
    if (source.sourceKind == JournalSourceKind::topicLatest) {
        parts << QStringLiteral("前沿文献");
    } else if (source.sourceKind == JournalSourceKind::topicClassic) {
        // A keyword source takes its wording from the mode of its keyword subscription; without
        // one, this part is left out.
        parts << QStringLiteral("经典文献");
    } else if (source.keywordSubscription) {
        parts << (source.keywordSubscription->mode == KeywordSubscriptionMode::classic
                      ? QStringLiteral("经典文献")
                      : QStringLiteral("前沿文献"));
    }
    if (const auto threshold = source.topicThresholdSummary()) {
        parts << viewText(*threshold);
    }
    parts << QStringLiteral("索引 ") + viewText(source.allowedJournalIndicesSummary());
    if (const auto keywords = source.keywordSummary()) {
        parts << viewText(*keywords);
    }
    return parts.join(QStringLiteral(" · "));
}

// Here the tab both filters the rows and decides whether adding is allowed; presentUnrouted
// separates the two by passing no filter.
SourcesPageView SourcesPresenter::present(const SourcesInputs& in, SubscriptionRouteKind tab) {
    return presentComposer(in, tab, tab);
}

SourcesPageView SourcesPresenter::presentUnrouted(const SourcesInputs& in,
                                                  SubscriptionRouteKind editedRoute) {
    return presentComposer(in, std::nullopt, editedRoute);
}

SourcesPageView SourcesPresenter::presentComposer(const SourcesInputs& in,
                                                  std::optional<SubscriptionRouteKind> route,
                                                  SubscriptionRouteKind tab) {
    SourcesPageView view;
    const auto& state = in.routeState;
    const auto& journals = in.journals;
    const bool multipleThemes = journals.hasMultipleThemeSubscriptions();
    constexpr std::array routes{SubscriptionRouteKind::journal, SubscriptionRouteKind::theme,
                                SubscriptionRouteKind::tracking};
    // Inside this loop the name route means the tab being built and hides the parameter, which is
    // used again for the row filter below.
    for (const auto route : routes) {
        view.tabs.push_back({route, tabTitle(route), canOpen(state, route)});
    }
    const bool mixed = state.state == SubscriptionRouteState::Case::mixed;
    if (in.routeStatusText) {
        view.statusText = viewText(*in.routeStatusText);
    }
    view.statusWarns = mixed;
    view.composerStatusAlarming = mixed || multipleThemes;
    view.journalRouteLocked = routeLocked(state, multipleThemes, SubscriptionRouteKind::journal);
    view.themeRouteLocked = routeLocked(state, multipleThemes, SubscriptionRouteKind::theme);
    // Adding follows the edited tab, not the row filter, so a composer that lists all sources can
    // still be locked for the route it edits.
    view.addEnabled = !routeLocked(state, multipleThemes, tab);

    // Counts over all sources, before the route filter: two enabled journals and one enabled theme
    // give 3 on either tab.
    const auto enabledCount = std::count_if(journals.journalSources.begin(), journals.journalSources.end(),
                                            [](const JournalSource& source) { return source.enabled; });
    view.enabledSummary = QStringLiteral("%1 个订阅正在启用").arg(static_cast<qlonglong>(enabledCount));
    for (const auto& source : journals.journalSources) {
        const bool theme = isThemeSource(source);
        // No route lists everything, theme and journal list their own half, and tracking lists
        // nothing.
        const bool visible = !route                                     ? true
                             : *route == SubscriptionRouteKind::theme   ? theme
                             : *route == SubscriptionRouteKind::journal ? !theme
                                                                        : false;
        if (!visible) {
            continue;
        }
        // The switch is blocked in a mixed state alone, while editing needs an unlocked theme
        // route. With two themes and no other route, the switches work but editing is off. The
        // values are matched to SourceRowView by position, so the order must follow its fields.
        view.rows.push_back({viewText(source.id), viewText(source.displayTitle()),
                             journalSourceSubtitle(source), source.enabled, !mixed, theme,
                             !view.themeRouteLocked});
    }

    view.journalCatalogSearchText = viewText(journals.journalCatalogSearchText);
    view.journalDraftISSN = viewText(journals.journalDraftISSN);
    // An error that is present but empty counts as no error, so the composer hides its error line.
    if (journals.journalEntryError && !journals.journalEntryError->empty()) {
        view.journalEntryError = viewText(*journals.journalEntryError);
    }
    view.filterIndex = journals.journalCatalogFilterIndex;
    for (const auto& category : journals.journalCatalogCategories) {
        view.categories << viewText(category);
    }
    view.selectedCategory = viewText(journals.journalCatalogSelectedCategory);
    // Categories can be picked only after a specific index is chosen.
    view.categoryPickerEnabled = journals.journalCatalogFilterIndex != JournalCatalogFilterIndex::all;
    for (const auto& entry : journals.journalCatalogResults) {
        // Character for character: the stored ISSN is what the catalogue gave.
        const bool subscribed =
            std::any_of(journals.journalSources.begin(), journals.journalSources.end(),
                        [&](const JournalSource& source) { return source.issn == entry.primaryIdentifier; });
        view.catalogRows.push_back({entry, viewText(entry.title),
                                    journalCatalogSubtitle(entry, journals.journalCatalogSelectedCategory),
                                    subscribed ? QStringLiteral("已订阅") : QStringLiteral("添加订阅"),
                                    !subscribed});
    }
    view.catalogEmptyMessage = viewText(journals.journalCatalogEmptyStateMessage());
    view.theme = ThemeCardPresenter::present(in.theme());
    return view;
}

} // namespace vellicor
