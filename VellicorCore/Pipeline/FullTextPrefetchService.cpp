/*
 * Downloads full texts ahead of need for a workflow's papers. A call builds one candidate list,
 * with the papers named by the caller before the pending ones, and shares it through a queue among
 * a few worker threads. Each worker checks for cancellation and the daily lookup budget before it
 * resolves a paper. The call blocks until all workers have ended and then rethrows the first
 * failure any of them recorded.
 */
#include "Pipeline/FullTextPrefetchService.h"

#include "Domain/AppSettings.h"
#include "Domain/PaperRecord.h"
#include "Pipeline/FullTextPrefetchQueue.h"
#include "Platform/AppError.h"
#include "Platform/ContinuousSleep.h"
#include "Platform/UnicodeText.h"
#include "Retrieval/FullTextResolverService.h"
#include "Retrieval/FullTextStore.h"
#include "Retrieval/GlobalRequestCoordinator.h"
#include "Storage/AppDatabase.h"
#include "Storage/PaperRepository.h"
#include "Storage/SettingsRepository.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace vellicor {
namespace {

// A drawn pause as a duration: nothing for zero, negative or NaN draws, and
// at most the longest duration the sleep can take (a draw is a double and
// may be anything).
std::chrono::nanoseconds prefetchDelayDuration(double seconds) {
    // Written as a negated comparison because NaN compares false with everything and so takes this
    // branch too.
    if (!(seconds > 0)) {
        return std::chrono::nanoseconds::zero();
    }
    const double nanoseconds = std::floor(seconds * 1e9);
    constexpr auto longest = std::chrono::nanoseconds::max();
    // The longest count rounds up when converted to double, so a value equal to it would no longer
    // fit the integer. Only strictly smaller values reach the cast; 1.5 seconds arrives there as
    // 1,500,000,000.
    if (!(nanoseconds < static_cast<double>(longest.count()))) {
        return longest;
    }
    return std::chrono::nanoseconds(static_cast<std::chrono::nanoseconds::rep>(nanoseconds));
}

// The first failure of any worker; later ones are dropped.
class PrefetchFailureSlot {
public:
    void hold(std::exception_ptr failure) {
        const std::lock_guard lock(m_mutex);
        // Whichever worker gets the lock first wins, which need not be the one with the earlier
        // paper.
        if (!m_first) {
            m_first = std::move(failure);
        }
    }
    std::exception_ptr first() {
        const std::lock_guard lock(m_mutex);
        return m_first;
    }

private:
    std::mutex m_mutex;
    std::exception_ptr m_first; // guarded by m_mutex
};

} // namespace

FullTextPrefetchService::FullTextPrefetchService(Services services)
    : m_database(std::move(services.database))
    , m_fullTextStore(std::move(services.fullTextStore))
    , m_resolveFullText(std::move(services.resolveFullText))
    , m_policy(services.policy)
    , m_prefetchSleep(std::move(services.prefetchSleep))
    , m_randomDelayProvider(std::move(services.randomDelayProvider))
    , m_now(std::move(services.now)) {
    // Tests the members, since the services were moved from above. An empty function is thus
    // rejected at construction instead of failing later inside a worker.
    if (!m_database || !m_fullTextStore || !m_resolveFullText || !m_prefetchSleep || !m_randomDelayProvider ||
        !m_now) {
        throw std::invalid_argument(
            "FullTextPrefetchService needs the database, the full-text store, a resolver, a sleep, a "
            "random source and a clock");
    }
}

FullTextPrefetchService::ResolveFunction
FullTextPrefetchService::automaticResolution(std::shared_ptr<const FullTextResolverService> resolver) {
    if (!resolver) {
        throw std::invalid_argument("automaticResolution needs a resolver");
    }
    // The closure shares ownership of the resolver, which therefore lives as long as any copy of
    // the function.
    return [resolver = std::move(resolver)](const PaperRecord& paper, const std::string& email,
                                            std::stop_token stop) {
        resolver->resolveFullText(paper, email, FullTextDownloadTrigger::automatic, false, std::move(stop));
    };
}

FullTextPrefetchService::SleepFunction FullTextPrefetchService::defaultSleep() {
    return [](std::chrono::nanoseconds duration, std::stop_token stop) {
        continuousSleep(duration, std::move(stop));
    };
}

FullTextPrefetchService::RandomDelayFunction FullTextPrefetchService::defaultRandomDelayProvider() {
    return GlobalRequestCoordinator::defaultRandomDelayProvider();
}

void FullTextPrefetchService::prefetchFullTextForOpenAlexIDs(const std::string& workflowID,
                                                             const std::vector<std::string>& openAlexIDs,
                                                             std::stop_token stop) const {
    // Settings are read on each call, so a changed address takes effect with the next prefetch.
    const AppSettings settings = m_database->settings().loadAppSettings();
    prefetchFullTextForFetchedPapers(workflowID, openAlexIDs, settings.unpaywallEmail, std::move(stop));
}

void FullTextPrefetchService::prefetchFullTextForFetchedPapers(const std::string& workflowID,
                                                               const std::vector<std::string>& openAlexIDs,
                                                               const std::string& unpaywallEmail,
                                                               std::stop_token stop) const {
    const std::string email = trimmed(unpaywallEmail);
    // A blank address ends the call quietly, before the stop check and before any paper is loaded.
    if (email.empty()) {
        return;
    }
    if (stop.stop_requested()) {
        throw CancellationError();
    }
    FullTextPrefetchQueue queue(prefetchCandidatePapers(workflowID, openAlexIDs));
    if (queue.size() == 0) {
        return;
    }
    // Never more workers than papers: 2 papers with a limit of 3 get 2 workers, and a limit of 0
    // gets 1. Raising the limit to 1 before the cast keeps a negative value from becoming a huge
    // unsigned one.
    const auto workerCount = std::min<std::size_t>(
        queue.size(), static_cast<std::size_t>(std::max(m_policy.maxConcurrentResolutions, 1)));

    PrefetchFailureSlot failures;
    const auto worker = [&] {
        // An exception leaving a thread's function would terminate the process, so each one is
        // caught here and carried to the calling thread.
        try {
            // The flag belongs to one worker, so every worker starts its first paper without a
            // pause.
            for (bool first = true;; first = false) {
                // Cancellation ends a worker before its next paper, so a
                // deleted workflow's prefetch stops even between requests.
                if (stop.stop_requested()) {
                    throw CancellationError();
                }
                const auto paper = queue.nextPaper();
                if (!paper) {
                    return;
                }
                // Asked again for each paper, because the other workers use up the same budget
                // meanwhile. Reaching it ends the worker normally, not as a failure.
                if (m_fullTextStore->isUnpaywallLookupBudgetReached(dailyLookupLimit, m_now())) {
                    return; // the paper stays for a later call
                }
                if (!first) {
                    const auto pause =
                        prefetchDelayDuration(m_randomDelayProvider(m_policy.interRequestDelayRange));
                    if (pause > std::chrono::nanoseconds::zero()) {
                        m_prefetchSleep(pause, stop);
                    }
                }
                m_resolveFullText(*paper, email, stop);
            }
        } catch (...) {
            // Ends this worker only; the others go on taking papers from the queue. A cancellation
            // is held the same way.
            failures.hold(std::current_exception());
        }
    };
    {
        // The inner scope makes the threads join before the failure is read, and before the queue,
        // the slot and the other locals they use by reference are destroyed.
        std::vector<std::jthread> workers;
        workers.reserve(workerCount);
        for (std::size_t n = 0; n < workerCount; ++n) {
            workers.emplace_back(worker);
        }
    } // joins every worker
    // Papers resolved by other workers keep their results even when the call throws here.
    if (const auto failure = failures.first()) {
        std::rethrow_exception(failure);
    }
}

std::vector<PaperRecord> FullTextPrefetchService::prefetchCandidatePapers(
    const std::string& workflowID, const std::vector<std::string>& prioritizedOpenAlexIDs) const {
    // Trims the ids, drops blank ones and merges duplicates before the query.
    std::set<std::string> preferredIDs;
    for (const auto& id : prioritizedOpenAlexIDs) {
        if (auto clean = trimmedOrNil(id)) {
            preferredIDs.insert(std::move(*clean));
        }
    }
    // Read once, so that every paper is judged against the same moment.
    const Date now = m_now();
    std::vector<PaperRecord> candidates;
    // Row ids already taken. A paper that is both named and pending keeps its earlier place and is
    // listed once.
    std::set<std::int64_t> listed;
    if (!preferredIDs.empty()) {
        for (auto& paper : m_database->papers().fetchPapers(
                 workflowID, std::vector<std::string>(preferredIDs.begin(), preferredIDs.end()))) {
            if (isPrefetchCandidate(paper, now) && listed.insert(paper.id).second) {
                candidates.push_back(std::move(paper));
            }
        }
    }
    // The limit applies to the pending papers fetched, before unsuitable ones are dropped, so
    // fewer may be added.
    for (auto& paper : m_database->papers().fetchPendingPapers(workflowID, pendingPaperLimit)) {
        if (isPrefetchCandidate(paper, now) && listed.insert(paper.id).second) {
            candidates.push_back(std::move(paper));
        }
    }
    return candidates;
}

// Looks at the disk before the stored status: a paper marked cached whose file has disappeared is
// a candidate again.
bool FullTextPrefetchService::isPrefetchCandidate(const PaperRecord& paper, Date now) {
    if (const auto path = trimmedOrNil(paper.cachedPDFPath)) {
        std::error_code error;
        // The overload with an error code reports an unreadable path as false instead of throwing,
        // and the status then decides.
        if (std::filesystem::is_regular_file(std::filesystem::path(*path), error)) {
            return false;
        }
    }
    switch (paper.fullTextStatus) {
    case FullTextStatus::noDOI:
        return false;
    case FullTextStatus::noOAPDF:
        // A paper without a recorded check qualifies at once, otherwise when the last check is at
        // least the retry age old; exactly that age is enough.
        return !paper.fullTextCheckedAt || now - *paper.fullTextCheckedAt >= noOpenAccessRetryAge;
    case FullTextStatus::unchecked:
    case FullTextStatus::cached:
    case FullTextStatus::dailyBudgetExceeded:
    case FullTextStatus::downloadFailed:
        return true;
    }
    // A status that matches no case counts as a candidate.
    return true;
}

} // namespace vellicor
