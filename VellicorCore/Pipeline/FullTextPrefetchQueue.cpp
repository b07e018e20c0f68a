/*
 * Copies the current paper and advances the index under one lock, so concurrent callers never
 * receive the same entry.
 */
#include "Pipeline/FullTextPrefetchQueue.h"

namespace vellicor {

FullTextPrefetchQueue::FullTextPrefetchQueue(std::vector<PaperRecord> papers)
    : m_papers(std::move(papers)) {}

std::optional<PaperRecord> FullTextPrefetchQueue::nextPaper() {
    const std::lock_guard lock(m_mutex);
    if (m_nextIndex >= m_papers.size()) {
        return std::nullopt;
    }
    return m_papers[m_nextIndex++];
}

} // namespace vellicor
