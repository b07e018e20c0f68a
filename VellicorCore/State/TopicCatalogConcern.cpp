/*
 * Keeps the topic browser's lists, choices and topics in step with the stored hierarchy. A picker
 * first writes its choice into the state and then reloads; the reload copies the search text and
 * the three choices, reads the catalogue from them and publishes the result in one state update.
 * The read goes level by level, checking each choice against its own list before going deeper.
 * Each list is optional on the way back: one that was read and is empty clears the old list, while
 * one that was not read leaves the state alone.
 */
#include "State/TopicCatalogConcern.h"

#include "Domain/TopicCatalogEntry.h"
#include "Pipeline/CoreServices.h"
#include "Platform/UnicodeText.h"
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

// What one topic browser reload read, level by level; a level left absent
// was not reached because an earlier read failed.
struct TopicCatalogRead {
    std::optional<std::vector<std::string>> domains;
    std::string selectedDomain;
    std::optional<std::vector<std::string>> fields;
    std::string selectedField;
    std::optional<std::vector<std::string>> subfields;
    std::string selectedSubfield;
    std::optional<std::vector<TopicCatalogEntry>> results;
    // Text of the exception that ended the read; the levels filled before it stay usable.
    std::optional<std::string> failure;
};

bool topicCatalogListHas(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A chosen name that is no longer listed counts as none.
std::string topicCatalogKeptChoice(const std::vector<std::string>& names, const std::string& chosen) {
    // A blank choice passes through unchanged, which also means nothing is chosen. With the list
    // {A, B}, B stays B and C becomes empty.
    return !isBlank(chosen) && !topicCatalogListHas(names, chosen) ? std::string() : chosen;
}

// A blank level becomes an absent filter, so the search is not narrowed by it.
std::optional<std::string> topicCatalogFilter(const std::string& name) {
    return isBlank(name) ? std::nullopt : std::optional(name);
}

} // namespace

QCoro::Task<> TopicCatalogConcern::reloadTopicCatalogBrowser() {
    const auto generation = ++m_generation;
    const auto& fields = state();
    // The callable holds the database and copies of the inputs, so later edits of the state cannot
    // change a read that has begun.
    auto read = [database = context().services().database.shared(),
                 query = trimmed(fields.topicCatalogSearchText), domain = fields.topicCatalogSelectedDomain,
                 field = fields.topicCatalogSelectedField,
                 subfield = fields.topicCatalogSelectedSubfield](std::stop_token) {
        TopicCatalogRead result;
        auto& catalogs = database->catalogs();
        try {
            result.domains = catalogs.listTopicCatalogDomains();
            result.selectedDomain = topicCatalogKeptChoice(*result.domains, domain);
            if (isBlank(result.selectedDomain)) {
                // An engaged but empty list makes the publish step clear fields left from an
                // earlier domain; an absent one would keep them.
                result.fields.emplace();
                result.subfields.emplace();
            } else {
                result.fields = catalogs.listTopicCatalogFields(result.selectedDomain);
                result.selectedField = topicCatalogKeptChoice(*result.fields, field);
                if (isBlank(result.selectedField)) {
                    result.subfields.emplace();
                } else {
                    result.subfields =
                        catalogs.listTopicCatalogSubfields(result.selectedDomain, result.selectedField);
                    result.selectedSubfield = topicCatalogKeptChoice(*result.subfields, subfield);
                }
            }
            if (!query.empty()) {
                // A search text wins over the pickers: even with all three levels chosen, they
                // only narrow the search.
                result.results =
                    catalogs.searchTopicCatalog(query, topicCatalogFilter(result.selectedDomain),
                                                topicCatalogFilter(result.selectedField),
                                                topicCatalogFilter(result.selectedSubfield), searchLimit);
            } else if (!isBlank(result.selectedDomain) && !isBlank(result.selectedField) &&
                       !isBlank(result.selectedSubfield)) {
                result.results = catalogs.listTopicCatalogEntries(result.selectedDomain, result.selectedField,
                                                                  result.selectedSubfield);
            } else {
                result.results.emplace();
            }
        } catch (const std::exception& failure) {
            // Caught here so that the partial result survives: if the fields cannot be read, the
            // domains are still returned and published.
            result.failure = failure.what();
        }
        return result;
    };
    auto owner = context().messages().owner();
    auto loaded = co_await context().attempt(std::move(read));
    TopicCatalogRead result = loaded ? std::move(*loaded.value) : TopicCatalogRead{};
    // When the attempt itself fails there is no partial result, only the failure, and the lists in
    // the state stay as they were.
    if (!loaded) {
        result.failure = loaded.failure;
    }
    // If another reload starts while this one, say 4, is waiting, m_generation becomes 5 and these
    // lists are dropped.
    if (generation == m_generation) {
        update([&](TopicCatalogState& state) {
            if (result.domains) {
                state.topicCatalogDomains = std::move(*result.domains);
                state.topicCatalogSelectedDomain = result.selectedDomain;
            }
            if (result.fields) {
                state.topicCatalogFields = std::move(*result.fields);
                state.topicCatalogSelectedField = result.selectedField;
            }
            if (result.subfields) {
                state.topicCatalogSubfields = std::move(*result.subfields);
                state.topicCatalogSelectedSubfield = result.selectedSubfield;
            }
            if (result.results) {
                state.topicCatalogResults = std::move(*result.results);
            }
        });
    }
    if (result.failure) {
        context().messages().setErrorBannerMessage(result.failure, owner);
    }
}

QCoro::Task<> TopicCatalogConcern::updateTopicCatalogDomain(std::string domain) {
    if (domain == state().topicCatalogSelectedDomain) {
        co_return;
    }
    update([&](TopicCatalogState& state) {
        state.topicCatalogSelectedDomain = domain;
        // Cleared before the reload copies the choices; otherwise a field whose name also exists
        // under the new domain would survive the change.
        state.topicCatalogSelectedField.clear();
        state.topicCatalogSelectedSubfield.clear();
    });
    co_await reloadTopicCatalogBrowser();
}

QCoro::Task<> TopicCatalogConcern::updateTopicCatalogField(std::string field) {
    if (field == state().topicCatalogSelectedField) {
        co_return;
    }
    update([&](TopicCatalogState& state) {
        state.topicCatalogSelectedField = field;
        state.topicCatalogSelectedSubfield.clear();
    });
    co_await reloadTopicCatalogBrowser();
}

QCoro::Task<> TopicCatalogConcern::updateTopicCatalogSubfield(std::string subfield) {
    if (subfield == state().topicCatalogSelectedSubfield) {
        co_return;
    }
    update([&](TopicCatalogState& state) { state.topicCatalogSelectedSubfield = subfield; });
    co_await reloadTopicCatalogBrowser();
}

} // namespace vellicor
