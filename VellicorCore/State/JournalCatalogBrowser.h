#pragma once

#include "Domain/JournalCatalogEntry.h"

#include <cstdint>
#include <string>

#include <qcoro/qcorotask.h>

namespace vellicor {

class JournalSubscriptionsConcern;
class StateContext;

// The journal catalogue browser of the subscription editor: the citation
// index and category pickers and the title search, over the catalogue
// stored in the database. Global, not tied to a workflow. What the user
// types is searched for literally ("%" and "_" are plain characters). Every
// reload takes a generation; one overtaken by a newer reload publishes
// nothing, so an older search that finishes last never replaces the newer
// list. Owned by AppModel; main thread only.
class JournalCatalogBrowser {
public:
    JournalCatalogBrowser(StateContext& context, JournalSubscriptionsConcern& journals)
        : m_context(context)
        , m_journals(journals) {}
    JournalCatalogBrowser(const JournalCatalogBrowser&) = delete;
    JournalCatalogBrowser& operator=(const JournalCatalogBrowser&) = delete;

    // At most this many journals answer a search.
    static constexpr int searchLimit = 80;

    // Recomputes the categories of the chosen index (a chosen category no
    // longer listed is dropped) and the journals: a search within the
    // chosen index and category, else every journal of the chosen
    // category, else none; the index "all" has no categories and lists
    // journals only for a search. A storage failure shows the error banner;
    // the categories read before it are kept, the journals stay as they were.
    QCoro::Task<> reloadJournalCatalogBrowser();

    // The pickers: a new index clears the category; each reloads, and
    // choosing what is chosen already does nothing.
    QCoro::Task<> updateJournalCatalogIndex(JournalCatalogFilterIndex index);
    QCoro::Task<> updateJournalCatalogCategory(std::string category);

private:
    StateContext& m_context;
    JournalSubscriptionsConcern& m_journals;
    std::uint64_t m_generation = 0;
};

} // namespace vellicor
