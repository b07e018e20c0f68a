#pragma once

#include "Domain/JournalCatalogEntry.h"
#include "Domain/JournalSource.h"
#include "Domain/WorkflowRules.h"

#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace vellicor {

class DerivedState;
class JournalSubscriptionsConcern;
class StateContext;
class WorkflowPersist;

// Building the selected workflow's journal list: a journal added by its
// typed ISSN or chosen in the catalogue browser, a source switched on or
// off, the list kept in display order. Also the one check that keeps a
// workflow on a single subscription route (journals, a theme subscription
// or question tracking), used by the theme editor too. The edits change the
// editor's list at once and then save the whole workflow; the save reports
// its own outcome. Owned by AppModel; main thread only.
class JournalSubscriptions {
public:
    JournalSubscriptions(StateContext& context, JournalSubscriptionsConcern& journals,
                         const DerivedState& derived, WorkflowPersist& persist)
        : m_context(context)
        , m_journals(journals)
        , m_derived(derived)
        , m_persist(persist) {}
    JournalSubscriptions(const JournalSubscriptions&) = delete;
    JournalSubscriptions& operator=(const JournalSubscriptions&) = delete;

    // Adds the typed ISSN as a manual source; a refusal goes to
    // journalEntryError and the draft stays for correction.
    QCoro::Task<> addJournal();
    // Adds a catalogue journal with the browser's category (else its first).
    // Its ISSN must pass the typed ISSN's rule ("ISSN 格式无效。" otherwise);
    // an eISSN that does not is left out.
    QCoro::Task<> addJournalFromCatalog(JournalCatalogEntry entry);
    // An id that matches no source changes nothing and saves nothing.
    QCoro::Task<> toggleJournalEnabled(std::string id, bool enabled);
    // Takes every source with this id off the list at once, then saves the
    // whole workflow. Never refused, whatever the route state: removing is
    // the way out of a mixed or multiple-theme workflow.
    QCoro::Task<> removeJournalSource(std::string id);
    // The editor's list in display order.
    void sortJournalSources();

    // Why the given route may not be edited in the selected workflow, or
    // nothing when it may.
    std::optional<std::string> subscriptionRouteRestrictionMessage(SubscriptionRouteKind kind) const;

    // The hyphenated upper-case ISSN of what was typed, or the refusal.
    struct ISSNDraft {
        std::optional<std::string> issn;
        std::optional<std::string> error;
    };
    static ISSNDraft normalizedISSNDraft(const std::string& draft);
    // By lower-cased display title, then by stable subscription key.
    static void sortJournalSources(std::vector<JournalSource>& sources);
    // A new id in canonical upper-case UUID text.
    std::string newSourceID() const;

private:
    // Shows `error` under the journal entry and answers true; false, with
    // nothing shown, when there is no error.
    bool refuseJournalEntry(std::optional<std::string> error);
    // The one tail of both additions: `source` (its route, identifiers and
    // title filled in) becomes a new enabled source of the workflow, the
    // entry error goes, and the workflow is saved.
    QCoro::Task<> appendSource(std::string workflowID, JournalSource source, bool clearDraft,
                               std::optional<std::string> statusMessage);

    StateContext& m_context;
    JournalSubscriptionsConcern& m_journals;
    const DerivedState& m_derived;
    WorkflowPersist& m_persist;
};

} // namespace vellicor
