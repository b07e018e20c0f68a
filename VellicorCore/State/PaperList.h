#pragma once

#include "Domain/PaperRecord.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace vellicor {

// The papers of the paper browser: thousands of rows that are replaced
// whole and never changed in place, so every holder (the state, a page's
// snapshot, its table) shares one list instead of copying it. Two lists are
// equal when they hold equal papers; a list compared with itself is not
// read. A plain value.
class PaperList {
public:
    PaperList() = default;
    PaperList(std::vector<PaperRecord> papers)
        : m_papers(std::make_shared<const std::vector<PaperRecord>>(std::move(papers))) {}
    PaperList(std::initializer_list<PaperRecord> papers)
        : PaperList(std::vector<PaperRecord>(papers)) {}

    const std::vector<PaperRecord>& papers() const { return *m_papers; }
    // The list itself, for a holder that keeps it beyond the state's next change.
    const std::shared_ptr<const std::vector<PaperRecord>>& shared() const { return m_papers; }

    std::vector<PaperRecord>::const_iterator begin() const { return m_papers->begin(); }
    std::vector<PaperRecord>::const_iterator end() const { return m_papers->end(); }
    std::size_t size() const { return m_papers->size(); }
    bool empty() const { return m_papers->empty(); }
    const PaperRecord& front() const { return m_papers->front(); }
    const PaperRecord& operator[](std::size_t index) const { return (*m_papers)[index]; }

    bool operator==(const PaperList& other) const {
        return m_papers == other.m_papers || *m_papers == *other.m_papers;
    }

private:
    std::shared_ptr<const std::vector<PaperRecord>> m_papers =
        std::make_shared<const std::vector<PaperRecord>>();
};

} // namespace vellicor
