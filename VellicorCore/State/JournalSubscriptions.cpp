/*
 * Edits the selected workflow's journal sources and decides whether a subscription route may be
 * edited. Both additions follow one path: the route check, ISSN normalization, a duplicate check,
 * then appendSource, which completes the record, inserts it in order and saves the workflow. A
 * refusal on that path ends in journalEntryError and leaves the list untouched. Every edit changes
 * the shared state before awaiting the save, which is handed no source of its own.
 */
#include "State/JournalSubscriptions.h"

#include "Platform/UnicodeText.h"
#include "Retrieval/ISSNParser.h"
#include "State/DerivedState.h"
#include "State/JournalSubscriptionsConcern.h"
#include "State/MessagesConcern.h"
#include "State/StateContext.h"
#include "State/StateEnvironment.h"
#include "State/WorkflowPersist.h"
#include "State/WorkflowStore.h"

#include <algorithm>
#include <utility>

#include <QString>

namespace vellicor {

namespace {

constexpr const char* journalMixedRoutesText =
    "当前工作流存在混合订阅链路，请先删除到只剩一种订阅链路后再继续编辑订阅。";
constexpr const char* journalInvalidISSNText = "ISSN 格式无效。";

void journalRemoveAll(std::string& text, char c) {
    text.erase(std::remove(text.begin(), text.end(), c), text.end());
}

} // namespace

std::string JournalSubscriptions::newSourceID() const {
    return m_context.environment().makeUUID();
}

std::optional<std::string>
JournalSubscriptions::subscriptionRouteRestrictionMessage(SubscriptionRouteKind kind) const {
    // Comes before the route comparison, so several theme sources block every kind, even the one
    // already in use.
    if (m_journals.state().hasMultipleThemeSubscriptions()) {
        return "当前工作流包含多条历史主题订阅，请先删除到只剩 1 条后再继续编辑。";
    }
    const auto route = m_derived.subscriptionRouteState();
    switch (route.state) {
    case SubscriptionRouteState::Case::none:
        return std::nullopt;
    case SubscriptionRouteState::Case::mixed:
        return journalMixedRoutesText;
    case SubscriptionRouteState::Case::single:
        break;
    }
    // Relies on the single state carrying at least one kind. With journals present, asking for
    // journals passes and asking for another kind returns the text naming both routes.
    const auto present = route.kinds.front();
    if (present == kind) {
        return std::nullopt;
    }
    return std::string("当前工作流已选择") + WorkflowRules::routeLabel(present) + "订阅链路。如需改用" +
           WorkflowRules::routeLabel(kind) + "，请先删除现有订阅。";
}

// Exactly one of the two fields is set in the answer. For example, " 2434 561x " is trimmed,
// upper-cased and stripped to "2434561X", then rebuilt as "2434-561X" for the validity check. Only
// plain hyphens and spaces are stripped: an en dash stays in, takes three UTF-8 bytes and fails
// the length test.
JournalSubscriptions::ISSNDraft JournalSubscriptions::normalizedISSNDraft(const std::string& draft) {
    const auto text = trimmed(draft);
    if (text.empty()) {
        return {std::nullopt, "请先输入 ISSN。"};
    }
    auto compact = QString::fromStdString(text).toUpper().toStdString();
    journalRemoveAll(compact, '-');
    journalRemoveAll(compact, ' ');
    // Eight bytes: any character outside ASCII could not pass the check
    // digit anyway, so it is refused with the same text.
    if (compact.size() != 8) {
        return {std::nullopt, journalInvalidISSNText};
    }
    const auto issn = compact.substr(0, 4) + "-" + compact.substr(4);
    if (!ISSNParser::isValid(issn)) {
        return {std::nullopt, journalInvalidISSNText};
    }
    return {issn, std::nullopt};
}

void JournalSubscriptions::sortJournalSources(std::vector<JournalSource>& sources) {
    // Lower-casing makes "Brain" and "brain" tie on title, so the key decides between them.
    // Sources equal in both keep their present order.
    std::stable_sort(sources.begin(), sources.end(), [](const JournalSource& a, const JournalSource& b) {
        const auto titleA = lowercased(a.displayTitle());
        const auto titleB = lowercased(b.displayTitle());
        if (titleA != titleB) {
            return titleA < titleB;
        }
        return a.stableSubscriptionKey() < b.stableSubscriptionKey();
    });
}

void JournalSubscriptions::sortJournalSources() {
    m_journals.update([](JournalSubscriptionsState& state) { sortJournalSources(state.journalSources); });
}

// Takes an optional so that the result of a check can be passed straight in. No error returns
// false without clearing an older one; appendSource clears it once an entry is accepted.
bool JournalSubscriptions::refuseJournalEntry(std::optional<std::string> error) {
    if (!error) {
        return false;
    }
    m_journals.update([&](JournalSubscriptionsState& state) { state.journalEntryError = std::move(error); });
    return true;
}

QCoro::Task<> JournalSubscriptions::addJournal() {
    // Copied before anything else, so the source goes to the workflow selected at this moment.
    // With none selected the call ends without a message, and the route check is not run.
    const auto workflowID = m_context.workflowStore().state().selectedWorkflowID;
    if (!workflowID ||
        refuseJournalEntry(subscriptionRouteRestrictionMessage(SubscriptionRouteKind::journal))) {
        co_return;
    }
    auto& journals = m_journals;
    const auto draft = normalizedISSNDraft(journals.state().journalDraftISSN);
    if (!draft.issn) {
        refuseJournalEntry(draft.error);
        co_return;
    }
    const auto& sources = journals.state().journalSources;
    // Compares the normalized form, so typing "2434561x" matches a stored "2434-561X". Sources
    // that are switched off count as duplicates too.
    if (std::any_of(sources.begin(), sources.end(),
                    [&](const JournalSource& source) { return source.issn == *draft.issn; })) {
        refuseJournalEntry("这个 ISSN 已经在抓取名单中。");
        co_return;
    }
    JournalSource source;
    source.issn = *draft.issn;
    source.sourceKind = JournalSourceKind::manual;
    source.identifierKind = JournalIdentifierKind::issn;
    co_await appendSource(*workflowID, std::move(source), true, std::nullopt);
}

// The parameters are taken by value and so live in the coroutine's own frame across the wait. Id,
// workflow, enabled flag and both times are set here and overwrite whatever the caller put there.
QCoro::Task<> JournalSubscriptions::appendSource(std::string workflowID, JournalSource source,
                                                 bool clearDraft, std::optional<std::string> statusMessage) {
    const auto now = m_context.now();
    source.id = newSourceID();
    source.workflowID = std::move(workflowID);
    source.enabled = true;
    source.createdAt = now;
    source.updatedAt = now;
    // Clearing the error, adding and sorting share one update, so the list is never left out of
    // order between updates. A catalogue addition passes clearDraft as false, which keeps an ISSN
    // the user is still typing.
    m_journals.update([&](JournalSubscriptionsState& state) {
        state.journalEntryError = std::nullopt;
        if (clearDraft) {
            state.journalDraftISSN.clear();
        }
        state.journalSources.push_back(source);
        sortJournalSources(state.journalSources);
    });
    if (statusMessage) {
        m_context.messages().setStatusBannerMessage(statusMessage);
    }
    co_await m_persist.saveCurrentWorkflow(false);
}

QCoro::Task<> JournalSubscriptions::addJournalFromCatalog(JournalCatalogEntry entry) {
    const auto workflowID = m_context.workflowStore().state().selectedWorkflowID;
    if (!workflowID ||
        refuseJournalEntry(subscriptionRouteRestrictionMessage(SubscriptionRouteKind::journal))) {
        co_return;
    }
    auto& journals = m_journals;
    // The catalogue comes from files the user may replace: its identifiers
    // are held to the rule a typed ISSN meets before one is stored.
    const auto primary = normalizedISSNDraft(entry.primaryIdentifier);
    if (!primary.issn) {
        refuseJournalEntry(std::string(journalInvalidISSNText));
        co_return;
    }
    entry.primaryIdentifier = *primary.issn;
    if (entry.eissn) {
        // An eISSN that fails the check becomes absent instead of refusing the whole entry,
        // because the primary identifier alone is enough to add the journal.
        entry.eissn = normalizedISSNDraft(*entry.eissn).issn;
    }
    const auto& sources = journals.state().journalSources;
    if (std::any_of(sources.begin(), sources.end(),
                    [&](const JournalSource& source) { return source.issn == entry.primaryIdentifier; })) {
        refuseJournalEntry("这个期刊已经在抓取名单中。");
        co_return;
    }
    std::optional<std::string> category;
    // The browser's category wins, even when the entry lists others. With a blank choice and entry
    // categories "A" and "B", "A" is stored; with neither, the category stays absent.
    if (auto chosen = trimmed(journals.state().journalCatalogSelectedCategory); !chosen.empty()) {
        category = std::move(chosen);
    } else if (!entry.categories.empty()) {
        category = entry.categories.front();
    }
    JournalSource source;
    source.issn = entry.primaryIdentifier;
    source.journalTitle = entry.title;
    source.sourceKind = JournalSourceKind::catalog;
    source.sourceIndex = entry.index;
    source.selectedCategory = std::move(category);
    source.identifierKind = entry.primaryIdentifierKind;
    source.eissn = entry.eissn;
    co_await appendSource(*workflowID, std::move(source), false, "已添加期刊：" + entry.title);
}

QCoro::Task<> JournalSubscriptions::toggleJournalEnabled(std::string id, bool enabled) {
    // Reported in the error banner, not under the entry field, since nothing was typed. Only a
    // mixed workflow is refused here; removal stays open as the way out.
    if (m_derived.subscriptionRouteState().state == SubscriptionRouteState::Case::mixed) {
        m_context.messages().setErrorBannerMessage(std::string(journalMixedRoutesText));
        co_return;
    }
    auto& journals = m_journals;
    const auto& sources = journals.state().journalSources;
    const auto found = std::find_if(sources.begin(), sources.end(),
                                    [&](const JournalSource& source) { return source.id == id; });
    if (found == sources.end()) {
        co_return;
    }
    // `found` is a const iterator from the read-only view, so its position is carried into the
    // update's mutable list. It stays right because nothing suspends or edits the list in between;
    // a co_await placed here would break that.
    const auto index = static_cast<std::size_t>(found - sources.begin());
    const auto now = m_context.now();
    journals.update([&](JournalSubscriptionsState& state) {
        state.journalSources[index].enabled = enabled;
        state.journalSources[index].updatedAt = now;
    });
    co_await m_persist.saveCurrentWorkflow(false);
}

QCoro::Task<> JournalSubscriptions::removeJournalSource(std::string id) {
    m_journals.update([&id](JournalSubscriptionsState& state) {
        // Removes every match, and the save follows even when no source had this id.
        std::erase_if(state.journalSources, [&id](const JournalSource& source) { return source.id == id; });
    });
    co_await m_persist.saveCurrentWorkflow(false);
}

} // namespace vellicor
