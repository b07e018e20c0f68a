/*
 * Stands in for the run engine in state tests. A worker's call is turned into one line of text,
 * which record stores before waking the waiters and blocking while the engine is held; the answer
 * then comes from the function the test set. The test thread steers this with hold, letGo and
 * awaitCalls. The list of calls and the held flag are shared between the threads under m_mutex.
 */
#include "FakeRunEngine.h"

#include "Platform/AppError.h"

#include <string>
#include <utility>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

namespace vellicor::test {

void FakeRunEngine::record(std::string call, const std::stop_token& stop) {
    std::unique_lock lock(m_mutex);
    m_calls.push_back(std::move(call));
    m_changed.notify_all();
    // Wakes a main thread that waits for this call while running its events.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    // The wait gives up the mutex, so calls(), letGo() and further calls get through while this
    // one is held. A stop request also ends it, even with m_held still true.
    m_changed.wait(lock, stop, [this] { return !m_held; });
    // Checked without a hold too: a call whose token was already stopped is recorded, but throws
    // before its answer function runs.
    if (stop.stop_requested()) {
        throw CancellationError();
    }
}

FetchSummary FakeRunEngine::fetchNewPapers(const std::string& workflowID, std::stop_token stop) {
    record("fetch " + workflowID, stop);
    // record has released the mutex by now, so the answer function may itself use calls() or
    // hold().
    return fetch(workflowID);
}

DigestSummary FakeRunEngine::generateDailyReport(const std::string& workflowID, std::stop_token stop) {
    record("digest " + workflowID, stop);
    return digest(workflowID);
}

void FakeRunEngine::prefetchFullTextForOpenAlexIDs(const std::string& workflowID,
                                                   const std::vector<std::string>& openAlexIDs,
                                                   std::stop_token stop) {
    std::string ids;
    for (const auto& id : openAlexIDs) {
        // The ids "a" and "b" give "a b"; an empty list is recorded as "[]".
        ids += (ids.empty() ? "" : " ") + id;
    }
    record("prefetch " + workflowID + " [" + ids + "]", stop);
    prefetch(workflowID, openAlexIDs);
}

DeliveryRetrySummary
FakeRunEngine::retryFailedDeliveries(const std::string& workflowID,
                                     const std::optional<std::vector<std::int64_t>>& reportIDs,
                                     std::stop_token stop) {
    std::string ids;
    if (reportIDs) {
        for (const auto id : *reportIDs) {
            ids += (ids.empty() ? "" : " ") + std::to_string(id);
        }
    }
    // A missing list reads "all", while a list that is present but empty reads "[]", so a test can
    // tell them apart.
    record("deliver " + workflowID + (reportIDs ? " [" + ids + "]" : " all"), stop);
    return deliver(workflowID);
}

FullTextResolutionResult FakeRunEngine::redownloadFullTextForPaper(const std::string& workflowID,
                                                                   std::int64_t paperID, bool forceRefresh,
                                                                   std::stop_token stop) {
    record("pdf " + workflowID + " " + std::to_string(paperID) + (forceRefresh ? " force" : ""), stop);
    return redownload(workflowID, paperID);
}

void FakeRunEngine::hold() {
    const std::lock_guard lock(m_mutex);
    m_held = true;
}

void FakeRunEngine::letGo() {
    const std::lock_guard lock(m_mutex);
    m_held = false;
    m_changed.notify_all();
}

std::vector<std::string> FakeRunEngine::calls() const {
    const std::lock_guard lock(m_mutex);
    return m_calls;
}

void FakeRunEngine::awaitCalls(std::size_t count) const {
    // The main thread must not block on m_changed here. The empty call that record queues ends
    // WaitForMoreEvents, after which the count is read again.
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        // The operation that makes the call may first need the main thread.
        while (calls().size() < count) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return;
    }
    std::unique_lock lock(m_mutex);
    // letGo notifies the same condition, so a wake-up alone proves nothing and the count decides.
    m_changed.wait(lock, [&] { return m_calls.size() >= count; });
}

} // namespace vellicor::test
