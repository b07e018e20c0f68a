/*
 * Fetches one PDF over HTTP and stores it in the cache, within limits kept for each host.
 * downloadPDF runs the attempt loop: it asks for permission, waits for a coordinator slot, asks
 * again, visits the landing page, calls downloadOnce and records the outcome in the store.
 * downloadOnce reports bad transfers and bad content as FullTextTransferFailure, the one type the
 * loop may retry; other exceptions end the call. The release plan has to be set while the slot is
 * held, because the slot's destructor passes it to the coordinator.
 */
#include "Retrieval/ProtectedPDFDownload.h"

#include "Domain/PaperRecord.h"
#include "Platform/AppError.h"
#include "Platform/AtomicFile.h"
#include "Platform/HttpClient.h"
#include "Platform/HttpError.h"
#include "Platform/HttpRequest.h"
#include "Platform/HttpRetryAfter.h"
#include "Platform/URLComponents.h"
#include "Platform/UnicodeText.h"
#include "Retrieval/BrowserRequestHeaders.h"
#include "Retrieval/DownloadReleasePlan.h"
#include "Retrieval/FullTextStore.h"
#include "Retrieval/FullTextTransferFailure.h"
#include "Retrieval/PDFDownloadCoordinator.h"
#include "Retrieval/RetryAfterDate.h"
#include "Storage/PDFCacheFolder.h"

#include <algorithm>
#include <system_error>

namespace vellicor {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view invalidAddressMessage = "Unpaywall 返回的 PDF 地址无效。";
constexpr std::string_view cacheWriteMessage = "无法保存论文 PDF 文件。";

// An absent host becomes "", so callers need one empty test before they fall back to the host they
// asked.
std::string normalizedHost(const std::optional<std::string>& host) {
    return host ? hostKey(*host) : std::string();
}

// The host of an address as the download compares it; "" when there is none.
std::string downloadHostOf(std::string_view address) {
    const auto components = URLComponents::parse(address);
    if (!components || !components->host) {
        return {};
    }
    // Ends in hostKey just as normalizedHost does, so hosts taken from addresses and from failures
    // can be compared and used as the same store keys.
    return hostKey(components->normalizedHost());
}

Date::duration seconds(double value) {
    // The negated test also catches NaN, which fails every comparison; it gives zero like a
    // negative value.
    if (!(value > 0)) {
        return Date::duration::zero();
    }
    // The 365-day cap comes before the cast, so a huge or infinite setting cannot overflow the
    // clock's duration.
    return std::chrono::duration_cast<Date::duration>(
        std::chrono::duration<double>(std::min(value, 86400.0 * 365)));
}

// Gives the coordinator slot back on every path with the plan the path set;
// until a path sets one, only the PDF host cools down.
class SlotRelease {
public:
    // Takes charge of a slot that is already acquired. The plan reads m_host, not the moved-from
    // parameter, which works only while m_host is declared before m_plan.
    SlotRelease(PDFDownloadCoordinator& coordinator, std::string host)
        : m_coordinator(coordinator)
        , m_host(std::move(host))
        , m_plan{{m_host}, false, std::nullopt} {}
    // Runs on return and on throw alike, so no path in downloadPDF needs its own release call.
    ~SlotRelease() {
        m_coordinator.release(m_host, m_plan.cooldownHosts, m_plan.highRiskManualCooldown,
                              m_plan.minimumWaitUntil);
    }
    // A copy would release the same slot a second time.
    SlotRelease(const SlotRelease&) = delete;
    SlotRelease& operator=(const SlotRelease&) = delete;

    void setPlan(DownloadReleasePlan plan) { m_plan = std::move(plan); }

private:
    // Held by reference, so the coordinator must outlive the slot; downloadPDF guarantees this
    // through its shared pointer member.
    PDFDownloadCoordinator& m_coordinator;
    std::string m_host;
    DownloadReleasePlan m_plan;
};

FullTextResolutionResult refusalResult(const std::string& pdfURL,
                                       const std::optional<std::string>& landingPageURL,
                                       const DownloadPermission& permission) {
    FullTextResolutionResult result;
    result.sourcePDFURL = pdfURL;
    result.sourceLandingURL = landingPageURL;
    // Only a denial sets a status and a message. A skipped download keeps the defaults of the
    // result, so automatic work leaves no error behind.
    if (permission.kind == DownloadPermission::Kind::denied) {
        result.status = FullTextStatus::downloadFailed;
        result.errorMessage = permission.message;
    }
    return result;
}

} // namespace

ProtectedPDFDownload::ProtectedPDFDownload(std::shared_ptr<FullTextStore> store, AppPaths paths,
                                           std::shared_ptr<HttpClient> session, PDFReaderProcess reader,
                                           std::shared_ptr<PDFDownloadCoordinator> coordinator,
                                           FullTextFetchRetryPolicy retryPolicy,
                                           FullTextDownloadProtectionPolicy protectionPolicy,
                                           SleepFunction sleep, NowFunction now)
    : m_store(std::move(store))
    , m_paths(std::move(paths))
    , m_session(std::move(session))
    , m_reader(std::move(reader))
    , m_downloadCoordinator(std::move(coordinator))
    , m_retryPolicy(std::move(retryPolicy))
    , m_protectionPolicy(protectionPolicy)
    , m_sleep(std::move(sleep))
    , m_now(std::move(now)) {}

// The checks run from the widest limit to the narrowest and the first refusal wins: daily
// attempts, then the server's wait, then the high-risk rules. Manual work is denied with a reason
// to show, automatic work is skipped silently.
DownloadPermission ProtectedPDFDownload::downloadPermission(const PDFHostProtectionState& state,
                                                            FullTextDownloadTrigger trigger, Date now) const {
    const bool manual = trigger == FullTextDownloadTrigger::manual;
    // With a limit of 5, counts 0 to 4 pass and a count of 5 is refused.
    if (state.totalAttemptCount >= m_protectionPolicy.pdfHostDailyAttemptLimit) {
        return manual ? DownloadPermission::denied("该站点今日下载尝试次数已达上限，请明天再试。")
                      : DownloadPermission::skipped();
    }
    // The comparison is strict, so a wait that ends exactly at `now` no longer blocks.
    if (state.retryAfterUntil && *state.retryAfterUntil > now) {
        return manual ? DownloadPermission::denied("该站点当前要求稍后再试，请过一段时间后再手动重试。")
                      : DownloadPermission::skipped();
    }
    if (!state.isHighRisk) {
        return DownloadPermission::allowed();
    }
    // Automatic work stops here for a high-risk host, so the manual budget below is spent by the
    // user's own requests alone.
    if (!manual) {
        return DownloadPermission::skipped();
    }
    return state.manualAttemptCount < m_protectionPolicy.highRiskManualDailyAttemptLimit
               ? DownloadPermission::allowed()
               : DownloadPermission::denied("该站点今日手动尝试次数已用完，请明天再试。");
}

// A transfer failure carries its own verdict, and a raw HttpError is looked up in the policy by
// kind. Any other exception counts as final.
bool ProtectedPDFDownload::isRetryableDownloadError(const std::exception& error) const {
    if (const auto* failure = dynamic_cast<const FullTextTransferFailure*>(&error)) {
        return failure->retryable();
    }
    if (const auto* transport = dynamic_cast<const HttpError*>(&error)) {
        return m_retryPolicy.retryableURLCodes.contains(transport->httpKind());
    }
    return false;
}

std::optional<Date> ProtectedPDFDownload::minimumWaitUntil(std::optional<Date> explicitRetryAfter,
                                                           bool needsHighRiskManualCooldown) const {
    const Date now = m_now();
    std::optional<Date> result = explicitRetryAfter;
    // The server's wait counts for a day at most, as everywhere a "Retry-After" is honoured.
    const Date latestServerWait =
        now + std::chrono::duration_cast<Date::duration>(HttpRetryAfter::maximumDelay);
    // A server wait of three days becomes one day, counted from this call's `now`.
    if (result && *result > latestServerWait) {
        result = latestServerWait;
    }
    if (needsHighRiskManualCooldown) {
        // The cool-down can lengthen the server's wait but not shorten it: 10 minutes from the
        // server and a cool-down of 30 give 30, while 60 from the server stays 60.
        const Date cooldownEnd = now + seconds(m_protectionPolicy.highRiskManualMinimumRetryAfter);
        if (!result || *result < cooldownEnd) {
            result = cooldownEnd;
        }
    }
    return result;
}

std::optional<std::string>
ProtectedPDFDownload::landingPageWarmupKey(const std::optional<std::string>& landingPageURL,
                                           const std::string& pdfHost) {
    // A blank address counts as none, and trimming gives the same page with or without surrounding
    // spaces one key.
    const auto landingPage = trimmedOrNil(landingPageURL);
    if (!landingPage) {
        return std::nullopt;
    }
    return *landingPage + "|" + pdfHost;
}

std::filesystem::path ProtectedPDFDownload::cacheFilePath(const PaperRecord& paper) const {
    // The workflow id names a folder inside the cache; anything that is not a
    // plain folder name could lead the write elsewhere.
    const auto folder = PDFCacheFolder(m_paths.paperPDFCacheDirectory).workflowFolder(paper.workflowID);
    if (!folder) {
        throw AppError::rendering(std::string(cacheWriteMessage));
    }
    // The name depends only on the paper's id, so paper 42 gets "paper-42.pdf" and a new download
    // in the same workflow replaces the earlier file.
    return *folder / ("paper-" + std::to_string(paper.id) + ".pdf");
}

// The loop has no end condition of its own: it ends by returning a cached or refused result, or by
// throwing. A refusal on a later attempt returns a result and drops the earlier failure, so
// callers must check the status as well as catch.
FullTextResolutionResult
ProtectedPDFDownload::downloadPDF(const std::string& pdfURL, const std::optional<std::string>& landingPageURL,
                                  const PaperRecord& paper, FullTextDownloadTrigger trigger,
                                  int maximumAttempts, int retryDelayOffset, std::stop_token stop) const {
    const bool manual = trigger == FullTextDownloadTrigger::manual;
    const int allowedAttempts = std::max(maximumAttempts, 1);
    // Clamped before the cast, since -1 would turn into a huge unsigned index.
    const std::size_t delayOffset = static_cast<std::size_t>(std::max(retryDelayOffset, 0));
    // Lives for the whole call, so a retry does not visit the same landing page again.
    std::set<std::string> warmedLandingPages;
    std::string lastObservedHost;
    // The initial delay is slept at most once per call, not before each retry.
    bool initialDelayPending = m_retryPolicy.initialDownloadDelay.count() != 0;

    for (int attemptIndex = 0;; ++attemptIndex) {
        const std::string pdfHost = downloadHostOf(pdfURL);
        if (pdfHost.empty()) {
            throw FullTextTransferFailure(std::string(invalidAddressMessage), false);
        }
        // After a failed attempt the check moves to the host that answered, because the attempt
        // was recorded under that one. If host A redirected to host B and B failed, the retry asks
        // for B's state, while the slot is still taken for A.
        const std::string checkedHost = lastObservedHost.empty() ? pdfHost : lastObservedHost;
        Date now = m_now();
        // Asked before any sleep or slot, so a refused candidate costs no waiting.
        DownloadPermission permission =
            downloadPermission(m_store->pdfHostProtectionState(checkedHost, now), trigger, now);
        if (permission.kind != DownloadPermission::Kind::allowed) {
            return refusalResult(pdfURL, landingPageURL, permission);
        }
        if (initialDelayPending) {
            m_sleep(m_retryPolicy.initialDownloadDelay, stop);
            initialDelayPending = false;
        }

        // The guard is created only after acquire returns, so an acquire that throws triggers no
        // release.
        m_downloadCoordinator->acquire(pdfHost, stop);
        // Declared outside the slot's scope because the retry decision below needs it after the
        // slot is gone.
        std::optional<FullTextTransferFailure> failure;
        {
            SlotRelease slot(*m_downloadCoordinator, pdfHost);
            // The delay and the wait for the slot take time in which other downloads may have used
            // up the limit or marked the host, so clock and state are read afresh.
            now = m_now();
            const PDFHostProtectionState state = m_store->pdfHostProtectionState(checkedHost, now);
            permission = downloadPermission(state, trigger, now);
            if (permission.kind != DownloadPermission::Kind::allowed) {
                // No request was sent, so the empty plan replaces the default one that would cool
                // the host down.
                slot.setPlan({});
                return refusalResult(pdfURL, landingPageURL, permission);
            }

            // The key goes into the set before the visit, so a visit that fails is not repeated
            // either.
            if (const auto key = landingPageWarmupKey(landingPageURL, pdfHost);
                key && warmedLandingPages.insert(*key).second) {
                // Cancellation is caught first and thrown on; the catch-all after it would
                // otherwise swallow it and the PDF request would still start.
                try {
                    warmLandingPage(landingPageURL, stop);
                } catch (const CancellationError&) {
                    throw;
                } catch (...) {
                    // A landing page that fails or times out does not stop the PDF request.
                }
            }

            try {
                // A cache write failure or a cancellation is not caught here: it leaves with the
                // slot's initial plan, no recorded attempt and no retry.
                const PDFDownloadSuccess success = downloadOnce(pdfURL, landingPageURL, paper, stop);
                std::string finalHost = normalizedHost(success.finalHost);
                if (finalHost.empty()) {
                    finalHost = pdfHost;
                }
                // Uses the state read before the request. Even a successful manual download from a
                // high-risk host starts the cool-down.
                const bool highRiskManualCooldown = manual && state.isHighRisk;
                const std::optional<Date> minimumWait =
                    highRiskManualCooldown
                        ? std::optional<Date>(m_now() +
                                              seconds(m_protectionPolicy.highRiskManualMinimumRetryAfter))
                        : std::nullopt;
                (void)m_store->recordPDFHostAttempt(finalHost, manual ? 1 : 0, false, minimumWait, m_now());
                // After a redirect both the host asked and the host that delivered the file are
                // named in the plan.
                slot.setPlan({{pdfHost, finalHost}, highRiskManualCooldown, minimumWait});
                return success.result;
            } catch (const FullTextTransferFailure& transferFailure) {
                failure = transferFailure;
            }

            std::string observedHost = normalizedHost(failure->observedHost());
            if (observedHost.empty()) {
                observedHost = pdfHost;
            }
            // Only these two statuses mark a host as high risk; a 500 is recorded as an ordinary
            // attempt. For manual work the mark counts at once, so the first 403 already brings
            // the cool-down.
            const bool markHighRisk = failure->statusCode() == 403 || failure->statusCode() == 429;
            const bool highRiskManualCooldown = manual && (markHighRisk || state.isHighRisk);
            const std::optional<Date> minimumWait =
                minimumWaitUntil(failure->retryAfterUntil(), highRiskManualCooldown);
            // Set before the store is written, so a store failure still releases the slot with
            // this plan.
            slot.setPlan({{pdfHost, observedHost}, highRiskManualCooldown, minimumWait});
            now = m_now();
            (void)m_store->recordPDFHostAttempt(observedHost, manual ? 1 : 0, markHighRisk, minimumWait, now);
            if (markHighRisk) {
                // The attempt above is recorded for the observed host alone; this call extends the
                // high-risk mark and the wait to the host in the address.
                m_store->updatePDFHostProtection({pdfHost, observedHost}, true, minimumWait, now);
            }
            lastObservedHost = observedHost;
        } // the slot is released here, before any retry wait

        // The offset lets a caller start further along the delay list. With three delays and an
        // offset of 1, the first retry uses delays[1], the second delays[2], and index 3 ends the
        // loop even if attempts remain.
        const std::size_t delayIndex = static_cast<std::size_t>(attemptIndex) + delayOffset;
        if (attemptIndex + 1 >= allowedAttempts || delayIndex >= m_retryPolicy.delays.size() ||
            !failure->retryable()) {
            throw *failure;
        }
        const auto delay = m_retryPolicy.delays[delayIndex];
        if (delay.count() != 0) {
            m_sleep(delay, stop);
        }
    }
}

// The response is dropped unread, so an error status counts as a visit too. A missing or
// unparsable address returns quietly; transfer errors are thrown and handled in downloadPDF.
void ProtectedPDFDownload::warmLandingPage(const std::optional<std::string>& landingPageURL,
                                           const std::stop_token& stop) const {
    if (!landingPageURL || !URLComponents::parse(*landingPageURL)) {
        return;
    }
    HttpRequest request;
    request.url = *landingPageURL;
    // Held between one second and one hour: a setting of 0.2 gives 1000 ms.
    const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(std::clamp(m_protectionPolicy.landingPageWarmupTimeout, 1.0, 3600.0)));
    request.connectTimeout = timeout;
    request.idleTimeout = timeout;
    request.followRedirects = true;
    // The address comes from outside data: it must not lead into the user's machine or network.
    request.publicAddressesOnly = true;
    // Only the visit matters; a huge page is not read to its end.
    request.maximumBodySize = maximumPDFSize;
    BrowserRequestHeaders::applyLandingPageHeaders(request, landingPageURL);
    (void)m_session->stream(
        request, [](std::string_view) { return HttpStreamAction::proceed; }, stop);
}

// The cache is touched only after status, signature and page count have passed, so a rejected
// download leaves an existing file as it was.
PDFDownloadSuccess ProtectedPDFDownload::downloadOnce(const std::string& pdfURL,
                                                      const std::optional<std::string>& landingPageURL,
                                                      const PaperRecord& paper,
                                                      const std::stop_token& stop) const {
    const auto components = URLComponents::parse(pdfURL);
    if (!components || !components->host || downloadHostOf(pdfURL).empty()) {
        throw FullTextTransferFailure(std::string(invalidAddressMessage), false);
    }
    // Names the host in failures that have no final address to take it from.
    const std::string requestHost = components->normalizedHost();

    HttpRequest request;
    request.url = pdfURL;
    request.connectTimeout = 60s;
    request.idleTimeout = 60s;
    request.followRedirects = true;
    request.publicAddressesOnly = true; // the address comes from outside data
    request.maximumBodySize = maximumPDFSize;
    BrowserRequestHeaders::applyPDFDownloadHeaders(request, landingPageURL);

    HttpResponse response;
    // Only HttpError is translated, with the policy deciding on a retry; cancellation passes
    // through unchanged.
    try {
        response = m_session->send(request, stop);
    } catch (const HttpError& error) {
        throw FullTextTransferFailure(error.message(),
                                      m_retryPolicy.retryableURLCodes.contains(error.httpKind()),
                                      std::nullopt, requestHost);
    }

    std::string observedHost = downloadHostOf(response.finalURL);
    if (observedHost.empty()) {
        observedHost = requestHost;
    }
    // Carries no status code, so the caller cannot take it for a 403 or 429, but it may be
    // retried.
    if (response.statusCode < 100 || response.statusCode > 999) {
        throw FullTextTransferFailure("PDF 下载响应无效。", true, std::nullopt, observedHost);
    }
    const auto retryAfter = retryAfterDate(response, m_now());
    if (!response.isSuccess()) {
        // Status, host and wait travel with the failure because downloadPDF derives the high-risk
        // mark and the next allowed time from them.
        throw FullTextTransferFailure("PDF 下载失败（" + std::to_string(response.statusCode) + "）。",
                                      m_retryPolicy.retryableStatusCodes.contains(response.statusCode),
                                      response.statusCode, observedHost, retryAfter);
    }
    // The bytes decide, not the content type: publishers serve HTML sign-in
    // and captcha pages as "application/pdf".
    if (!response.body.starts_with("%PDF")) {
        throw FullTextTransferFailure("下载结果不是有效 PDF。", false, std::nullopt, observedHost);
    }
    // Read in the PDF reader program: a download that crashes or hangs the
    // PDF library is only one that cannot be read.
    const PDFReadResult read = m_reader.readBytes(response.body, PDFReadOptions{}, stop);
    // A document that opens but has no pages is rejected as well, and neither case is retried.
    if (!read.isRead() || read.reading.pageCount < 1) {
        throw FullTextTransferFailure("下载结果不是可读取的完整 PDF。", false, std::nullopt, observedHost);
    }
    const std::int64_t pageCount = read.reading.pageCount;

    const auto file = cacheFilePath(paper);
    writeCacheFile(file, response.body);

    PDFDownloadSuccess success;
    success.result.sourcePDFURL = pdfURL;
    success.result.sourceLandingURL = landingPageURL;
    success.result.cachedPDFPath = file.string();
    success.result.cachedPDFFileName = file.filename().string();
    success.result.cachedPDFByteSize = static_cast<std::int64_t>(response.body.size());
    success.result.cachedPDFDownloadedAt = m_now();
    success.result.status = FullTextStatus::cached;
    success.result.pageCount = pageCount;
    success.finalHost = observedHost;
    return success;
}

void ProtectedPDFDownload::writeCacheFile(const std::filesystem::path& file, std::string_view bytes) const {
    std::error_code error;
    // With an error code, a folder that already exists is no error and a failure does not throw a
    // filesystem_error past this method.
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        throw AppError::rendering(std::string(cacheWriteMessage));
    }
    try {
        // A reader never sees half a file, and a failed write leaves the old
        // copy in place. The file is the user's, as a saved download is:
        // readable as far as the umask allows.
        writeUserFileAtomically(file, bytes, static_cast<std::filesystem::perms>(0666));
    } catch (const std::filesystem::filesystem_error&) {
        throw AppError::rendering(std::string(cacheWriteMessage));
    }
}

} // namespace vellicor
