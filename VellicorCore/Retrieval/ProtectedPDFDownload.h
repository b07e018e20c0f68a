#pragma once

#include "Domain/FullTextResolutionResult.h"
#include "Platform/Clock.h"
#include "Platform/ContinuousSleep.h"
#include "Platform/PDFReaderProcess.h"
#include "Retrieval/DownloadPermission.h"
#include "Retrieval/FullTextDownloadProtectionPolicy.h"
#include "Retrieval/FullTextDownloadTrigger.h"
#include "Retrieval/FullTextFetchRetryPolicy.h"
#include "Retrieval/PDFDownloadSuccess.h"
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

namespace vellicor {

class FullTextStore;
class HttpClient;
class PDFDownloadCoordinator;
struct PaperRecord;

// The download of one PDF candidate into the paper's cache file under the
// host's daily protection (attempt limits, a server's wait, high-risk hosts)
// and the in-process download pacing: a landing-page visit first, then the
// PDF, checked in the PDF reader program and written atomically. Holds no
// mutable state; the host records live in the store, the pacing in the
// coordinator. Blocking; any thread.
class ProtectedPDFDownload {
public:
    // The largest PDF accepted; a larger body stops the transfer and counts as a failed download.
    static constexpr std::uint64_t maximumPDFSize = 100ull * 1024 * 1024;

    ProtectedPDFDownload(std::shared_ptr<FullTextStore> store, AppPaths paths,
                         std::shared_ptr<HttpClient> session, PDFReaderProcess reader,
                         std::shared_ptr<PDFDownloadCoordinator> coordinator,
                         FullTextFetchRetryPolicy retryPolicy,
                         FullTextDownloadProtectionPolicy protectionPolicy, SleepFunction sleep,
                         NowFunction now);

    // Downloads the candidate into the paper's cache file, at most
    // max(maximumAttempts, 1) attempts. Returns the cached result, or a
    // result without file when the host may not be asked now (status
    // unchecked for automatic work, download_failed with the reason for
    // manual work). Throws the last FullTextTransferFailure, a store
    // failure, a cache write failure or CancellationError.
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

private:
    void warmLandingPage(const std::optional<std::string>& landingPageURL, const std::stop_token& stop) const;
    PDFDownloadSuccess downloadOnce(const std::string& pdfURL,
                                    const std::optional<std::string>& landingPageURL,
                                    const PaperRecord& paper, const std::stop_token& stop) const;
    void writeCacheFile(const std::filesystem::path& file, std::string_view bytes) const;

    std::shared_ptr<FullTextStore> m_store;
    AppPaths m_paths;
    std::shared_ptr<HttpClient> m_session;
    PDFReaderProcess m_reader;
    std::shared_ptr<PDFDownloadCoordinator> m_downloadCoordinator;
    FullTextFetchRetryPolicy m_retryPolicy;
    FullTextDownloadProtectionPolicy m_protectionPolicy;
    SleepFunction m_sleep;
    NowFunction m_now;
};

} // namespace vellicor
