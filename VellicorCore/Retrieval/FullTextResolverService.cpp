/*
 * Resolves a paper's full text to a cached PDF and records the outcome on the paper.
 * resolveFullText settles a missing DOI or a usable cached file at once and otherwise enters the
 * full-text lane, where host protection and the daily lookup budget are checked before any lookup.
 * Candidates from Unpaywall, then OpenAlex, are downloaded one by one, with a retry phase at the
 * end. Failures of that work become results with a status and a message, while cancellation leaves
 * as an exception.
 */
#include "Retrieval/FullTextResolverService.h"

#include "Domain/PaperRecord.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Platform/URLComponents.h"
#include "Platform/UnicodeText.h"
#include "Retrieval/FullTextStore.h"
#include "Retrieval/FullTextTransferFailure.h"
#include "Retrieval/OpenAlexClient.h"
#include "Retrieval/PDFDownloadCoordinator.h"
#include "Retrieval/UnpaywallBudgetExceeded.h"
#include "Retrieval/UnpaywallRequestGate.h"
#include "Storage/PDFCacheFolder.h"

#include <charconv>
#include <deque>
#include <fstream>
#include <new>
#include <set>
#include <system_error>

namespace vellicor {
namespace {

constexpr std::string_view unreadableCachedPDFMessage = "无法读取论文 PDF。";
constexpr std::string_view siteAsksToWaitSuffix = " 该站点当前要求稍后再试，请过一段时间后再手动重试。";
// Candidates tried one download each before the retry phase.
constexpr int maximumCandidateDownloads = 6;
// Suffix of a cached file that starts like a PDF but cannot be opened.
constexpr std::string_view unreadableSuffix = ".unreadable";

// The first bytes of the file; nothing when it cannot be read.
std::optional<std::string> leadingBytes(const std::filesystem::path& file, std::size_t count) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    std::string bytes(count, '\0');
    stream.read(bytes.data(), static_cast<std::streamsize>(count));
    // A file shorter than `count` sets eof and fail but not bad, so it yields the bytes it has.
    if (stream.bad()) {
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(stream.gcount()));
    return bytes;
}

// The number must fill the whole trimmed text: "+403" gives 403, while "403 Forbidden", an empty
// text and a number too large for int give nothing.
std::optional<int> integerText(std::string_view text) {
    const std::string value = trimmed(text);
    std::string_view digits = value;
    // from_chars takes a minus sign but no plus, so the plus is removed by hand. "+-5" has to be
    // turned away here, or it would be read as -5.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && digits.front() == '-') {
            return std::nullopt;
        }
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    int result = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return result;
}

} // namespace

// The two helpers are built from the members, because several parameters have been moved from by
// then. The members they read must therefore be declared before them in the class.
FullTextResolverService::FullTextResolverService(
    std::shared_ptr<FullTextStore> database, AppPaths paths, UnpaywallClient unpaywallClient,
    std::shared_ptr<HttpClient> session, PDFIngestionService pdfIngestionService,
    std::shared_ptr<GlobalRequestCoordinator> requestCoordinator,
    std::shared_ptr<PDFDownloadCoordinator> downloadCoordinator, FullTextFetchRetryPolicy retryPolicy,
    FullTextDownloadProtectionPolicy protectionPolicy, SleepFunction sleep, NowFunction now,
    std::string openAlexBaseURL)
    : m_database(std::move(database))
    , m_paths(std::move(paths))
    , m_session(std::move(session))
    , m_pdfIngestionService(pdfIngestionService)
    , m_requestCoordinator(std::move(requestCoordinator))
    , m_downloadCoordinator(std::move(downloadCoordinator))
    , m_retryPolicy(std::move(retryPolicy))
    , m_protectionPolicy(protectionPolicy)
    , m_sleep(std::move(sleep))
    , m_now(std::move(now))
    , m_openAlexBaseURL(std::move(openAlexBaseURL))
    , m_unpaywallLookup(m_database, std::move(unpaywallClient), m_retryPolicy, m_protectionPolicy, m_sleep,
                        m_now)
    , m_pdfDownload(m_database, m_paths, m_session, m_pdfIngestionService.reader, m_downloadCoordinator,
                    m_retryPolicy, m_protectionPolicy, m_sleep, m_now) {}

// The DOI is checked even before the cache, so a paper without one ends as noDOI whatever file it
// has. A cache hit is answered outside the lane and costs no lookup. `forceRefresh` skips the
// cache step alone; budget and host protection still apply.
FullTextResolutionResult FullTextResolverService::resolveFullText(const PaperRecord& paper,
                                                                  const std::string& unpaywallEmail,
                                                                  FullTextDownloadTrigger trigger,
                                                                  bool forceRefresh,
                                                                  std::stop_token stop) const {
    const auto doi = trimmedOrNil(paper.citation.doi);
    if (!doi) {
        FullTextResolutionResult result;
        result.status = FullTextStatus::noDOI;
        persist(result, paper);
        return result;
    }
    if (!forceRefresh) {
        if (auto cached = cachedPDFResult(paper, stop)) {
            persist(*cached, paper);
            return *cached;
        }
    }
    return m_requestCoordinator->perform(
        GlobalRequestLane::fullText,
        [&] { return resolveHoldingLane(paper, *doi, unpaywallEmail, trigger, stop); }, stop);
}

FullTextResolutionResult FullTextResolverService::resolveHoldingLane(const PaperRecord& paper,
                                                                     const std::string& doi,
                                                                     const std::string& email,
                                                                     FullTextDownloadTrigger trigger,
                                                                     const std::stop_token& stop) const {
    // Asked before the budget counts, because a paper whose known host is protected makes no
    // Unpaywall lookup and must not be held back by a spent budget.
    const auto protectedResult = existingSourceProtectionResult(paper, trigger);
    const int limit = m_protectionPolicy.unpaywallDailyLookupLimit;
    // The charge itself comes later, with the request, so the budget can still run out in between;
    // that arrives below as UnpaywallBudgetExceeded.
    const bool budgetReached = m_database->isUnpaywallLookupBudgetReached(limit, m_now());

    if (!protectedResult && budgetReached) {
        FullTextResolutionResult result;
        result.sourcePDFURL = paper.sourcePDFURL;
        result.sourceLandingURL = paper.sourceLandingURL;
        if (trigger == FullTextDownloadTrigger::automatic) {
            result.status = paper.fullTextStatus;
            return result; // deferred: the row stays as it was
        }
        result.status = FullTextStatus::dailyBudgetExceeded;
        result.errorMessage =
            "已达到今日 Unpaywall 查询预算（" + std::to_string(limit) + "），明天会自动恢复。";
        persist(result, paper);
        return result;
    }

    // Lives outside the try so that the failure branch can still report the addresses found when
    // the lookup succeeded and a later step threw.
    std::optional<UnpaywallLookupResult> lookup;
    try {
        FullTextResolutionResult result;
        if (protectedResult) {
            // Without candidates the queue starts empty and OpenAlex is asked at once for another
            // source; the protected result stands if it offers none.
            result =
                resolveCandidates({}, paper, doi, trigger, paper.sourceLandingURL, protectedResult, stop);
        } else {
            lookup = m_unpaywallLookup.lookup(doi, email, stop);
            result = resolveCandidates(lookup->candidates, paper, doi, trigger, lookup->sourceLandingURL,
                                       std::nullopt, stop);
        }
        if (shouldPersist(result, trigger)) {
            persist(result, paper);
        }
        return result;
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        // An interrupted transfer may surface as some other error. Once a stop is requested it
        // counts as cancellation, so that downloadFailed is not stored for a cancelled run.
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        FullTextResolutionResult failure;
        failure.sourcePDFURL = lookup && lookup->sourcePDFURL ? lookup->sourcePDFURL : paper.sourcePDFURL;
        failure.sourceLandingURL =
            lookup && lookup->sourceLandingURL ? lookup->sourceLandingURL : paper.sourceLandingURL;
        failure.status = dynamic_cast<const UnpaywallBudgetExceeded*>(&error)
                             ? FullTextStatus::dailyBudgetExceeded
                             : FullTextStatus::downloadFailed;
        failure.errorMessage = userFacingDescription(error);
        persist(failure, paper); // a failure here ends the resolution
        return failure;
    }
}

// Nothing means no objection: the paper has no PDF address with a usable host, or that host may be
// asked now. A skipped permission gives a result repeating the paper's current status, a denied
// one gives downloadFailed with the explanation.
std::optional<FullTextResolutionResult>
FullTextResolverService::existingSourceProtectionResult(const PaperRecord& paper,
                                                        FullTextDownloadTrigger trigger) const {
    const auto address = trimmedOrNil(paper.sourcePDFURL);
    if (!address) {
        return std::nullopt;
    }
    const auto components = URLComponents::parse(*address);
    if (!components || !components->host) {
        return std::nullopt;
    }
    const std::string host = hostKey(components->normalizedHost());
    if (host.empty()) {
        return std::nullopt;
    }
    // One clock reading serves both calls, so the host's state and the decision cannot fall on
    // different sides of midnight.
    const Date now = m_now();
    const DownloadPermission permission =
        m_pdfDownload.downloadPermission(m_database->pdfHostProtectionState(host, now), trigger, now);
    if (permission.kind == DownloadPermission::Kind::allowed) {
        return std::nullopt;
    }
    FullTextResolutionResult result;
    result.sourcePDFURL = *address;
    result.sourceLandingURL = paper.sourceLandingURL;
    if (permission.kind == DownloadPermission::Kind::skipped) {
        result.status = paper.fullTextStatus;
    } else {
        result.status = FullTextStatus::downloadFailed;
        result.errorMessage = permission.message;
    }
    return result;
}

// Returns the first result that carries a cached file. Failing that, the outcome is, in this
// order: a retry of the last retryable candidate, the `kept` result, the last exception, or
// noOAPDF. `kept` starts as the protected result and is replaced when a host may not be asked or
// refuses a manual request.
FullTextResolutionResult FullTextResolverService::resolveCandidates(
    std::vector<OAPDFCandidate> candidates, const PaperRecord& paper, const std::string& doi,
    FullTextDownloadTrigger trigger, const std::optional<std::string>& fallbackLandingURL,
    std::optional<FullTextResolutionResult> protectedResult, const std::stop_token& stop) const {
    std::deque<OAPDFCandidate> queue(candidates.begin(), candidates.end());
    std::set<std::string> tried;
    int unsuccessfulDownloads = 0;
    std::optional<OAPDFCandidate> retryCandidate;
    std::exception_ptr lastFailure;
    std::optional<FullTextResolutionResult> kept = std::move(protectedResult);
    bool openAlexAsked = false;
    bool stoppedAtLimit = false;

    for (;;) {
        if (queue.empty() && !openAlexAsked) {
            openAlexAsked = true;
            try {
                const OpenAlexClient openAlex(m_session, m_requestCoordinator, 5, m_openAlexBaseURL);
                const auto found = openAlex.lookupOAPDFCandidates(doi, stop);
                queue.assign(found.begin(), found.end());
            } catch (const CancellationError&) {
                throw;
            } catch (...) {
                if (stop.stop_requested()) {
                    throw CancellationError();
                }
                // A failed OpenAlex lookup is thrown only when there is nothing else to report;
                // otherwise the queue stays empty and the loop ends with the earlier outcome.
                if (!lastFailure && !kept) {
                    throw;
                }
            }
        }
        if (queue.empty()) {
            break;
        }
        const OAPDFCandidate candidate = queue.front();
        queue.pop_front();
        // An address named by both services is downloaded once, and the duplicate does not count
        // towards the limit.
        if (!tried.insert(candidate.sourcePDFURL).second) {
            continue;
        }

        try {
            // One attempt each in this phase, so that other sources are tried before any source is
            // asked again.
            auto result = m_pdfDownload.downloadPDF(candidate.sourcePDFURL, candidate.landingPageURL, paper,
                                                    trigger, 1, 0, stop);
            if (result.carriesCachedFile()) {
                return result;
            }
            kept = std::move(result); // the host may not be asked now
        } catch (const CancellationError&) {
            throw;
        } catch (const FullTextTransferFailure& failure) {
            lastFailure = std::current_exception();
            // These two statuses do not set `retryCandidate`, although the standard policy lists
            // them as retryable. A manual run keeps the refusal with advice to wait; an automatic
            // run clears `kept`, so that the exception can come out at the end.
            if (failure.statusCode() == 403 || failure.statusCode() == 429) {
                if (trigger == FullTextDownloadTrigger::manual) {
                    FullTextResolutionResult refused;
                    refused.sourcePDFURL = candidate.sourcePDFURL;
                    refused.sourceLandingURL = candidate.landingPageURL;
                    refused.status = FullTextStatus::downloadFailed;
                    refused.errorMessage = failure.message() + std::string(siteAsksToWaitSuffix);
                    kept = std::move(refused);
                } else {
                    kept.reset();
                }
            } else if (m_pdfDownload.isRetryableDownloadError(failure)) {
                retryCandidate = candidate;
            }
        } catch (const std::exception& error) {
            lastFailure = std::current_exception();
            if (m_pdfDownload.isRetryableDownloadError(error)) {
                retryCandidate = candidate;
            }
        }

        // Compared before counting: five unsuccessful downloads raise the count to 5, and the
        // sixth ends the loop. Reaching the limit also rules out the retry phase.
        if (unsuccessfulDownloads == maximumCandidateDownloads - 1) {
            stoppedAtLimit = true;
            break;
        }
        ++unsuccessfulDownloads;
    }

    if (!stoppedAtLimit && retryCandidate && !m_retryPolicy.delays.empty()) {
        // The first delay is spent here, so the download below is given offset 1 to go on from the
        // second.
        const auto firstDelay = m_retryPolicy.delays.front();
        if (firstDelay.count() != 0) {
            m_sleep(firstDelay, stop);
        }
        // Bounded by the delays and by what is left of the six downloads. With four delays, two
        // failures allow min(4, 4) = 4 attempts and five allow min(4, 1) = 1. The count is at most
        // 5 here, so at least one attempt remains.
        const int attempts = std::min(static_cast<int>(m_retryPolicy.delays.size()),
                                      maximumCandidateDownloads - unsuccessfulDownloads);
        // This outcome is final: whatever it returns or throws, `kept` and `lastFailure` are no
        // longer consulted.
        return m_pdfDownload.downloadPDF(retryCandidate->sourcePDFURL, retryCandidate->landingPageURL, paper,
                                         trigger, attempts, 1, stop);
    }
    if (kept) {
        return *kept;
    }
    if (lastFailure) {
        std::rethrow_exception(lastFailure);
    }
    // No candidate was tried at all, since each one tried returns, sets `kept` or sets
    // `lastFailure`.
    FullTextResolutionResult none;
    none.sourceLandingURL = fallbackLandingURL;
    none.status = FullTextStatus::noOAPDF;
    return none;
}

// An automatic run that ends unchecked and without a file writes nothing, as when a host was
// skipped for a paper still unchecked.
bool FullTextResolverService::shouldPersist(const FullTextResolutionResult& result,
                                            FullTextDownloadTrigger trigger) {
    return trigger == FullTextDownloadTrigger::manual || result.status != FullTextStatus::unchecked ||
           result.carriesCachedFile();
}

// Nothing means the paper is to be fetched anew. A regular file whose first bytes cannot be read
// throws instead, so an access problem leads neither to deletion nor to a new download.
std::optional<FullTextResolutionResult> FullTextResolverService::cachedPDFResult(const PaperRecord& paper,
                                                                                 std::stop_token stop) const {
    const auto path = trimmedOrNil(paper.cachedPDFPath);
    if (!path) {
        return std::nullopt;
    }
    const std::filesystem::path file(*path);
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (error || !std::filesystem::is_regular_file(status)) {
        return std::nullopt; // missing (a folder or other odd entry counts as missing too)
    }
    const auto signature = leadingBytes(file, 4);
    if (!signature) {
        throw AppError::rendering(std::string(unreadableCachedPDFMessage));
    }
    // Only a file inside the paper's own cache folder is ever deleted or moved.
    const auto contained =
        PDFCacheFolder(m_paths.paperPDFCacheDirectory).containedPath(*path, paper.workflowID);
    // Catches content such as an HTML page stored under the PDF's name; a file shorter than four
    // bytes fails the comparison too.
    if (*signature != "%PDF") {
        if (contained) {
            std::filesystem::remove(*contained, error); // a failure to delete changes nothing here
        }
        return std::nullopt;
    }
    const PDFReadResult read = m_pdfIngestionService.reader.readFile(file, PDFReadOptions{}, std::move(stop));
    if (!read.isRead()) {
        // Damaged or encrypted: set it aside and fetch the paper again, rather
        // than failing every later digest on the same file.
        if (contained) {
            // The suffix goes on a copy because rename still needs the original path: paper.pdf
            // becomes paper.pdf.unreadable. A failed rename is ignored and the paper is fetched
            // all the same.
            auto aside = *contained;
            aside += unreadableSuffix;
            std::filesystem::rename(*contained, aside, error);
        }
        return std::nullopt;
    }
    // From here `error` reflects this call alone; an unknown size is left out of the result and
    // does not undo the cache hit.
    const auto byteSize = std::filesystem::file_size(file, error);

    FullTextResolutionResult result;
    result.sourcePDFURL = paper.sourcePDFURL;
    result.sourceLandingURL = paper.sourceLandingURL;
    result.cachedPDFPath = file.string();
    result.cachedPDFFileName = paper.cachedPDFFileName ? paper.cachedPDFFileName : file.filename().string();
    if (!error) {
        result.cachedPDFByteSize = static_cast<std::int64_t>(byteSize);
    }
    result.cachedPDFDownloadedAt = paper.cachedPDFDownloadedAt;
    result.status = FullTextStatus::cached;
    result.pageCount = read.reading.pageCount;
    return result;
}

void FullTextResolverService::persist(const FullTextResolutionResult& result,
                                      const PaperRecord& paper) const {
    m_database->updatePaperFullText(result, paper);
}

// Tries the first full-width brackets, then the first ASCII ones, and passes over a pair that is
// unclosed or holds anything but an integer. "x (a)" gives nothing, "x (404)" gives 404.
std::optional<int> FullTextResolverService::statusCode(std::string_view message) {
    const std::pair<std::string_view, std::string_view> pairs[] = {{"（", "）"}, {"(", ")"}};
    for (const auto& [open, close] : pairs) {
        const auto start = message.find(open);
        if (start == std::string_view::npos) {
            continue;
        }
        const auto inner = start + open.size();
        const auto end = message.find(close, inner);
        if (end == std::string_view::npos) {
            continue;
        }
        if (const auto code = integerText(message.substr(inner, end - inner))) {
            return code;
        }
    }
    return std::nullopt;
}

// Only an AppError's own message is passed on; other errors get fixed texts, so the wording of
// what() stays out of the stored message.
std::string FullTextResolverService::userFacingDescription(const std::exception& error) {
    if (const auto* appError = dynamic_cast<const AppError*>(&error)) {
        return appError->message();
    }
    if (dynamic_cast<const JSONDecodeError*>(&error)) {
        return "未能读取数据，因为它的格式不正确。";
    }
    if (dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        return "无法保存论文 PDF 文件。";
    }
    if (dynamic_cast<const std::bad_alloc*>(&error)) {
        return "内存不足，无法完成操作。";
    }
    return "发生未知错误，请稍后再试。";
}

} // namespace vellicor
