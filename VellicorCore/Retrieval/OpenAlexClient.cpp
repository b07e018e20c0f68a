/*
 * Builds OpenAlex works queries, sends them through the shared request coordinator and turns the
 * decoded answers into papers or PDF candidates. Both fetchWorks() overloads check their input
 * before it enters a filter, then reach fetchWorksPage(), which strips white space from the
 * filter, calls fetchPayload() for one page and passes the works to makeFetchedPaper(). A
 * subscription fetch goes through fetchPagedWorks(), which repeats this until its stop rule or the
 * page limit ends it. lookupOAPDFCandidates() builds its own request. The input checks must stay
 * ahead of the filter building, because the finished filter is not checked again.
 */
#include "Retrieval/OpenAlexClient.h"

#include "Platform/AppError.h"
#include "Platform/HttpClient.h"
#include "Platform/HttpError.h"
#include "Platform/HttpRequest.h"
#include "Platform/URLComponents.h"
#include "Platform/UnicodeText.h"
#include "Retrieval/BrowserRequestHeaders.h"
#include "Retrieval/GlobalRequestCoordinator.h"
#include "Retrieval/OpenAlexOALookup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>

namespace vellicor {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view doiResolverHTTPS = "https://doi.org/";
constexpr std::string_view doiResolverHTTP = "http://doi.org/";
constexpr std::string_view openAlexTopicURLPrefix = "https://openalex.org/";
// Used both as the page size requested and in the stop rules, which take a page with fewer works
// as the last one. The two uses must stay equal, or paging ends too early or runs on too long.
constexpr int pagedPerPage = 100;
// An error message quotes at most this much of the answer's body.
constexpr std::size_t quotedBodyLength = 1000;
// Larger windows only move the cut-off before anything OpenAlex holds; the
// cap keeps the date arithmetic within what a Date can hold.
constexpr std::int64_t maximumDaysAgo = 100'000;
// The fields of a work that are decoded. A full work record is several
// times larger (concepts, topics, every location, referenced works), and
// reading it dominated a fetch run.
constexpr std::string_view worksSelectedFields =
    "id,doi,title,publication_date,publication_year,cited_by_count,"
    "abstract_inverted_index,biblio,primary_location,authorships";
// A work whose abstract is shorter than this is not worth a model's reading.
constexpr std::size_t minimumAbstractCharacters = 30;
// How much of an abstract is counted first: grapheme breaks inside a prefix
// cut at a code point boundary are breaks of the whole text as well, so a
// prefix that already holds enough characters settles it without counting
// the rest.
constexpr std::size_t abstractCountingPrefixBytes = 512;

// Whether `text` holds at least `count` user-perceived characters.
bool hasAtLeastGraphemes(std::string_view text, std::size_t count) {
    if (text.size() < count) {
        return false; // every character takes at least one byte
    }
    if (text.size() > abstractCountingPrefixBytes) {
        std::size_t cut = abstractCountingPrefixBytes;
        // Steps back while the first excluded byte is a UTF-8 continuation byte (10xxxxxx). If a
        // three-byte character starts at byte 511, text[512] is a continuation byte, so the cut
        // moves to 511 and the character is left out whole.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        // The prefix can only settle the answer as yes. With too few characters in it, the full
        // count below decides, since the rest of the text may hold more.
        if (graphemeCount(text.substr(0, cut)) >= count) {
            return true;
        }
    }
    return graphemeCount(text) >= count;
}

// Searches again from the place of the last removal, so adjacent occurrences are removed too. The
// needle must not be empty: find() would match it at once, erase nothing and loop without end.
std::string removingAll(std::string text, std::string_view needle) {
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at)) {
        text.erase(at, needle.size());
    }
    return text;
}

std::string removingDOIResolver(std::string doi) {
    return removingAll(removingAll(std::move(doi), doiResolverHTTPS), doiResolverHTTP);
}

// The range ends at U+200A, so the zero-width space U+200B, which lacks the White_Space property,
// does not count.
bool isWhiteSpaceCodePoint(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The text without any character of the Unicode White_Space property.
std::string removingWhiteSpace(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the UTF-8 sequence. A stray continuation byte is taken
        // as a single unit, so the loop still advances.
        const std::size_t length = lead < 0x80    ? 1
                                   : lead >= 0xF0 ? 4
                                   : lead >= 0xE0 ? 3
                                   : lead >= 0xC0 ? 2
                                                  : 1;
        // A sequence cut short by the end of the text is copied as it stands; decoding it would
        // read past the end.
        if (i + length > text.size()) {
            result.append(text.substr(i));
            break;
        }
        // The shifted mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two,
        // three or four bytes. For E3 80 80, 0xE3 & 0x0F is 3, and two shifts by six bits give
        // U+3000, the ideographic space.
        char32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if (!isWhiteSpaceCodePoint(codePoint)) {
            result.append(text.substr(i, length));
        }
        i += length;
    }
    return result;
}

bool isASCIIDigit(char c) {
    return c >= '0' && c <= '9';
}

// "1234-567X": only this shape may enter a filter, so a stored value can
// never add a clause ("," or "|") to the query.
bool isISSNShape(std::string_view issn) {
    if (issn.size() != 9 || issn[4] != '-') {
        return false;
    }
    for (std::size_t i = 0; i < 9; ++i) {
        if (i == 4) {
            continue;
        }
        const char c = issn[i];
        // "X" is accepted only in the last place, where it is the check character. The check digit
        // itself is not computed here; this test is about the shape alone.
        if (!isASCIIDigit(c) && !(i == 8 && (c == 'X' || c == 'x'))) {
            return false;
        }
    }
    return true;
}

// "T12345" (either case of "T") or the same behind "https://openalex.org/".
bool isTopicIDShape(std::string_view topicID) {
    if (topicID.starts_with(openAlexTopicURLPrefix)) {
        topicID.remove_prefix(openAlexTopicURLPrefix.size());
    }
    // At least one character must follow the "T", because all_of() would accept an empty rest. The
    // digits-only rule also keeps "," and "|" out of the filter.
    if (topicID.size() < 2 || (topicID.front() != 'T' && topicID.front() != 't')) {
        return false;
    }
    return std::all_of(topicID.begin() + 1, topicID.end(), isASCIIDigit);
}

// Shortens by user-perceived characters, so the cut does not split one. A body that is not valid
// UTF-8 is left out, which keeps broken bytes out of the error message.
std::string quotedBody(const std::string& body) {
    return isValidUTF8(body) ? graphemePrefix(body, quotedBodyLength) : std::string();
}

// The works address under a base, or nothing when the base cannot carry one. A query or fragment
// is refused because "works" appended after it would not extend the path.
std::optional<std::string> worksEndpointUnder(const std::string& baseURL) {
    const auto components = URLComponents::parse(baseURL);
    if (!components || !components->scheme || !components->host || components->host->empty() ||
        components->query || components->fragment || components->user || components->password) {
        return std::nullopt;
    }
    const std::string scheme = lowercased(*components->scheme);
    if (scheme != "http" && scheme != "https") {
        return std::nullopt;
    }
    std::string base = components->string();
    if (base.back() != '/') {
        base += '/';
    }
    return base + "works";
}

} // namespace

// An unusable base address does not fail here. The endpoint stays empty, and then fetchPayload()
// throws while lookupOAPDFCandidates() returns no candidates.
OpenAlexClient::OpenAlexClient(std::shared_ptr<HttpClient> session,
                               std::shared_ptr<GlobalRequestCoordinator> requestCoordinator,
                               int topicFetchMaxPages, std::string baseURL, LocalCalendar calendar)
    : m_session(std::move(session))
    , m_requestCoordinator(std::move(requestCoordinator))
    , m_topicFetchMaxPages(topicFetchMaxPages)
    , m_worksEndpoint(worksEndpointUnder(baseURL))
    , m_calendar(std::move(calendar)) {}

std::vector<FetchedPaper> OpenAlexClient::fetchWorks(const std::string& issn, std::stop_token stop) const {
    // The shape is tested on the ISSN without white space, because fetchWorksPage() strips white
    // space from the filter before sending it. The two must agree, or the text checked would
    // differ from the text sent.
    if (!isISSNShape(removingWhiteSpace(issn))) {
        throw AppError::configuration("ISSN“" + trimmed(issn) +
                                      "”格式无效，应为 1234-567X 这样的 8 位编号。");
    }
    const std::string filter = "type:article,primary_location.source.issn:" + issn;
    // One request without a page number. The result can hold fewer than 20 papers even when 20
    // works arrive, since makeFetchedPaper() drops some. The ISSN serves as fallback for works
    // whose source names none.
    return fetchWorksPage(filter, std::nullopt, "publication_date:desc", 20, std::nullopt, issn, stop).papers;
}

std::vector<FetchedPaper>
OpenAlexClient::fetchWorks(const std::optional<std::string>& themeTopicID,
                           const std::optional<KeywordSubscription>& keywordSubscription,
                           TopicSubscriptionMode mode, std::int64_t threshold, Date referenceDate,
                           std::stop_token stop) const {
    // A missing topic and a blank one are treated alike, as no topic; the subscription then has to
    // supply the search.
    const std::string topicID = trimmed(themeTopicID.value_or(""));
    std::optional<KeywordSubscription> subscription;
    if (keywordSubscription) {
        subscription = keywordSubscription->validated();
    }
    if (topicID.empty() && !subscription) {
        throw AppError::configuration("主题订阅至少需要限定 topic 或英文关键词。");
    }
    if (!topicID.empty() && !isTopicIDShape(removingWhiteSpace(topicID))) {
        throw AppError::configuration("OpenAlex topic 编号“" + topicID +
                                      "”格式无效，应为 T12345 或 https://openalex.org/T12345 这样的形式。");
    }

    std::vector<std::string> parts = {"type:article", "has_abstract:true",
                                      "primary_location.source.has_issn:true"};
    if (!topicID.empty()) {
        parts.push_back("primary_topic.id:" + topicID);
    }
    std::optional<std::string> search;
    if (subscription) {
        search = subscription->compiledOpenAlexSearchExpression();
    }

    // Keeps the bound at 1 or more. A threshold of 0 or below therefore means at least one
    // citation in classic mode and one day back in the other mode.
    const std::int64_t n = std::max<std::int64_t>(threshold, 1);
    std::string sort;
    StopRule shouldStopPaging;
    if (mode == TopicSubscriptionMode::classic) {
        // The filter uses a strict comparison, so n - 1 expresses "at least n": a threshold of 10
        // sends "cited_by_count:>9".
        parts.push_back("cited_by_count:>" + std::to_string(n - 1));
        sort = "cited_by_count:desc";
        // Relies on the descending sort: once the last work of a page is below n, later pages hold
        // nothing that qualifies. The size test comes first because it also catches an empty page,
        // on which back() would be undefined. A missing count does not stop the paging.
        shouldStopPaging = [n](const std::vector<OpenAlexWork>& works) {
            return works.size() < static_cast<std::size_t>(pagedPerPage) ||
                   (works.back().citedByCount && *works.back().citedByCount < n);
        };
    } else {
        const std::string cutoff = publicationDateString(n, referenceDate, m_calendar);
        parts.push_back("from_publication_date:" + cutoff);
        sort = "publication_date:desc";
        // The same rule for dates, captured by value because it outlives this block. Zero-padded
        // "yyyy-MM-dd" texts sort as dates do, so "2024-02-09" < "2024-02-10" holds as a plain
        // string comparison.
        shouldStopPaging = [cutoff](const std::vector<OpenAlexWork>& works) {
            return works.size() < static_cast<std::size_t>(pagedPerPage) ||
                   (works.back().publicationDate && *works.back().publicationDate < cutoff);
        };
    }

    std::string filter;
    // Commas between the clauses mean that a work must meet all of them.
    for (const auto& part : parts) {
        filter += (filter.empty() ? "" : ",") + part;
    }
    return fetchPagedWorks(filter, search, sort, shouldStopPaging, stop);
}

std::vector<FetchedPaper> OpenAlexClient::fetchPagedWorks(const std::string& filter,
                                                          const std::optional<std::string>& search,
                                                          const std::string& sort,
                                                          const StopRule& shouldStopPaging,
                                                          const std::stop_token& stop) const {
    // The limit is at least 1, so the first page is fetched whatever the configuration says.
    const int pageLimit = std::max(m_topicFetchMaxPages, 1);
    std::vector<FetchedPaper> result;
    std::set<std::string> seenIDs;
    for (int page = 1;; ++page) {
        const WorksPage fetched =
            fetchWorksPage(filter, search, sort, pagedPerPage, page, std::nullopt, stop);
        for (const auto& paper : fetched.papers) {
            // The listing can shift between two requests and show a work on two pages; its first
            // appearance is kept.
            if (seenIDs.insert(paper.openAlexID).second) {
                result.push_back(paper);
            }
        }
        // The rule sees the decoded works, not the papers. A full page of 100 works of which 60
        // became papers must not pass for a short, final page.
        if (shouldStopPaging(fetched.works) || page >= pageLimit) {
            return result;
        }
    }
}

OpenAlexClient::WorksPage OpenAlexClient::fetchWorksPage(const std::string& filter,
                                                         const std::optional<std::string>& search,
                                                         const std::string& sort, int perPage,
                                                         std::optional<int> page,
                                                         const std::optional<std::string>& fallbackISSN,
                                                         const std::stop_token& stop) const {
    // White space is removed from the filter as a whole, so spaces inside an ISSN or a topic id do
    // not reach the server. The search text is added separately and keeps its spaces.
    QueryItems queryItems = {
        {"filter", removingWhiteSpace(filter)}, {"sort", sort}, {"per-page", std::to_string(perPage)}};
    if (search && !isBlank(*search)) {
        queryItems.emplace_back("search", *search);
    }
    if (page) {
        queryItems.emplace_back("page", std::to_string(*page));
    }
    queryItems.emplace_back("select", worksSelectedFields);

    WorksPage result;
    result.works = fetchPayload(queryItems, stop).results;
    // The works are copied into papers rather than replaced by them, because the caller's stop
    // rule needs the complete page, including works that give no paper.
    for (const auto& work : result.works) {
        if (auto paper = makeFetchedPaper(work, fallbackISSN)) {
            result.papers.push_back(std::move(*paper));
        }
    }
    return result;
}

OpenAlexResponse OpenAlexClient::fetchPayload(const QueryItems& queryItems,
                                              const std::stop_token& stop) const {
    // The empty endpoint comes from a base address the constructor could not use; the failure
    // shows here, at the first request.
    if (!m_worksEndpoint) {
        throw AppError::network("无法构造 OpenAlex 请求 URL。");
    }
    HttpRequest request;
    request.url = *m_worksEndpoint + "?" + encodedQuery(queryItems);
    request.connectTimeout = 45s;
    request.idleTimeout = 45s;
    request.followRedirects = true;
    request.maximumBodySize = maximumAnswerBytes;
    request.headers.set("Accept", "application/json");
    request.headers.set("User-Agent", "VellicorApp/0.1");

    // The slot covers the transfer only; decoding a page needs no pacing.
    const HttpResponse response = m_requestCoordinator->perform(
        GlobalRequestLane::openAlex, [&] { return m_session->send(request, stop); }, stop);
    // An error status arrives as an ordinary response, so it has to be tested before decoding; its
    // body need not be the expected JSON.
    if (!response.isSuccess()) {
        throw HttpError(HttpErrorKind::errorStatus, response.statusCode,
                        "OpenAlex 请求失败（" + std::to_string(response.statusCode) + "）：" +
                            quotedBody(response.body));
    }
    return OpenAlexResponse::decode(response.body);
}

std::vector<OAPDFCandidate> OpenAlexClient::lookupOAPDFCandidates(const std::string& doi,
                                                                  std::stop_token stop) const {
    const std::string normalizedDOI = removingDOIResolver(trimmed(doi));
    // Both cases return before a slot is requested. Without the DOI test, a blank one would ask
    // for an address that names no work.
    if (normalizedDOI.empty() || !m_worksEndpoint) {
        return {};
    }
    HttpRequest request;
    request.url = *m_worksEndpoint + "/" + std::string(doiResolverHTTPS) +
                  percentEncoded(normalizedDOI, urlPathAllowedCharacters) + "?" +
                  encodedQuery({{"select", "doi,best_oa_location,locations"}});
    request.connectTimeout = 30s;
    request.idleTimeout = 30s;
    request.followRedirects = true;
    request.maximumBodySize = maximumAnswerBytes;
    BrowserRequestHeaders::applyCommonHeaders(request);
    request.headers.set("Accept", "application/json");

    // Unlike a works page, the slot is held until the candidates are built.
    return m_requestCoordinator->perform(
        GlobalRequestLane::openAlex,
        [&]() -> std::vector<OAPDFCandidate> {
            const HttpResponse response = m_session->send(request, stop);
            // Tested ahead of the general status check, which would turn it into an error: an
            // unknown DOI is a normal outcome with no candidates.
            if (response.statusCode == 404) {
                return {};
            }
            if (!response.isSuccess()) {
                throw HttpError(HttpErrorKind::errorStatus, response.statusCode,
                                "OpenAlex 全文来源查询失败（" + std::to_string(response.statusCode) + "）。");
            }
            const OpenAlexOALookup lookup = OpenAlexOALookup::decode(response.body);
            // The answer must be about the DOI asked for, or its PDF would be attached to the
            // wrong paper. Both sides are lowercased, so "10.1000/ABC" matches "10.1000/abc". An
            // answer without a DOI is refused as well.
            if (!lookup.doi || removingDOIResolver(lowercased(*lookup.doi)) != lowercased(normalizedDOI)) {
                return {};
            }

            std::vector<OpenAlexOALocation> locations;
            // The best location goes first because the order decides which candidates survive the
            // limit. If it appears again in the full list, unique() removes the repetition.
            if (lookup.bestOALocation) {
                locations.push_back(*lookup.bestOALocation);
            }
            if (lookup.locations) {
                locations.insert(locations.end(), lookup.locations->begin(), lookup.locations->end());
            }
            std::vector<OAPDFCandidate> candidates;
            for (const auto& location : locations) {
                // A location counts only when it is marked open access; an absent mark is not
                // taken as one.
                if (location.isOA != true) {
                    continue;
                }
                // A refused PDF address drops the location, while a refused landing page merely
                // leaves that field empty.
                if (auto pdfURL = OAPDFCandidate::secureURL(location.pdfURL)) {
                    candidates.push_back(
                        {std::move(*pdfURL), OAPDFCandidate::secureURL(location.landingPageURL)});
                }
            }
            return OAPDFCandidate::unique(candidates, 6);
        },
        stop);
}

std::optional<FetchedPaper> OpenAlexClient::makeFetchedPaper(const OpenAlexWork& work,
                                                             const std::optional<std::string>& fallbackISSN) {
    // restoreAbstract() already trims.
    const std::string abstract = restoreAbstract(work.abstractInvertedIndex);
    // Also rejects works without an abstract, since restoreAbstract() gives an empty text for
    // them.
    if (!hasAtLeastGraphemes(abstract, minimumAbstractCharacters)) {
        return std::nullopt;
    }

    // Null when either the location or its source is missing. The pointer refers into work, so it
    // must not be kept beyond this call.
    const OpenAlexWork::Source* source =
        work.primaryLocation && work.primaryLocation->source ? &*work.primaryLocation->source : nullptr;
    std::string issn;
    // Prefers the linking ISSN, then the first one listed, and uses the caller's fallback only
    // when the source supplies neither.
    if (source && source->issnL) {
        issn = *source->issnL;
    } else if (source && source->issn && !source->issn->empty()) {
        issn = source->issn->front();
    } else if (fallbackISSN) {
        issn = *fallbackISSN;
    }
    // A paper cannot be tied to a journal without an ISSN. Subscription fetches pass no fallback,
    // so a work without a source ISSN ends here.
    if (isBlank(issn)) {
        return std::nullopt;
    }

    std::string authors;
    for (const auto& authorship : work.authorships) {
        // Unnamed authors are skipped before the separator is added, so they leave no stray comma.
        if (authorship.author && authorship.author->displayName) {
            authors += (authors.empty() ? "" : ", ") + *authorship.author->displayName;
        }
    }

    FetchedPaper paper;
    paper.openAlexID = work.id;
    paper.issn = issn;
    paper.citation.journal = source ? source->displayName : std::nullopt;
    paper.citation.title = trimmedOrNil(work.title).value_or("(Untitled)");
    if (!authors.empty()) {
        paper.citation.authors = authors;
    }
    paper.abstract = abstract;
    // Falls back to the work's OpenAlex id, which is itself an address that can be opened.
    paper.citation.url = work.primaryLocation && work.primaryLocation->landingPageURL
                             ? *work.primaryLocation->landingPageURL
                             : work.id;
    if (work.doi) {
        paper.citation.doi = removingDOIResolver(*work.doi);
    }
    paper.citation.publicationDate = work.publicationDate;
    paper.publicationYear = work.publicationYear;
    if (work.biblio) {
        paper.volume = work.biblio->volume;
        paper.issue = work.biblio->issue;
        paper.firstPage = work.biblio->firstPage;
        paper.lastPage = work.biblio->lastPage;
    }
    return paper;
}

// Puts the words back in order of position. With Big at 0, cats at 1 and 3, and like at 2, the
// result is "Big cats like cats".
std::string OpenAlexClient::restoreAbstract(const std::optional<OpenAlexWork::InvertedIndex>& index) {
    if (!index) {
        return {};
    }
    // Positions map to words sparsely: a position far out (outside data) costs
    // nothing, while a dense list of that size could exhaust memory. Sorted
    // pairs rather than a tree: a page holds tens of thousands of them. A
    // position given twice keeps the word that lists it first.
    std::vector<std::pair<std::int64_t, const std::string*>> wordsByPosition;
    std::size_t length = 0;
    for (const auto& [word, positions] : *index) {
        for (const std::int64_t position : positions) {
            // Negative positions have no place in the text and are dropped. The stored pointers
            // refer to the keys of index, which stays unchanged during the call.
            if (position >= 0) {
                wordsByPosition.emplace_back(position, &word);
                // Adds one byte per word for the space, so the reserved size covers the joined
                // text without growing it.
                length += word.size() + 1;
            }
        }
    }
    // The sort must be stable: for equal positions it keeps the key order, and the loop below
    // takes the first of them.
    std::stable_sort(wordsByPosition.begin(), wordsByPosition.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text;
    text.reserve(length);
    std::optional<std::int64_t> previous;
    for (const auto& [position, word] : wordsByPosition) {
        if (position == previous) {
            continue;
        }
        // Set before the test for an empty word, so an empty word that comes first still holds its
        // position against later ones.
        previous = position;
        if (word->empty()) {
            continue;
        }
        // A gap in the positions gives a single space, since only words that are present add one.
        if (!text.empty()) {
            text += ' ';
        }
        text += *word;
    }
    return trimmed(text);
}

std::string OpenAlexClient::publicationDateString(std::int64_t daysAgo, Date from,
                                                  const LocalCalendar& calendar) {
    // Clamped while still 64 bits wide, so the narrowing to int cannot overflow and negating the
    // result is well defined.
    const auto days = static_cast<int>(std::clamp<std::int64_t>(daysAgo, -maximumDaysAgo, maximumDaysAgo));
    const Date cutoff = calendar.addingDays(from, -days);
    // floor() rounds towards the past, so a moment before 1970 falls on its own day rather than
    // the next one.
    const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(cutoff)};
    char text[16];
    // Zero padding gives the fixed-width form that the stop rule for dates compares as text. Seven
    // days before noon UTC on 5 March 2024 gives "2024-02-27". Even a negative five-digit year
    // takes 12 characters plus the terminator, which fits the buffer.
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
}

} // namespace vellicor
