#pragma once

#include "Domain/FetchedPaper.h"
#include "Domain/JournalSource.h"
#include "Domain/KeywordSubscription.h"
#include "Platform/Clock.h"
#include "Platform/LocalCalendar.h"
#include "Retrieval/OAPDFCandidate.h"
#include "Retrieval/OpenAlexResponse.h"
#include "Retrieval/OpenAlexWork.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellicor {

class GlobalRequestCoordinator;
class HttpClient;

// The client of the OpenAlex works API: the newest works of a journal, the
// works of a topic or keyword subscription, and the open-access PDF
// candidates of one DOI. Every request holds a slot of the coordinator's
// `openAlex` lane while it is in flight. Holds no mutable state: calls may
// run on several threads at once. Every call blocks; a triggered `stop`
// throws CancellationError.
class OpenAlexClient {
public:
    static constexpr std::string_view publicBaseURL = "https://api.openalex.org/";
    // The largest answer read: a page of 100 works with long author lists
    // stays below 2 MB; a larger one fails with HttpError(tooLarge).
    static constexpr std::uint64_t maximumAnswerBytes = 32 * 1024 * 1024;

    // `topicFetchMaxPages` below 1 counts as 1. The works endpoint is the path
    // "works" under `baseURL`; the calendar gives the local day of the
    // `latest` cut-off.
    OpenAlexClient(std::shared_ptr<HttpClient> session,
                   std::shared_ptr<GlobalRequestCoordinator> requestCoordinator, int topicFetchMaxPages,
                   std::string baseURL = std::string(publicBaseURL),
                   LocalCalendar calendar = LocalCalendar::current());

    // The newest articles of the journal, newest first, at most 20 (one page).
    // Throws AppError::configuration when the ISSN (ignoring white space) is
    // not of the form 1234-567X, AppError::network for an error status, the
    // transport's HttpError, or JSONDecodeError for an unreadable answer.
    std::vector<FetchedPaper> fetchWorks(const std::string& issn, std::stop_token stop = {}) const;

    // The articles of a topic and/or keyword subscription: newest within
    // `threshold` days (`latest`) or cited more than `threshold` − 1 times
    // (`classic`), page after page of 100 until a stop rule holds, without
    // duplicates, in the order received. Fails like the journal fetch, and
    // with AppError::configuration when neither a topic nor a subscription is
    // given, when the subscription is invalid, or when the topic id is not an
    // OpenAlex topic id ("T12345" or "https://openalex.org/T12345"). A failure
    // on any page fails the whole fetch.
    std::vector<FetchedPaper> fetchWorks(const std::optional<std::string>& themeTopicID,
                                         const std::optional<KeywordSubscription>& keywordSubscription,
                                         TopicSubscriptionMode mode, std::int64_t threshold,
                                         Date referenceDate, std::stop_token stop = {}) const;

    // Open-access PDF candidates of a DOI (bare or "https://doi.org/…"), at
    // most 6. Empty for a blank DOI (no request), a 404 answer, or an answer
    // about another DOI. Throws AppError::network for another error status,
    // the transport's HttpError, or JSONDecodeError.
    std::vector<OAPDFCandidate> lookupOAPDFCandidates(const std::string& doi,
                                                      std::stop_token stop = {}) const;

    // The pacer whose `openAlex` lane every request holds.
    const std::shared_ptr<GlobalRequestCoordinator>& requestCoordinator() const {
        return m_requestCoordinator;
    }

    // A work as a paper; nothing when its abstract is shorter than 30
    // characters or no ISSN can be found for it.
    static std::optional<FetchedPaper> makeFetchedPaper(const OpenAlexWork& work,
                                                        const std::optional<std::string>& fallbackISSN);
    // The abstract text from its inverted index (empty without one). When
    // several words claim one position, the first in key order keeps it.
    static std::string restoreAbstract(const std::optional<OpenAlexWork::InvertedIndex>& index);
    // "yyyy-MM-dd" (UTC) of the local calendar day `daysAgo` days before `from`.
    static std::string publicationDateString(std::int64_t daysAgo, Date from, const LocalCalendar& calendar);

private:
    using QueryItems = std::vector<std::pair<std::string, std::string>>;
    using StopRule = std::function<bool(const std::vector<OpenAlexWork>&)>;

    struct WorksPage {
        std::vector<OpenAlexWork> works; // every decoded work, for the stop rule
        std::vector<FetchedPaper> papers;
    };

    std::vector<FetchedPaper> fetchPagedWorks(const std::string& filter,
                                              const std::optional<std::string>& search,
                                              const std::string& sort, const StopRule& shouldStopPaging,
                                              const std::stop_token& stop) const;
    WorksPage fetchWorksPage(const std::string& filter, const std::optional<std::string>& search,
                             const std::string& sort, int perPage, std::optional<int> page,
                             const std::optional<std::string>& fallbackISSN,
                             const std::stop_token& stop) const;
    OpenAlexResponse fetchPayload(const QueryItems& queryItems, const std::stop_token& stop) const;

    std::shared_ptr<HttpClient> m_session;
    std::shared_ptr<GlobalRequestCoordinator> m_requestCoordinator;
    int m_topicFetchMaxPages;
    std::optional<std::string> m_worksEndpoint; // nothing when the base address is unusable
    LocalCalendar m_calendar;
};

} // namespace vellicor
