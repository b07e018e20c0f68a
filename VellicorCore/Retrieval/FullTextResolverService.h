#pragma once

#include "Domain/FullTextResolutionResult.h"
#include "Platform/Clock.h"
#include "Retrieval/FullTextDownloadProtectionPolicy.h"
#include "Retrieval/FullTextDownloadTrigger.h"
#include "Retrieval/FullTextFetchRetryPolicy.h"
#include "Retrieval/GlobalRequestCoordinator.h"
#include "Retrieval/OAPDFCandidate.h"
#include "Retrieval/PDFIngestionService.h"
#include "Retrieval/ProtectedPDFDownload.h"
#include "Retrieval/UnpaywallClient.h"
#include "Retrieval/UnpaywallLookup.h"
#include "Storage/AppPaths.h"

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
// The Unpaywall lookup (UnpaywallLookup) and the protected download of one
// candidate (ProtectedPDFDownload) are classes of their own.
//
// Holds no mutable state: one instance serves several threads at once;
// shared state lives in the store, the coordinators and the Unpaywall gate.
// Every call blocks; waits honour `stop` and throw CancellationError.
class FullTextResolverService {
public:
    using SleepFunction = GlobalRequestCoordinator::SleepFunction;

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

    // The lookup and the download the resolution is made of.
    const UnpaywallLookup& unpaywallLookup() const { return m_unpaywallLookup; }
    const ProtectedPDFDownload& pdfDownload() const { return m_pdfDownload; }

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

    std::shared_ptr<FullTextStore> m_database;
    AppPaths m_paths;
    std::shared_ptr<HttpClient> m_session;
    PDFIngestionService m_pdfIngestionService;
    std::shared_ptr<GlobalRequestCoordinator> m_requestCoordinator;
    std::shared_ptr<PDFDownloadCoordinator> m_downloadCoordinator;
    FullTextFetchRetryPolicy m_retryPolicy;
    FullTextDownloadProtectionPolicy m_protectionPolicy;
    SleepFunction m_sleep;
    NowFunction m_now;
    std::string m_openAlexBaseURL;
    UnpaywallLookup m_unpaywallLookup;
    ProtectedPDFDownload m_pdfDownload;
};

} // namespace vellicor
