#pragma once

#include "Pipeline/FullTextPrefetchPolicy.h"
#include "Platform/Clock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace vellicor {

class AppDatabase;
class FullTextResolverService;
class FullTextStore;
struct PaperRecord;

// Fetches open-access PDFs ahead of the digest run: for one workflow, the
// given works first, then its other pending papers, each resolved by one of
// a few workers through the full-text resolver. It takes no run slot and
// writes no run row; what it leaves behind is what the resolver stores on
// the papers and in its counters.
//
// Holds no mutable state between calls; blocking; any thread, several calls
// at once. Every call takes a stop token that reaches its workers.
class FullTextPrefetchService {
public:
    // The Unpaywall lookups of one day after which no worker takes another paper.
    static constexpr int dailyLookupLimit = 200;
    // A paper found without an open-access PDF is looked for again after a day.
    static constexpr std::chrono::seconds noOpenAccessRetryAge{86'400};
    // The most pending papers read per call.
    static constexpr std::int64_t pendingPaperLimit = 10'000;

    // Resolves one paper as automatic background work (never forced) and
    // stores the outcome on it. Throws on storage failures and
    // CancellationError; other full-text failures are stored outcomes.
    using ResolveFunction = std::function<void(const PaperRecord& paper, const std::string& unpaywallEmail,
                                               std::stop_token stop)>;
    // Blocks for the duration; throws CancellationError as soon as `stop` is triggered.
    using SleepFunction = std::function<void(std::chrono::nanoseconds, std::stop_token)>;
    // Draws a number of seconds from the closed range.
    using RandomDelayFunction = std::function<double(SecondsRange)>;

    struct Services {
        std::shared_ptr<AppDatabase> database;        // required: candidates and the contact e-mail
        std::shared_ptr<FullTextStore> fullTextStore; // required: the daily Unpaywall budget
        ResolveFunction resolveFullText;              // required
        FullTextPrefetchPolicy policy;
        SleepFunction prefetchSleep = defaultSleep();
        RandomDelayFunction randomDelayProvider = defaultRandomDelayProvider();
        NowFunction now = systemNow();
    };

    // Throws std::invalid_argument when a required service is missing.
    explicit FullTextPrefetchService(Services services);

    // The resolver's automatic, unforced resolution of a paper.
    static ResolveFunction automaticResolution(std::shared_ptr<const FullTextResolverService> resolver);
    // A pause that keeps counting through a suspend and ends early when stopped.
    static SleepFunction defaultSleep();
    // A uniform draw from the range, both bounds included.
    static RandomDelayFunction defaultRandomDelayProvider();

    // The background prefetch of a workflow with the stored Unpaywall
    // contact e-mail. Throws what reading the settings or the prefetch throws.
    void prefetchFullTextForOpenAlexIDs(const std::string& workflowID,
                                        const std::vector<std::string>& openAlexIDs,
                                        std::stop_token stop = {}) const;

    // Resolves the workflow's candidate papers (see prefetchCandidatePapers)
    // with at most `policy.maxConcurrentResolutions` workers. Returns at once
    // for a blank e-mail, reading nothing. A worker ends when the queue is
    // empty, when today's Unpaywall lookups reached the limit (normal end),
    // or at its first failure; the others go on. Returns once every worker
    // has ended; then throws the first failure of any worker. Throws the
    // storage's AppError when the candidates cannot be read (no worker
    // starts), and CancellationError.
    void prefetchFullTextForFetchedPapers(const std::string& workflowID,
                                          const std::vector<std::string>& openAlexIDs,
                                          const std::string& unpaywallEmail, std::stop_token stop = {}) const;

    // The papers to resolve, in order: the workflow's papers among the given
    // ids (trimmed, blank ones dropped, each once), then its other pending
    // papers (at most 10,000 read), each filtered by isPrefetchCandidate and
    // listed once. Throws the storage's AppError.
    std::vector<PaperRecord>
    prefetchCandidatePapers(const std::string& workflowID,
                            const std::vector<std::string>& prioritizedOpenAlexIDs) const;

    // Whether a paper still needs its PDF looked for: not while its cached
    // file exists, never without a DOI, and not within a day of a check that
    // found no open-access PDF.
    static bool isPrefetchCandidate(const PaperRecord& paper, Date now);

    const FullTextPrefetchPolicy& policy() const { return m_policy; }

private:
    std::shared_ptr<AppDatabase> m_database;
    std::shared_ptr<FullTextStore> m_fullTextStore;
    ResolveFunction m_resolveFullText;
    FullTextPrefetchPolicy m_policy;
    SleepFunction m_prefetchSleep;
    RandomDelayFunction m_randomDelayProvider;
    NowFunction m_now;
};

} // namespace vellicor
