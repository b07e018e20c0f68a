#pragma once

#include "Domain/FullTextResolutionResult.h"
#include "Platform/Clock.h"
#include "Retrieval/DownloadPermission.h"
#include "Retrieval/FullTextDownloadProtectionPolicy.h"
#include "Retrieval/FullTextDownloadTrigger.h"
#include "Retrieval/FullTextFetchRetryPolicy.h"
#include "Retrieval/GlobalRequestCoordinator.h"
#include "Retrieval/OAPDFCandidate.h"
#include "Retrieval/PDFDownloadSuccess.h"
#include "Retrieval/PDFIngestionService.h"
#include "Retrieval/UnpaywallClient.h"
#include "Retrieval/UnpaywallLookupResult.h"
#include "Storage/AppPaths.h"
#include "Storage/PDFHostProtectionState.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

class FullTextStore;
class HttpClient;
class PDFDownloadCoordinator;
struct PaperRecord;

// Acquires the open-access PDF of stored papers: looks the DOI up at
// Unpaywall (charging the daily budget), falls back to OpenAlex's open-access
// locations, downloads candidates politely under per-host daily limits and
// in-process pacing, validates and caches the file, and writes the outcome
// into the paper's row. Full-text failures become stored outcomes; only
// cancellation and storage failures end a resolution with an exception.
//
// Holds no mutable state: one instance serves several threads at once;
// shared state lives in the store, the coordinators and the Unpaywall gate.
// Every call blocks; waits honour `stop` and throw CancellationError.
class FullTextResolverService {
public:
    using SleepFunction = GlobalRequestCoordinator::SleepFunction;

    // The largest PDF accepted; a larger body stops the transfer and counts as a failed download.
    static constexpr std::uint64_t maximumPDFSize = 100ull * 1024 * 1024;

    FullTextResolverService(std::shared_ptr<FullTextStore> database, AppPaths paths,
                            UnpaywallClient unpaywallClient, std::shared_ptr<HttpClient> session,
                            PDFIngestionService pdfIngestionService,
                            std::shared_ptr<GlobalRequestCoordinator> requestCoordinator,
                            std::shared_ptr<PDFDownloadCoordinator> downloadCoordinator,
                            FullTextFetchRetryPolicy retryPolicy = FullTextFetchRetryPolicy::standard(),
                            FullTextDownloadProtectionPolicy protectionPolicy = {},
                            SleepFunction sleep = GlobalRequestCoordinator::defaultSleep(),
                            NowFunction now = systemNow(),
                            std::string openAlexBaseURL = "https://api.openalex.org/");

    // --- Resolution of one paper -----------------------------------------------------

    // Finds, downloads and caches the paper's PDF and writes the outcome into
    // its row (except an automatic resolution deferred by the budget or a host
    // and left "unchecked"). Returns the outcome. Throws CancellationError,
    // and the store's AppError when reading the budget or host state or
    // writing the outcome fails.
    FullTextResolutionResult resolveFullText(const PaperRecord& paper, const std::string& unpaywallEmail,
                                             FullTextDownloadTrigger trigger, bool forceRefresh,
                                             std::stop_token stop = {}) const;

    // The result for a valid cached file of the paper, or nothing. A file that
    // is not a PDF, or a PDF that cannot be opened (damaged or encrypted, or
    // crashing, hanging or exhausting the PDF reader program), counts as
    // missing: inside the paper's own cache folder the first is deleted and
    // the second moved aside (".unreadable") so it is fetched again; any
    // other file is never touched. Throws AppError::rendering "无法读取论文
    // PDF。" when the file cannot be read, the reader's AppError::rendering
    // when it cannot be started, and CancellationError.
    std::optional<FullTextResolutionResult> cachedPDFResult(const PaperRecord& paper,
                                                            std::stop_token stop = {}) const;

    // Writes the result into the paper's row.
    void persist(const FullTextResolutionResult& result, const PaperRecord& paper) const;

    // --- Unpaywall lookup with retries -----------------------------------------------

    // At most 1 + delays requests, each charged to today's budget before it is
    // sent; retryable failures wait the policy's delays. Throws the last
    // attempt's failure, UnpaywallBudgetExceeded when the budget refuses a
    // request, or CancellationError.
    UnpaywallLookupResult lookupPDFWithRetry(const std::string& doi, const std::string& email,
                                             std::stop_token stop = {}) const;
    // Retryable: an Unpaywall status other than 429 in the policy's statuses,
    // another HttpError with a status in them, an invalid answer, or a
    // transport failure of the policy's kinds. Decided from the error's type
    // and fields only.
    bool isRetryableLookupError(const std::exception& error) const;

    // --- Protected download of one candidate -------------------------------------------

    // Downloads one candidate into the paper's cache file under the host's
    // daily protection, at most max(maximumAttempts, 1) attempts. Returns the
    // cached result, or a result without file when the host may not be asked
    // now (status unchecked for automatic work, download_failed with the
    // reason for manual work). Throws the last FullTextTransferFailure, a
    // store failure, a cache write failure or CancellationError.
    FullTextResolutionResult downloadPDF(const std::string& pdfURL,
                                         const std::optional<std::string>& landingPageURL,
                                         const PaperRecord& paper, FullTextDownloadTrigger trigger,
                                         int maximumAttempts, int retryDelayOffset,
                                         std::stop_token stop = {}) const;
    DownloadPermission downloadPermission(const PDFHostProtectionState& state,
                                          FullTextDownloadTrigger trigger, Date now) const;
    bool isRetryableDownloadError(const std::exception& error) const;
    // The later of the server's wait (held to a day from now) and, when
    // asked, the high-risk manual cool-down from now.
    std::optional<Date> minimumWaitUntil(std::optional<Date> explicitRetryAfter,
                                         bool needsHighRiskManualCooldown) const;

    // "<landing page>|<PDF host>", or nothing without a landing page.
    static std::optional<std::string> landingPageWarmupKey(const std::optional<std::string>& landingPageURL,
                                                           const std::string& pdfHost);
    // The paper's cache file: <PDF cache>/<workflow id>/paper-<id>.pdf. Throws
    // AppError::rendering "无法保存论文 PDF 文件。" when the workflow id is not a
    // plain folder name (it would lead outside the cache).
    std::filesystem::path cacheFilePath(const PaperRecord& paper) const;

    // The HTTP status quoted in a failure message: the integer between the
    // first "（" and the next "）", else between "(" and ")". For reading a
    // stored message only: retry rules take the status from the error itself
    // (HttpError::httpStatus, FullTextTransferFailure::statusCode), since a
    // quoted server answer may contain any number.
    static std::optional<int> statusCode(std::string_view message);
    // The user-facing text of a failure: an AppError's message, a Chinese
    // sentence for anything else.
    static std::string userFacingDescription(const std::exception& error);

    const PDFIngestionService& pdfIngestionService() const { return m_pdfIngestionService; }
    const std::shared_ptr<GlobalRequestCoordinator>& requestCoordinator() const {
        return m_requestCoordinator;
    }
    const std::shared_ptr<PDFDownloadCoordinator>& downloadCoordinator() const {
        return m_downloadCoordinator;
    }
    const FullTextFetchRetryPolicy& retryPolicy() const { return m_retryPolicy; }
    const FullTextDownloadProtectionPolicy& protectionPolicy() const { return m_protectionPolicy; }

private:
    FullTextResolutionResult resolveHoldingLane(const PaperRecord& paper, const std::string& doi,
                                                const std::string& email, FullTextDownloadTrigger trigger,
                                                const std::stop_token& stop) const;
    std::optional<FullTextResolutionResult>
    existingSourceProtectionResult(const PaperRecord& paper, FullTextDownloadTrigger trigger) const;
    FullTextResolutionResult resolveCandidates(std::vector<OAPDFCandidate> candidates,
                                               const PaperRecord& paper, const std::string& doi,
                                               FullTextDownloadTrigger trigger,
                                               const std::optional<std::string>& fallbackLandingURL,
                                               std::optional<FullTextResolutionResult> protectedResult,
                                               const std::stop_token& stop) const;
    static bool shouldPersist(const FullTextResolutionResult& result, FullTextDownloadTrigger trigger);

    void warmLandingPage(const std::optional<std::string>& landingPageURL, const std::stop_token& stop) const;
    PDFDownloadSuccess downloadPDFOnce(const std::string& pdfURL,
                                       const std::optional<std::string>& landingPageURL,
                                       const PaperRecord& paper, const std::stop_token& stop) const;
    void writeCacheFile(const std::filesystem::path& file, std::string_view bytes) const;

    std::shared_ptr<FullTextStore> m_database;
    AppPaths m_paths;
    UnpaywallClient m_unpaywallClient;
    std::shared_ptr<HttpClient> m_session;
    PDFIngestionService m_pdfIngestionService;
    std::shared_ptr<GlobalRequestCoordinator> m_requestCoordinator;
    std::shared_ptr<PDFDownloadCoordinator> m_downloadCoordinator;
    FullTextFetchRetryPolicy m_retryPolicy;
    FullTextDownloadProtectionPolicy m_protectionPolicy;
    SleepFunction m_sleep;
    NowFunction m_now;
    std::string m_openAlexBaseURL;
};

} // namespace vellicor
