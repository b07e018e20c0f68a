/*
 * Turns the editor's drafts into the workflow's theme source and back. Saving checks the drafts as
 * a whole, then writes the source, clears the entry errors and persists the workflow, so a refused
 * draft changes nothing but the error texts. Loading goes the other way, resetting the drafts from
 * a source or to defaults and leaving the keyword rows to a second step. Saving and the preview
 * build the keywords through the same function. Thresholds stay text in the drafts and become
 * numbers only through the shared parser.
 */
#include "State/ThemeSubscriptionEditing.h"

#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"
#include "State/JournalSubscriptions.h"
#include "State/JournalSubscriptionsConcern.h"
#include "State/MessagesConcern.h"
#include "State/StateContext.h"
#include "State/StateEnvironment.h"
#include "State/ThemeDraftsConcern.h"
#include "State/WorkflowPersist.h"
#include "State/WorkflowStore.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <set>
#include <utility>
#include <vector>

namespace vellicor {

namespace {

// The keywords take the mode of the theme instead of one of their own, so both parts of a theme
// source agree. Anything but classic becomes latest.
KeywordSubscriptionMode themeKeywordMode(TopicSubscriptionMode mode) {
    return mode == TopicSubscriptionMode::classic ? KeywordSubscriptionMode::classic
                                                  : KeywordSubscriptionMode::latest;
}

// Blank text becomes an absent value, so spaces alone are not stored as a name. Other text is kept
// as it is, without trimming.
std::optional<std::string> themeTextOrNone(const std::string& text) {
    return isBlank(text) ? std::nullopt : std::optional(text);
}

std::string themeDecimalOr(const std::optional<std::int64_t>& value, const char* fallback) {
    return value ? std::to_string(*value) : std::string(fallback);
}

// Has to match the initial set in ThemeDraftsState, or loading without a source would select other
// indices than a fresh draft does. The static lives until the program ends, so the returned
// reference stays valid.
const std::set<JournalIndex>& themeAllIndices() {
    static const std::set<JournalIndex> all{JournalIndex::ssci, JournalIndex::ahci, JournalIndex::scie,
                                            JournalIndex::esci};
    return all;
}

} // namespace

// Accepts surrounding spaces and one leading plus, then wants plain ASCII digits and a value above
// zero. So " +30 " gives 30, while "3.5", "++5", "0" and empty text give nothing. Callers that
// need a number use validatedThreshold, which turns nothing into an error.
std::optional<std::int64_t> ThemeSubscriptionEditing::parsedPositiveThreshold(const std::string& rawValue) {
    auto text = trimmed(rawValue);
    // std::from_chars reads a minus but no plus, so the plus has to go before parsing.
    if (!text.empty() && text.front() == '+') {
        text.erase(0, 1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    // The minus is skipped for the digit test only: "-5" passes here, parses as -5 and is refused
    // by the check on the value.
    const auto digits =
        text.empty() || text.front() != '-' ? std::string_view(text) : std::string_view(text).substr(1);
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    // A number too large for 64 bits, such as twenty nines, is reported as an error instead of
    // wrapping. Comparing the end pointer makes sure the whole text was read.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) {
        return std::nullopt;
    }
    return value;
}

// The mode picks only the wording of the error; the accepted range is the same for both. On
// saving, checkedThemeDrafts catches the exception and stores its text as the entry errors.
std::int64_t ThemeSubscriptionEditing::validatedThreshold(TopicSubscriptionMode mode,
                                                          const std::string& rawValue) {
    if (const auto value = parsedPositiveThreshold(rawValue)) {
        return *value;
    }
    throw AppError::configuration(mode == TopicSubscriptionMode::classic
                                      ? "最低被引数需要填写大于 0 的整数。"
                                      : "最近 N 天需要填写大于 0 的整数。");
}

// Same range for the keyword numbers, but the messages name the keyword mode so that the user can
// tell which number field was refused.
std::int64_t ThemeSubscriptionEditing::validatedThreshold(KeywordSubscriptionMode mode,
                                                          const std::string& rawValue) {
    if (const auto value = parsedPositiveThreshold(rawValue)) {
        return *value;
    }
    throw AppError::configuration(mode == KeywordSubscriptionMode::classic
                                      ? "关键词经典模式的最低被引数需要填写大于 0 的整数。"
                                      : "关键词前沿模式的最近 N 天需要填写大于 0 的整数。");
}

// Returns nothing when all keyword rows are blank, which is no error here because a theme may rest
// on its topic alone. The keyword threshold is then not checked either, so a bad number there does
// not block saving. With keywords present it throws on a missing operator or a bad threshold.
std::optional<KeywordSubscription>
ThemeSubscriptionEditing::buildOptionalKeywordSubscriptionFromDrafts(TopicSubscriptionMode mode) const {
    const auto& drafts = m_parts.themeDrafts.state();
    KeywordSubscription subscription;
    for (std::size_t row = 0; row < drafts.keywordDraftTerms.size(); ++row) {
        auto keyword = trimmed(drafts.keywordDraftTerms[row]);
        if (keyword.empty()) {
            continue;
        }
        // With rows 0, 2 and 4 filled, the second keyword takes operator slot 0 and the third
        // takes slot 1. Five keywords reach slot 3, the last one, and n keywords end up with n - 1
        // operators.
        if (!subscription.clauses.empty()) {
            // The operators are taken in the order the keywords are, not by row.
            const auto slot = subscription.clauses.size() - 1;
            if (slot >= drafts.keywordDraftOperators.size() || !drafts.keywordDraftOperators[slot]) {
                throw AppError::configuration("请为每两个相邻关键词选择 AND 或 OR。");
            }
            subscription.operators.push_back(*drafts.keywordDraftOperators[slot]);
        }
        // The inclusion mode is taken by row, unlike the operator, because it belongs to this one
        // keyword.
        subscription.clauses.push_back({std::move(keyword), drafts.keywordDraftModes[row]});
    }
    if (subscription.clauses.empty()) {
        return std::nullopt;
    }
    subscription.mode = themeKeywordMode(mode);
    // Only the threshold of the active mode is read, so text left in the other field is neither
    // checked nor stored.
    if (subscription.mode == KeywordSubscriptionMode::classic) {
        subscription.classicMinCitations =
            validatedThreshold(KeywordSubscriptionMode::classic, drafts.keywordClassicMinCitationsDraft);
    } else {
        subscription.latestWithinDays =
            validatedThreshold(KeywordSubscriptionMode::latest, drafts.keywordLatestWithinDaysDraft);
    }
    return subscription.validated();
}

// Without a selected workflow this does nothing. A route restriction or a refused draft ends it
// before the source is touched, leaving its message in the drafts.
QCoro::Task<> ThemeSubscriptionEditing::saveThemeSubscription() {
    const auto workflowID = m_parts.context.workflowStore().state().selectedWorkflowID;
    if (!workflowID) {
        co_return;
    }
    auto& themes = m_parts.themeDrafts;
    if (auto restriction =
            m_parts.journalEditing.subscriptionRouteRestrictionMessage(SubscriptionRouteKind::theme)) {
        themes.update([&](ThemeDraftsState& state) { state.topicEntryError = std::move(restriction); });
        co_return;
    }
    // Has to be read before the write, which adds a theme source when there is none; afterwards a
    // new subscription would be announced as an update.
    const bool hadThemeSource = m_parts.journals.state().currentThemeSource().has_value();
    const auto checked = checkedThemeDrafts();
    if (!checked) {
        co_return;
    }
    writeThemeSource(*workflowID, *checked);
    themes.update([](ThemeDraftsState& state) {
        state.topicEntryError = std::nullopt;
        state.keywordEntryError = std::nullopt;
    });
    m_parts.context.messages().setStatusBannerMessage(
        std::string(hadThemeSource ? "已更新主题订阅。" : "已添加主题订阅。"));
    // The first suspension of the operation. Checking and writing above run in one go on the main
    // thread, so the drafts cannot change between them.
    co_await m_parts.persist.saveCurrentWorkflow(false);
}

// Gathers what the write needs from the drafts, or records why they were refused and returns
// nothing. It is const although it sets the errors, since they live in the drafts concern and not
// in this object.
std::optional<ThemeSubscriptionEditing::CheckedThemeDrafts>
ThemeSubscriptionEditing::checkedThemeDrafts() const {
    const auto& drafts = m_parts.themeDrafts.state();
    const auto mode = drafts.topicSubscriptionMode;
    CheckedThemeDrafts checked;
    std::optional<std::string> failure;
    try {
        // The theme's own threshold comes first and the first exception ends the checks, so the
        // user sees one problem at a time.
        checked.threshold = validatedThreshold(mode, mode == TopicSubscriptionMode::classic
                                                         ? drafts.topicClassicMinCitationsDraft
                                                         : drafts.topicLatestWithinDaysDraft);
        checked.keywords = buildOptionalKeywordSubscriptionFromDrafts(mode);
        // Either a topic or at least one keyword is enough; with neither, the subscription would
        // match on nothing but time or citations.
        if (isBlank(drafts.selectedThemeTopicID) && !checked.keywords) {
            throw AppError::configuration("主题订阅至少要限定 topic 或英文关键词中的一种。");
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!failure) {
        return checked;
    }
    // The same message goes to both fields, because the check covers the topic and the keyword
    // part together.
    m_parts.themeDrafts.update([&](ThemeDraftsState& state) {
        state.topicEntryError = failure;
        state.keywordEntryError = failure;
    });
    return std::nullopt;
}

// Expects drafts that checkedThemeDrafts has accepted, with no change to them since: the mode is
// read again here and must be the one the threshold was checked for.
void ThemeSubscriptionEditing::writeThemeSource(const std::string& workflowID,
                                                const CheckedThemeDrafts& checked) {
    const auto drafts = m_parts.themeDrafts.state();
    const auto mode = drafts.topicSubscriptionMode;
    std::vector<JournalIndex> indices(drafts.selectedThemeJournalIndices.begin(),
                                      drafts.selectedThemeJournalIndices.end());
    // The set is ordered by enum value; sorting by text makes the stored order independent of how
    // the enum is declared.
    std::sort(indices.begin(), indices.end(),
              [](JournalIndex a, JournalIndex b) { return enumText(a) < enumText(b); });
    const auto now = m_parts.context.now();
    // Shared by the update and the insert, so both store the same fields. It leaves id, workflow,
    // enabled flag and creation time alone, and an updated source keeps them.
    const auto write = [&](JournalSource& source) {
        source.issn = std::string("theme:") + std::string(enumText(mode));
        source.sourceKind = mode == TopicSubscriptionMode::classic ? JournalSourceKind::topicClassic
                                                                   : JournalSourceKind::topicLatest;
        source.identifierKind = JournalIdentifierKind::issn;
        source.topicID = trimmedOrNil(drafts.selectedThemeTopicID);
        source.topicName = themeTextOrNone(drafts.selectedThemeTopicName);
        source.topicDomainID = themeTextOrNone(drafts.selectedThemeTopicDomainID);
        source.topicDomainName = themeTextOrNone(drafts.selectedThemeTopicDomainName);
        source.topicFieldID = themeTextOrNone(drafts.selectedThemeTopicFieldID);
        source.topicFieldName = themeTextOrNone(drafts.selectedThemeTopicFieldName);
        source.topicSubfieldID = themeTextOrNone(drafts.selectedThemeTopicSubfieldID);
        source.topicSubfieldName = themeTextOrNone(drafts.selectedThemeTopicSubfieldName);
        // Exactly one of the two thresholds is set. Switching from latest with 30 days to classic
        // with 100 citations therefore removes the 30 and stores the 100.
        source.latestWithinDays =
            mode == TopicSubscriptionMode::latest ? std::optional(checked.threshold) : std::nullopt;
        source.classicMinCitations =
            mode == TopicSubscriptionMode::classic ? std::optional(checked.threshold) : std::nullopt;
        source.keywordSubscription = checked.keywords;
        source.allowedJournalIndices = indices;
        source.updatedAt = now;
    };
    const auto newID = m_parts.journalEditing.newSourceID();
    // The first source of a theme kind is overwritten in place and a new one is added only when
    // none exists, so repeated saves do not pile up theme sources. A new source gets the same time
    // for creation and update.
    m_parts.journals.update([&](JournalSubscriptionsState& state) {
        auto& sources = state.journalSources;
        const auto found = std::find_if(sources.begin(), sources.end(), [](const JournalSource& source) {
            return isThemeKind(source.sourceKind);
        });
        if (found != sources.end()) {
            write(*found);
        } else {
            JournalSource source;
            source.id = newID;
            source.workflowID = workflowID;
            source.enabled = true;
            source.createdAt = now;
            write(source);
            sources.push_back(std::move(source));
        }
        // Sorted again after either path, since a new or changed source may belong elsewhere in
        // the list.
        JournalSubscriptions::sortJournalSources(sources);
    });
}

// Without a source the drafts go back to their defaults: latest mode, 30 days, 100 citations, all
// indices, no topic and no keywords. With one, absent thresholds still show those defaults.
void ThemeSubscriptionEditing::loadThemeDrafts(const std::optional<JournalSource>& source) {
    auto mode = TopicSubscriptionMode::latest;
    // The source kind decides the mode when it is one of the two theme kinds. For another kind the
    // mode of its keywords is used, so classic keywords load as a classic theme.
    if (source) {
        if (source->sourceKind == JournalSourceKind::topicClassic) {
            mode = TopicSubscriptionMode::classic;
        } else if (source->sourceKind != JournalSourceKind::topicLatest && source->keywordSubscription &&
                   source->keywordSubscription->mode == KeywordSubscriptionMode::classic) {
            mode = TopicSubscriptionMode::classic;
        }
    }
    m_parts.themeDrafts.update([&](ThemeDraftsState& state) {
        state.topicSubscriptionMode = mode;
        state.topicLatestWithinDaysDraft =
            themeDecimalOr(source ? source->latestWithinDays : std::nullopt, "30");
        state.topicClassicMinCitationsDraft =
            themeDecimalOr(source ? source->classicMinCitations : std::nullopt, "100");
        if (source) {
            const auto indices = source->effectiveAllowedJournalIndices();
            state.selectedThemeJournalIndices = {indices.begin(), indices.end()};
        } else {
            state.selectedThemeJournalIndices = themeAllIndices();
        }
    });
    // Topic id and names are loaded together or cleared together. A source without an id leaves no
    // names from an earlier selection behind, which would otherwise be saved along with it.
    if (source && source->topicID && !isBlank(*source->topicID)) {
        m_parts.themeDrafts.update([&](ThemeDraftsState& state) {
            state.selectedThemeTopicID = *source->topicID;
            state.selectedThemeTopicName = source->topicName.value_or("");
            state.selectedThemeTopicDomainID = source->topicDomainID.value_or("");
            state.selectedThemeTopicDomainName = source->topicDomainName.value_or("");
            state.selectedThemeTopicFieldID = source->topicFieldID.value_or("");
            state.selectedThemeTopicFieldName = source->topicFieldName.value_or("");
            state.selectedThemeTopicSubfieldID = source->topicSubfieldID.value_or("");
            state.selectedThemeTopicSubfieldName = source->topicSubfieldName.value_or("");
        });
    } else {
        clearThemeTopicSelection();
    }
    applyKeywordDrafts(source ? source->keywordSubscription : std::nullopt, mode);
}

// Rebuilds the keyword rows from a stored subscription, validating it again first because stored
// data may no longer meet the rules.
void ThemeSubscriptionEditing::applyKeywordDrafts(const std::optional<KeywordSubscription>& subscription,
                                                  TopicSubscriptionMode mode) {
    static_cast<void>(mode);
    std::optional<KeywordSubscription> valid;
    if (subscription) {
        try {
            valid = subscription->validated();
        } catch (const std::exception&) {
            // A stored subscription that no longer passes leaves the rows reset.
        }
    }
    // Resets the rows before filling them, so a subscription with two keywords does not keep the
    // third from the previous draft.
    m_parts.themeDrafts.update([&](ThemeDraftsState& state) {
        state.keywordLatestWithinDaysDraft = "30";
        state.keywordClassicMinCitationsDraft = "100";
        state.keywordDraftTerms.fill("");
        state.keywordDraftModes.fill(KeywordInclusionMode::include);
        state.keywordDraftOperators.fill(std::nullopt);
        state.keywordDraftVisibleCount = 1;
        if (!valid) {
            return;
        }
        state.keywordLatestWithinDaysDraft = themeDecimalOr(valid->latestWithinDays, "30");
        state.keywordClassicMinCitationsDraft = themeDecimalOr(valid->classicMinCitations, "100");
        // Clauses fill the rows from 0 without gaps, so operator i again sits between rows i and i
        // + 1. The bounds on the arrays drop what exceeds the five rows.
        for (std::size_t i = 0; i < valid->clauses.size() && i < state.keywordDraftTerms.size(); ++i) {
            state.keywordDraftTerms[i] = valid->clauses[i].keyword;
            state.keywordDraftModes[i] = valid->clauses[i].inclusionMode;
        }
        for (std::size_t i = 0; i < valid->operators.size() && i < state.keywordDraftOperators.size(); ++i) {
            state.keywordDraftOperators[i] = valid->operators[i];
        }
        // Between one and five rows are shown: no clauses give 1, three give 3 and seven would
        // give 5.
        state.keywordDraftVisibleCount =
            std::max(1, static_cast<int>(std::min<std::size_t>(valid->clauses.size(), 5)));
    });
}

// Loads the source with this id into the main drafts, replacing what was typed there. An unknown
// id, or one of a source that is no theme, is ignored without a message.
void ThemeSubscriptionEditing::startEditingTopicSubscription(const std::string& id) {
    if (auto restriction =
            m_parts.journalEditing.subscriptionRouteRestrictionMessage(SubscriptionRouteKind::theme)) {
        m_parts.themeDrafts.update(
            [&](ThemeDraftsState& state) { state.topicEntryError = std::move(restriction); });
        return;
    }
    const auto& sources = m_parts.journals.state().journalSources;
    const auto found = std::find_if(sources.begin(), sources.end(), [&](const JournalSource& source) {
        return source.id == id && isThemeKind(source.sourceKind);
    });
    if (found == sources.end()) {
        return;
    }
    // The parameter is an optional, so the source is copied into a temporary here, and loading
    // does not depend on the list element staying in place.
    loadThemeDrafts(*found);
    m_parts.context.messages().setStatusBannerMessage(std::string("已载入主题订阅，可在上方继续编辑。"));
}

// Takes over the whole entry at once, so the id and the hierarchy names belong to the same topic.
// The entry error goes too, as it may have been about the missing topic.
void ThemeSubscriptionEditing::selectThemeTopic(const TopicCatalogEntry& entry) {
    m_parts.themeDrafts.update([&](ThemeDraftsState& state) {
        state.selectedThemeTopicID = entry.topicID;
        state.selectedThemeTopicName = entry.topicName;
        state.selectedThemeTopicDomainID = entry.domainID;
        state.selectedThemeTopicDomainName = entry.domainName;
        state.selectedThemeTopicFieldID = entry.fieldID;
        state.selectedThemeTopicFieldName = entry.fieldName;
        state.selectedThemeTopicSubfieldID = entry.subfieldID;
        state.selectedThemeTopicSubfieldName = entry.subfieldName;
        state.topicEntryError = std::nullopt;
    });
}

void ThemeSubscriptionEditing::clearThemeTopicSelection() {
    m_parts.themeDrafts.update([](ThemeDraftsState& state) {
        for (auto* field : {&state.selectedThemeTopicID, &state.selectedThemeTopicName,
                            &state.selectedThemeTopicDomainID, &state.selectedThemeTopicDomainName,
                            &state.selectedThemeTopicFieldID, &state.selectedThemeTopicFieldName,
                            &state.selectedThemeTopicSubfieldID, &state.selectedThemeTopicSubfieldName}) {
            field->clear();
        }
    });
}

// Rows count from 0, and the first one cannot be removed because the editor keeps at least one.
// Rows 1 to 4 are accepted; any other value is ignored.
void ThemeSubscriptionEditing::removeKeywordDraftClause(int row) {
    constexpr int keywordRows = static_cast<int>(ThemeDraftsState::keywordSlotCount);
    constexpr int operatorSlots = keywordRows - 1;
    if (row < 1 || row >= keywordRows) {
        return;
    }
    m_parts.themeDrafts.update([&](ThemeDraftsState& state) {
        const auto index = static_cast<std::size_t>(row);
        // The removed row no longer counts: its keyword, mode and both
        // operators beside it go.
        state.keywordDraftTerms[index].clear();
        state.keywordDraftModes[index] = KeywordInclusionMode::include;
        if (operatorSlots >= row) {
            state.keywordDraftOperators[index - 1] = std::nullopt;
        }
        // The last row has no operator after it: five rows have operator slots 0 to 3, so row 4
        // would index past the array.
        if (row < operatorSlots) {
            state.keywordDraftOperators[index] = std::nullopt;
        }
        // Ends one past the highest filled row, so with rows 0 and 1 filled it is 2. Starting from
        // 1 keeps a row visible when all are blank.
        int last = 1;
        for (int i = 0; i < keywordRows; ++i) {
            if (!isBlank(state.keywordDraftTerms[static_cast<std::size_t>(i)])) {
                last = i + 1;
            }
        }
        state.keywordDraftVisibleCount = std::min({row, last, 5});
    });
}

// Shows what saving would store while the drafts are complete, and otherwise the keywords of the
// current theme source. Errors are swallowed here and not written to the drafts, so typing does
// not raise messages.
std::optional<KeywordSubscription> ThemeSubscriptionEditing::keywordPreviewSubscription() const {
    try {
        // Blank rows give nothing without throwing, and this case too goes on to the stored
        // keywords.
        if (auto built = buildOptionalKeywordSubscriptionFromDrafts(
                m_parts.themeDrafts.state().topicSubscriptionMode)) {
            return built;
        }
    } catch (const std::exception&) {
        // An unfinished draft falls back to what is stored.
    }
    const auto source = m_parts.journals.state().currentThemeSource();
    if (!source || !source->keywordSubscription) {
        return std::nullopt;
    }
    // Stored keywords that no longer pass validation give no preview instead of an error.
    try {
        return source->keywordSubscription->validated();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace vellicor
