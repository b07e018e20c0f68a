/*
 * Reads the journal catalogue with the browser's filters and publishes the categories and journals
 * they select. Each picker writes its choice to the shared journal state first and then awaits the
 * one reload, which copies the filters out of that state, runs the read through
 * StateContext::attempt and writes the outcome back in a single update. A counter raised at the
 * start of each reload decides after the wait whether its lists may still be published. Failures
 * travel inside the read's result, so what was read before one still reaches the state.
 */
#include "State/JournalCatalogBrowser.h"

#include "Domain/JournalSource.h"
#include "Pipeline/CoreServices.h"
#include "Platform/UnicodeText.h"
#include "State/JournalSubscriptionsConcern.h"
#include "State/MessagesConcern.h"
#include "State/StateContext.h"
#include "Storage/AppDatabase.h"
#include "Storage/CatalogRepository.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace vellicor {

namespace {

// What one journal browser reload read; absent parts were not reached.
struct JournalCatalogRead {
    // Absent leaves the state's list as it is; present but empty clears it.
    std::optional<std::vector<std::string>> categories;
    std::string selectedCategory;
    std::optional<std::vector<JournalCatalogEntry>> results;
    std::optional<std::string> failure;
};

// `all` maps to nothing, which the reload takes as a search without an index restriction or
// categories.
std::optional<JournalIndex> journalCatalogStorageIndex(JournalCatalogFilterIndex index) {
    switch (index) {
    case JournalCatalogFilterIndex::ssci:
        return JournalIndex::ssci;
    case JournalCatalogFilterIndex::ahci:
        return JournalIndex::ahci;
    case JournalCatalogFilterIndex::scie:
        return JournalIndex::scie;
    case JournalCatalogFilterIndex::esci:
        return JournalIndex::esci;
    case JournalCatalogFilterIndex::all:
        break;
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<> JournalCatalogBrowser::reloadJournalCatalogBrowser() {
    // Taken before the wait: if reload 5 is still reading when reload 6 starts, 5 later finds the
    // counter at 6 and leaves the lists alone.
    const auto generation = ++m_generation;
    const auto& fields = m_journals.state();
    // The filters are captured by value, so typing during the wait does not alter a read under
    // way.
    auto read = [database = m_context.services().database.shared(),
                 query = trimmed(fields.journalCatalogSearchText),
                 index = journalCatalogStorageIndex(fields.journalCatalogFilterIndex),
                 category = fields.journalCatalogSelectedCategory](std::stop_token) {
        JournalCatalogRead result;
        auto& catalogs = database->catalogs();
        try {
            if (!index) {
                // Present but empty, so publishing clears the old category list and, with
                // selectedCategory left empty, the chosen category too.
                result.categories.emplace();
                result.results = query.empty() ? std::vector<JournalCatalogEntry>{}
                                               : catalogs.searchJournalCatalogLiterally(
                                                     query, std::nullopt, std::nullopt, searchLimit);
                return result;
            }
            // Stored before the journal queries, so a later throw still publishes these
            // categories.
            result.categories = catalogs.listJournalCatalogCategories(*index);
            const auto& listed = *result.categories;
            result.selectedCategory =
                !category.empty() && std::find(listed.begin(), listed.end(), category) == listed.end()
                    ? std::string()
                    : category;
            // A blank category means no restriction: a search then covers the whole index.
            const auto chosen =
                isBlank(result.selectedCategory) ? std::nullopt : std::optional(result.selectedCategory);
            if (!query.empty()) {
                result.results = catalogs.searchJournalCatalogLiterally(query, index, chosen, searchLimit);
            } else if (chosen) {
                result.results = catalogs.listJournalCatalogEntries(*index, *chosen);
            } else {
                result.results.emplace();
            }
        } catch (const std::exception& failure) {
            // Caught inside the read because an escaping exception would lose the categories
            // already in `result`.
            result.failure = failure.what();
        }
        return result;
    };
    // Fixed before the wait, so a failure goes to the workflow selected when the reload began,
    // even if the selection changes meanwhile.
    const auto owner = m_context.messages().owner();
    auto loaded = co_await m_context.attempt(std::move(read));
    JournalCatalogRead result = loaded ? std::move(*loaded.value) : JournalCatalogRead{};
    if (!loaded) {
        result.failure = loaded.failure;
    }
    if (generation == m_generation) {
        m_journals.update([&](JournalSubscriptionsState& state) {
            if (result.categories) {
                state.journalCatalogCategories = std::move(*result.categories);
                state.journalCatalogSelectedCategory = result.selectedCategory;
            }
            if (result.results) {
                state.journalCatalogResults = std::move(*result.results);
            }
        });
    }
    // Outside the generation check: an overtaken reload still reports its failure.
    if (result.failure) {
        m_context.messages().setErrorBannerMessage(result.failure, owner);
    }
}

QCoro::Task<> JournalCatalogBrowser::updateJournalCatalogIndex(JournalCatalogFilterIndex index) {
    if (index == m_journals.state().journalCatalogFilterIndex) {
        co_return;
    }
    // Written before the reload, which takes its filters from the state. The old category belongs
    // to the previous index, so it goes in the same update.
    m_journals.update([&](JournalSubscriptionsState& state) {
        state.journalCatalogFilterIndex = index;
        state.journalCatalogSelectedCategory.clear();
    });
    co_await reloadJournalCatalogBrowser();
}

QCoro::Task<> JournalCatalogBrowser::updateJournalCatalogCategory(std::string category) {
    if (category == m_journals.state().journalCatalogSelectedCategory) {
        co_return;
    }
    m_journals.update(
        [&](JournalSubscriptionsState& state) { state.journalCatalogSelectedCategory = category; });
    co_await reloadJournalCatalogBrowser();
}

} // namespace vellicor
