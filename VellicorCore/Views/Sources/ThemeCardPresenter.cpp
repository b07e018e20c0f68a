/*
 * Turns the state of the theme card into a plain view struct and writes the user's edits back into
 * the drafts. `present` only reads its inputs: it works out the lock first, then the catalogue
 * pickers, the topic rows, the threshold, the index ticks and the keyword rows. The setters go the
 * other way and touch nothing but the `ThemeDraftsState` passed in, so an edit shows only once
 * `present` runs again on the changed drafts. Keyword rows are addressed by a zero-based row
 * number that is also their slot in the draft arrays.
 */
#include "Views/Sources/ThemeCardPresenter.h"

#include "Shell/ViewText.h"
#include "Views/Sources/SourcesPresenter.h"

#include <algorithm>
#include <array>

#include <QLocale>

namespace vellicor {

namespace {

QStringList themeCardList(const std::vector<std::string>& items) {
    QStringList list;
    for (const auto& item : items) {
        list << viewText(item);
    }
    return list;
}

// The range is half-open: with a count of 5, rows 0 to 4 pass while -1 and 5 fail. The row setters
// ask this before using `.at`, which would throw on such a row.
bool themeCardValidRow(int row, std::size_t count) {
    return row >= 0 && static_cast<std::size_t>(row) < count;
}

} // namespace

// Empty hierarchy names are not skipped, so a missing field still leaves its separator. The counts
// use the default locale's digit grouping, so 12345 reads "12,345" in a US English locale.
QString ThemeCardPresenter::topicSubtitle(const TopicCatalogEntry& entry) {
    const QLocale locale;
    return QStringList{viewText(entry.domainName), viewText(entry.fieldName), viewText(entry.subfieldName)}
               .join(QStringLiteral(" · ")) +
           QStringLiteral(" · Works ") + locale.toString(static_cast<qlonglong>(entry.worksCount)) +
           QStringLiteral(" · Citations ") + locale.toString(static_cast<qlonglong>(entry.citedByCount));
}

// Labels count from one while rows count from zero: row 1 becomes "可选关键词 2".
QString ThemeCardPresenter::keywordFieldLabel(int row) {
    return row == 0 ? QStringLiteral("关键词") : QStringLiteral("可选关键词 %1").arg(row + 1);
}

QString ThemeCardPresenter::modeTitle(TopicSubscriptionMode mode) {
    return mode == TopicSubscriptionMode::classic ? QStringLiteral("经典文献") : QStringLiteral("前沿文献");
}

// The placeholders in `present` spell out the same 100 and 30, so change both places together.
QString ThemeCardPresenter::defaultThreshold(TopicSubscriptionMode mode) {
    return mode == TopicSubscriptionMode::classic ? QStringLiteral("100") : QStringLiteral("30");
}

ThemeCardView ThemeCardPresenter::present(const ThemeCardInputs& in) {
    ThemeCardView view;
    const auto& drafts = in.drafts;
    const auto& catalog = in.catalog;
    // Must come before the topic loop, which uses the lock for each row's button.
    view.locked = SourcesPresenter::routeLocked(in.routeState, in.journals.hasMultipleThemeSubscriptions(),
                                                SubscriptionRouteKind::theme);
    view.searchText = viewText(catalog.topicCatalogSearchText);
    view.domains = themeCardList(catalog.topicCatalogDomains);
    view.fields = themeCardList(catalog.topicCatalogFields);
    view.subfields = themeCardList(catalog.topicCatalogSubfields);
    view.selectedDomain = viewText(catalog.topicCatalogSelectedDomain);
    view.selectedField = viewText(catalog.topicCatalogSelectedField);
    view.selectedSubfield = viewText(catalog.topicCatalogSelectedSubfield);
    // Each level opens only when the one above is chosen; a selection of nothing but spaces counts
    // as none.
    view.fieldEnabled = !view.selectedDomain.trimmed().isEmpty();
    view.subfieldEnabled = !view.selectedField.trimmed().isEmpty();
    if (drafts.hasSelectedThemeTopic()) {
        view.chosenTopic = viewText(drafts.selectedThemeTopicName);
        view.chosenTopicSummary = viewText(drafts.selectedThemeTopicHierarchySummary());
    }
    for (const auto& entry : catalog.topicCatalogResults) {
        TopicRowView row;
        row.entry = entry;
        row.title = viewText(entry.topicName);
        row.subtitle = topicSubtitle(entry);
        QStringList keywords;
        // Shows the first five keywords at most; a shorter list is taken whole.
        for (std::size_t index = 0; index < entry.keywords.size() && index < 5; ++index) {
            keywords << viewText(entry.keywords[index]);
        }
        row.keywords = keywords.join(QStringLiteral(" · "));
        // Matched by ID, not by the displayed name. In the button title the lock wins over the
        // choice, so a chosen topic on a locked route reads "已禁用".
        const bool chosen = entry.topicID == drafts.selectedThemeTopicID;
        row.buttonTitle = view.locked ? QStringLiteral("已禁用")
                          : chosen    ? QStringLiteral("已选择")
                                      : QStringLiteral("选择主题");
        row.buttonEnabled = !view.locked && !chosen;
        view.topics.push_back(std::move(row));
    }
    view.topicsEmptyMessage = viewText(catalog.topicCatalogEmptyStateMessage());

    view.mode = drafts.topicSubscriptionMode;
    const bool classic = view.mode == TopicSubscriptionMode::classic;
    // Reading the topic draft is enough, because `setThreshold` writes the same text to its
    // keyword twin.
    view.threshold =
        viewText(classic ? drafts.topicClassicMinCitationsDraft : drafts.topicLatestWithinDaysDraft);
    view.thresholdPlaceholder = classic ? QStringLiteral("经典值（最小引用），默认 100")
                                        : QStringLiteral("前沿值（最近天数），默认 30");
    view.thresholdExplanation =
        classic ? QStringLiteral("经典值说明：这是最小引用。") : QStringLiteral("前沿值说明：这是最近天数。");
    // The listed order is the order of the tick boxes, and an index that isn't selected still gets
    // an entry, with false.
    for (const auto index :
         {JournalIndex::ssci, JournalIndex::ahci, JournalIndex::scie, JournalIndex::esci}) {
        view.indices.emplace_back(index, drafts.selectedThemeJournalIndices.contains(index));
    }

    // At least one row is drawn even if the stored count is 0, and the upper bound keeps the slots
    // read below within `keywordSlotCount`.
    const int visible =
        std::clamp(drafts.keywordDraftVisibleCount, 1, static_cast<int>(ThemeDraftsState::keywordSlotCount));
    for (int row = 0; row < visible; ++row) {
        const auto slot = static_cast<std::size_t>(row);
        KeywordRowView keyword;
        keyword.label = keywordFieldLabel(row);
        keyword.placeholder = row == 0 ? QStringLiteral("输入英文关键词") : QStringLiteral("留空则不启用");
        keyword.term = viewText(drafts.keywordDraftTerms.at(slot));
        keyword.mode = drafts.keywordDraftModes.at(slot);
        keyword.removable = row >= 1;
        // An operator joins a row to the next one, so the last visible row has none: with 3 rows,
        // rows 0 and 1 show one. An operator stored for the last row is left out of the view.
        keyword.showsOperator = row + 1 < visible;
        if (keyword.showsOperator) {
            keyword.nextOperator = drafts.keywordDraftOperators.at(slot);
        }
        view.keywordRows.push_back(std::move(keyword));
    }
    // Tests the stored count, not the clamped one: 4 still allows another row, 5 does not.
    view.canAddKeywordRow = drafts.keywordDraftVisibleCount <= 4;
    // Without a preview, both texts keep their default values.
    if (in.keywordPreview) {
        view.expression =
            QStringLiteral("当前表达式：") + viewText(in.keywordPreview->compiledOpenAlexSearchExpression());
        view.meaning = QStringLiteral("表达式含义：") + viewText(in.keywordPreview->meaningText());
    }
    if (drafts.topicEntryError && !drafts.topicEntryError->empty()) {
        view.error = viewText(*drafts.topicEntryError);
    }
    view.saveTitle = viewText(in.journals.keywordSaveButtonTitle());
    return view;
}

// Leaves the threshold drafts alone: each mode has its own, so switching back brings the earlier
// text up again.
void ThemeCardPresenter::setMode(ThemeDraftsState& drafts, TopicSubscriptionMode mode) {
    drafts.topicSubscriptionMode = mode;
}

void ThemeCardPresenter::setThreshold(ThemeDraftsState& drafts, const std::string& text) {
    // The topic part and the keyword part share one threshold.
    if (drafts.topicSubscriptionMode == TopicSubscriptionMode::classic) {
        drafts.topicClassicMinCitationsDraft = text;
        drafts.keywordClassicMinCitationsDraft = text;
    } else {
        drafts.topicLatestWithinDaysDraft = text;
        drafts.keywordLatestWithinDaysDraft = text;
    }
}

// Resets the current mode only. In classic mode both classic drafts become "100" and the
// latest-days drafts keep their text.
void ThemeCardPresenter::restoreDefaultThreshold(ThemeDraftsState& drafts) {
    setThreshold(drafts, stateText(defaultThreshold(drafts.topicSubscriptionMode)));
}

// Repeating the same tick or untick changes nothing.
void ThemeCardPresenter::setIndex(ThemeDraftsState& drafts, JournalIndex index, bool ticked) {
    if (ticked) {
        drafts.selectedThemeJournalIndices.insert(index);
    } else {
        drafts.selectedThemeJournalIndices.erase(index);
    }
}

// Only the count grows, up to the slot limit. The slot isn't cleared, so the new row shows
// whatever term, mode and operator it already holds.
void ThemeCardPresenter::addKeywordRow(ThemeDraftsState& drafts) {
    drafts.keywordDraftVisibleCount =
        std::min(drafts.keywordDraftVisibleCount + 1, static_cast<int>(ThemeDraftsState::keywordSlotCount));
}

// The text is stored as typed, without trimming, and a row outside the slots is ignored.
void ThemeCardPresenter::setKeywordTerm(ThemeDraftsState& drafts, int row, const std::string& term) {
    if (themeCardValidRow(row, drafts.keywordDraftTerms.size())) {
        drafts.keywordDraftTerms.at(static_cast<std::size_t>(row)) = term;
    }
}

void ThemeCardPresenter::setKeywordMode(ThemeDraftsState& drafts, int row, KeywordInclusionMode mode) {
    if (themeCardValidRow(row, drafts.keywordDraftModes.size())) {
        drafts.keywordDraftModes.at(static_cast<std::size_t>(row)) = mode;
    }
}

// An empty `op` is stored too, which clears the row's operator.
void ThemeCardPresenter::setKeywordOperator(ThemeDraftsState& drafts, int row,
                                            std::optional<KeywordBooleanOperator> op) {
    if (themeCardValidRow(row, drafts.keywordDraftOperators.size())) {
        drafts.keywordDraftOperators.at(static_cast<std::size_t>(row)) = op;
    }
}

} // namespace vellicor
