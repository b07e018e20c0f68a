#pragma once

#include "State/ModelConcern.h"
#include "State/TopicCatalogState.h"

#include <cstdint>
#include <string>

#include <qcoro/qcorotask.h>

namespace vellicor {

// The topic catalogue browser: domain, field and subfield pickers over the
// stored OpenAlex hierarchy and a search narrowed by the chosen levels.
// Global, not tied to a workflow. Every reload takes a generation; one
// overtaken by a newer reload publishes nothing, so an older search that
// finishes last never replaces the newer list. Main thread only.
class TopicCatalogConcern final : public ModelConcern<TopicCatalogState> {
public:
    using ModelConcern::ModelConcern;

    // At most this many topics answer a search.
    static constexpr int searchLimit = 80;

    // Recomputes the lists level by level (a chosen name no longer listed
    // is dropped, and the levels below an empty choice are emptied) and the
    // topics: a search narrowed by the chosen levels, else every topic of
    // the chosen subfield, else none. A storage failure shows the error
    // banner; what was read before it is kept, the topics stay as they were.
    QCoro::Task<> reloadTopicCatalogBrowser();

    // The pickers: a new choice clears the levels below it and reloads;
    // choosing what is chosen already does nothing.
    QCoro::Task<> updateTopicCatalogDomain(std::string domain);
    QCoro::Task<> updateTopicCatalogField(std::string field);
    QCoro::Task<> updateTopicCatalogSubfield(std::string subfield);

private:
    std::uint64_t m_generation = 0;
};

} // namespace vellicor
