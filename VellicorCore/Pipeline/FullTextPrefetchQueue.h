#pragma once

#include "Domain/PaperRecord.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

namespace vellicor {

// The candidates of one prefetch call, handed out to its workers: each paper
// exactly once, in order. Thread-safe.
class FullTextPrefetchQueue {
public:
    explicit FullTextPrefetchQueue(std::vector<PaperRecord> papers);

    // The next paper, or nothing when every paper has been handed out.
    std::optional<PaperRecord> nextPaper();

    std::size_t size() const { return m_papers.size(); }

private:
    const std::vector<PaperRecord> m_papers;
    std::mutex m_mutex;
    std::size_t m_nextIndex = 0; // guarded by m_mutex
};

} // namespace vellicor
