/*
 * Checks the rules that full-text resolution rests on, and the Unpaywall lookup with its retries,
 * without going through a whole resolution. The first group calls single functions with tables of
 * cases and compares what they decide. The second group queues answers on m_unpaywall, which are
 * used up in order, and then runs a lookup; m_serviceSleep records the waits between attempts and
 * m_store counts the lookups charged. Time comes from m_clock, so dates and cool-downs can be
 * compared exactly.
 */
#include "Retrieval/FullTextResolverService.h"

#include "Platform/HttpError.h"
#include "Platform/HttpResponse.h"
#include "Retrieval/FullTextTransferFailure.h"
#include "Retrieval/RetryAfterDate.h"
#include "Retrieval/UnpaywallBudgetExceeded.h"
#include "Retrieval/UnpaywallHTTPFailure.h"

#include "FullTextTestSupport.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using namespace std::chrono_literals;

// ---- shared records and rules ----

TEST_F(FullTextResolverServiceTest, StatusCodeQuotedInAMessage) {
    // The number may stand in full-width or ASCII parentheses, with spaces or a sign. Parentheses
    // around something else are passed over, so the third message gives 404 from its second pair.
    // The content must be a number as a whole: (4x4) gives nothing, not 4.
    const struct {
        const char* message;
        std::optional<int> expected;
    } cases[] = {
        {"PDF 下载失败（429）。", 429},
        {"OpenAlex request failed (503)", 503},
        {"失败（服务器）：详见 (404)", 404},
        {"Unpaywall 请求失败（ +502 ）：", 502},
        {"（-1）", -1},
        {"没有括号", std::nullopt},
        {"（未关闭", std::nullopt},
        {"(4x4)", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(FullTextResolverService::statusCode(c.message), c.expected);
    }
}

// The four delays lie between attempts, so the first attempt plus four retries makes five.
TEST_F(FullTextResolverServiceTest, StandardRetryPolicyAllowsFiveAttempts) {
    const auto policy = FullTextFetchRetryPolicy::standard();
    EXPECT_EQ(policy.initialDownloadDelay, 2s);
    EXPECT_EQ(policy.delays, (std::vector<std::chrono::nanoseconds>{2s, 5s, 10s, 20s}));
    // 429 is in this list, yet the Unpaywall lookup does not retry it; see the table of lookup
    // failures below.
    EXPECT_EQ(policy.retryableStatusCodes, (std::set<int>{403, 408, 425, 429, 500, 502, 503, 504}));
    EXPECT_EQ(policy.retryableURLCodes,
              (std::set<HttpErrorKind>{HttpErrorKind::timedOut, HttpErrorKind::tlsFailure,
                                       HttpErrorKind::connectionLost, HttpErrorKind::cannotConnect,
                                       HttpErrorKind::hostNotFound}));
    // The first three values are the daily lookups, the attempts per host and the manual attempts
    // on a high-risk host. The last is the shortest wait in seconds, which WaitsAndKeys meets as
    // now + 900s.
    EXPECT_EQ(FullTextDownloadProtectionPolicy{}, (FullTextDownloadProtectionPolicy{200, 12, 3, 20, 900}));
}

TEST_F(FullTextResolverServiceTest, HostPermissionByDayRecord) {
    const auto service = makeService();
    const Date now = m_clock.now();
    const auto allowed = DownloadPermission::allowed();
    const auto skipped = DownloadPermission::skipped();
    const struct {
        const char* name;
        // The values are host, day, attempts, manual attempts, high-risk flag and the time until
        // which the host asked to be left alone.
        PDFHostProtectionState state;
        // The two triggers differ in more than the limits: an automatic download is skipped
        // silently, while a manual one is denied with a text for the reader. High-risk hosts are
        // closed to automatic downloads from the start and allow three manual ones.
        DownloadPermission automatic;
        DownloadPermission manual;
    } cases[] = {
        {"fresh host", {"h", "d", 0, 0, false, std::nullopt}, allowed, allowed},
        {"eleven attempts", {"h", "d", 11, 0, false, std::nullopt}, allowed, allowed},
        {"twelve attempts",
         {"h", "d", 12, 0, false, std::nullopt},
         skipped,
         DownloadPermission::denied("该站点今日下载尝试次数已达上限，请明天再试。")},
        {"asked to wait",
         {"h", "d", 1, 0, false, now + 1s},
         skipped,
         DownloadPermission::denied("该站点当前要求稍后再试，请过一段时间后再手动重试。")},
        {"wait is over", {"h", "d", 1, 0, false, now}, allowed, allowed},
        {"high-risk, two manual attempts", {"h", "d", 2, 2, true, std::nullopt}, skipped, allowed},
        {"high-risk, three manual attempts",
         {"h", "d", 3, 3, true, std::nullopt},
         skipped,
         DownloadPermission::denied("该站点今日手动尝试次数已用完，请明天再试。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The time is passed in, which makes the border exact: a wait until now + 1s still blocks,
        // a wait until now is over.
        EXPECT_EQ(service.pdfDownload().downloadPermission(c.state, FullTextDownloadTrigger::automatic, now),
                  c.automatic);
        EXPECT_EQ(service.pdfDownload().downloadPermission(c.state, FullTextDownloadTrigger::manual, now),
                  c.manual);
    }
}

TEST_F(FullTextResolverServiceTest, RetryableLookupFailures) {
    const auto service = makeService();
    const struct {
        const char* name;
        // Throws the failure rather than storing it, so that it is caught with its real type. The
        // decision rests on that type and its status field.
        std::function<void()> fail;
        bool retryable;
    } cases[] = {
        {"Unpaywall 503", [] { throw UnpaywallHTTPFailure(503, std::nullopt, "x"); }, true},
        {"Unpaywall 403", [] { throw UnpaywallHTTPFailure(403, std::nullopt, "x"); }, true},
        {"Unpaywall 429 belongs to the gate", [] { throw UnpaywallHTTPFailure(429, std::nullopt, "x"); },
         false},
        {"Unpaywall 422", [] { throw UnpaywallHTTPFailure(422, std::nullopt, "x"); }, false},
        {"timed out", [] { throw HttpError(HttpErrorKind::timedOut); }, true},
        {"host not found", [] { throw HttpError(HttpErrorKind::hostNotFound); }, true},
        {"undecodable transfer", [] { throw HttpError(HttpErrorKind::other); }, false},
        {"too large", [] { throw HttpError(HttpErrorKind::tooLarge); }, false},
        {"status 503 of another service",
         [] { throw HttpError(HttpErrorKind::errorStatus, 503, "OpenAlex 全文来源查询失败（503）。"); },
         true},
        {"status 404 whatever the text says",
         [] { throw HttpError(HttpErrorKind::errorStatus, 404, "响应无效（503）"); }, false},
        {"invalid answer", [] { throw HttpError(HttpErrorKind::invalidResponse, std::nullopt, "x"); }, true},
        // The text decides nothing: a quoted answer may say anything.
        {"a status only in the text", [] { throw AppError::network("OpenAlex 全文来源查询失败（503）。"); },
         false},
        {"响应无效 only in the text", [] { throw AppError::network("Unpaywall 响应无效。"); }, false},
        {"Unpaywall 422 quoting a 503", [] { throw UnpaywallHTTPFailure(422, std::nullopt, "失败（503）"); },
         false},
        {"address", [] { throw AppError::network("无法构造 Unpaywall 请求地址。"); }, false},
        {"configuration", [] { throw AppError::configuration("请先填写 Unpaywall 联系邮箱。"); }, false},
        {"decoding", [] { throw JSONDecodeError("not JSON"); }, false},
        {"budget", [] { throw UnpaywallBudgetExceeded(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.fail();
        } catch (const std::exception& error) {
            // Receives only the base class, as a retry loop would, and must find the concrete
            // failure behind it. An unknown type counts as not retryable.
            EXPECT_EQ(service.unpaywallLookup().isRetryable(error), c.retryable);
        }
    }
}

TEST_F(FullTextResolverServiceTest, RetryableDownloadFailures) {
    const auto service = makeService();
    // For a transfer failure the flag decides alone: the next line carries 503, a retryable
    // status, and is still refused because its flag is false.
    EXPECT_TRUE(service.pdfDownload().isRetryableDownloadError(FullTextTransferFailure("x", true)));
    EXPECT_FALSE(service.pdfDownload().isRetryableDownloadError(FullTextTransferFailure("x", false, 503)));
    EXPECT_TRUE(service.pdfDownload().isRetryableDownloadError(HttpError(HttpErrorKind::connectionLost)));
    EXPECT_FALSE(service.pdfDownload().isRetryableDownloadError(HttpError(HttpErrorKind::redirectRefused)));
    // The 503 appears only in the text, which must not count.
    EXPECT_FALSE(service.pdfDownload().isRetryableDownloadError(AppError::network("PDF 下载失败（503）。")));
}

TEST_F(FullTextResolverServiceTest, WaitsAndKeys) {
    const auto service = makeService();
    const Date now = m_clock.now();
    EXPECT_EQ(service.pdfDownload().minimumWaitUntil(std::nullopt, false), std::nullopt);
    EXPECT_EQ(service.pdfDownload().minimumWaitUntil(now + 60s, false), now + 60s);
    // The flag brings in a floor of 900 s from now. With a server's wait as well, the later of the
    // two holds: 60 s gives 900 s, 3600 s stays 3600 s.
    EXPECT_EQ(service.pdfDownload().minimumWaitUntil(std::nullopt, true), now + 900s);
    EXPECT_EQ(service.pdfDownload().minimumWaitUntil(now + 60s, true), now + 900s);
    EXPECT_EQ(service.pdfDownload().minimumWaitUntil(now + 3600s, true), now + 3600s);
    // A server's wait counts for a day at most.
    EXPECT_EQ(service.pdfDownload().minimumWaitUntil(now + 24h * 365 * 200, false), now + 24h);
    // The cap of a day applies with the floor too. Two hundred years ahead still fits the clock,
    // so the cap is tested here and not an overflow.
    EXPECT_EQ(service.pdfDownload().minimumWaitUntil(now + 24h * 365 * 200, true), now + 24h);

    // Without a landing page, or with a blank one, there is nothing to visit and so no key.
    // Otherwise the trimmed address and the PDF's host are joined by a bar, so the same page
    // counts separately for each download host.
    EXPECT_EQ(ProtectedPDFDownload::landingPageWarmupKey(std::nullopt, "h"), std::nullopt);
    EXPECT_EQ(ProtectedPDFDownload::landingPageWarmupKey(" \n", "h"), std::nullopt);
    EXPECT_EQ(ProtectedPDFDownload::landingPageWarmupKey(" https://p.example/a ", "cdn.p.example"),
              "https://p.example/a|cdn.p.example");
}

TEST_F(FullTextResolverServiceTest, RetryAfterReadings) {
    const Date now = m_clock.now();
    // Seconds and HTTP dates are both read. Negative seconds become now, but a past date stays as
    // it is. Waits over a day are cut to 24h, which also catches 1e300. A date that nanoseconds in
    // 64 bits cannot hold, from 23:47:17 on 11 April 2262, gives nothing.
    const struct {
        const char* value;
        std::optional<Date> expected;
    } cases[] = {
        {"120", now + 120s},
        {"-5", now},
        {"Wed, 01 May 2024 09:00:00 GMT", dateFromMilliseconds(1'714'554'000'000)},
        {"Wed, 01 May 2024 07:00:00 GMT", dateFromMilliseconds(1'714'546'800'000)}, // in the past: as it is
        {"Thu, 02 May 2024 08:30:15 GMT", dateFromMilliseconds(1'714'638'615'000)}, // less than a day ahead
        {"Thu, 01 Jan 2260 00:00:00 GMT", now + 24h},    // centuries ahead: a day at most
        {"Sun, 11 Apr 2262 23:47:17 GMT", std::nullopt}, // beyond the clock: unreadable
        {"Wed, 31 Dec 9999 23:59:59 GMT", std::nullopt},
        {"Fri, 01 Jan 1600 00:00:00 GMT", std::nullopt},
        {"1e300", now + 24h},
        {"tomorrow", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        HttpResponse response;
        response.statusCode = 503;
        // An empty value sets no header at all, so that row covers an answer without Retry-After.
        if (*c.value) {
            response.headers.set("Retry-After", c.value);
        }
        EXPECT_EQ(retryAfterDate(response, now), c.expected);
    }
}

TEST_F(FullTextResolverServiceTest, CacheFileNameIsPerWorkflowAndPaper) {
    const auto service = makeService();
    auto record = paper(42);
    EXPECT_EQ(service.pdfDownload().cacheFilePath(record),
              sandbox() / "app" / "PaperPDFCache" / "wf-1" / "paper-42.pdf");
    // The workflow ID becomes one folder name in the cache path. Names that are empty, mean the
    // same or the parent folder, or contain a separator could lead out of that folder, so they are
    // refused with an error and not adjusted.
    for (const char* workflowID : {"", ".", "..", "../outside", "a/b"}) {
        SCOPED_TRACE(workflowID);
        record.workflowID = workflowID;
        try {
            (void)service.pdfDownload().cacheFilePath(record);
            ADD_FAILURE() << "accepted";
        } catch (const AppError& error) {
            EXPECT_EQ(error, AppError::rendering("无法保存论文 PDF 文件。"));
        }
    }
}

TEST_F(FullTextResolverServiceTest, UserFacingDescriptions) {
    EXPECT_EQ(FullTextResolverService::userFacingDescription(UnpaywallBudgetExceeded()),
              "已达到今日 Unpaywall 查询预算，请明天再试。");
    EXPECT_EQ(FullTextResolverService::userFacingDescription(HttpError(HttpErrorKind::timedOut)),
              std::string(httpErrorMessage(HttpErrorKind::timedOut)));
    // The reader gets a general sentence; the decoder's detail about the field is left out.
    EXPECT_EQ(FullTextResolverService::userFacingDescription(JSONDecodeError("oa_locations: missing")),
              "未能读取数据，因为它的格式不正确。");
}

// ---- Unpaywall lookup with retries ----

std::string closedAnswer() {
    // A recorded answer that the lookup accepts. The tests using it look at requests and charges,
    // not at what was found.
    return test::readFixture("unpaywall/v2_doi_closed_a.json");
}

TEST_F(FullTextResolverServiceTest, LookupFourUnavailableAnswersThenSuccess) {
    const auto service = scriptedLookupService();
    // Four failures are as many as the delays allow for, so the success arrives on the fifth and
    // last attempt.
    for (int i = 0; i < 4; ++i) {
        m_unpaywall->addStatus(503, "busy");
    }
    m_unpaywall->addStatus(200, test::readFixture("unpaywall/v2_doi_bronze_with_url_for_pdf.json"));
    const auto result = service.unpaywallLookup().lookup("10.1073/pnas.1414271111", "reader@example.org");
    EXPECT_EQ(result.candidates.size(), 1u);
    EXPECT_EQ(m_serviceSleep.waits(), (std::vector<std::chrono::nanoseconds>{2s, 5s, 10s, 20s}));
    // Each attempt is charged, not each lookup: five requests cost five of the daily budget.
    EXPECT_EQ(m_store->consumeCalls(), 5);
    EXPECT_EQ(m_store->lookups(m_clock.now()), 5);
    EXPECT_EQ(m_unpaywall->requests().size(), 5u);
}

TEST_F(FullTextResolverServiceTest, LookupFiveUnavailableAnswersGiveTheFifthFailure) {
    const auto service = scriptedLookupService();
    // Six answers are queued though only five may be used, so a sixth attempt would show in the
    // request count. The number in the body tells which failure was thrown: the last one, not the
    // first.
    for (int i = 0; i < 6; ++i) {
        m_unpaywall->addStatus(503, "busy " + std::to_string(i + 1));
    }
    try {
        (void)service.unpaywallLookup().lookup("10.1/x", "reader@example.org");
        ADD_FAILURE() << "no failure";
    } catch (const UnpaywallHTTPFailure& failure) {
        EXPECT_EQ(failure.message(), "Unpaywall 请求失败（503）：busy 5");
    }
    EXPECT_EQ(m_unpaywall->requests().size(), 5u);
}

TEST_F(FullTextResolverServiceTest, LookupTooManyRequestsIsNotRetriedAndCoolsTheGateDown) {
    const auto service = scriptedLookupService();
    // A single answer is enough: the 429 ends the lookup at once and starts a cool-down that later
    // lookups share.
    m_unpaywall->addStatus(429, "slow down");
    EXPECT_THROW((void)service.unpaywallLookup().lookup("10.1/x", "reader@example.org"),
                 UnpaywallHTTPFailure);
    EXPECT_TRUE(m_serviceSleep.waits().empty());
    // Still inside the cool-down. The second lookup is stopped before the budget and the network,
    // with the same exception type but its own text.
    m_clock.advance(30s);
    try {
        (void)service.unpaywallLookup().lookup("10.1/x", "reader@example.org");
        ADD_FAILURE() << "no failure";
    } catch (const UnpaywallHTTPFailure& failure) {
        EXPECT_EQ(failure.message(), "Unpaywall 查询正在冷却，请稍后再试。");
    }
    EXPECT_EQ(m_store->consumeCalls(), 1); // the refused lookup charged nothing
    EXPECT_EQ(m_unpaywall->requests().size(), 1u);
}

TEST_F(FullTextResolverServiceTest, LookupTimeoutIsRetriedAnUndecodableTransferIsNot) {
    const auto service = scriptedLookupService();
    m_unpaywall->addFailure(HttpErrorKind::timedOut);
    m_unpaywall->addStatus(200, closedAnswer());
    EXPECT_NO_THROW((void)service.unpaywallLookup().lookup("10.1/x", "reader@example.org"));
    EXPECT_EQ(m_unpaywall->requests().size(), 2u);

    // A transfer that failed for another reason is thrown at once. The answer queued after it
    // stays unused, and the total grows by one, from 2 to 3.
    m_unpaywall->addFailure(HttpErrorKind::other);
    m_unpaywall->addStatus(200, closedAnswer());
    EXPECT_THROW((void)service.unpaywallLookup().lookup("10.1/x", "reader@example.org"), HttpError);
    EXPECT_EQ(m_unpaywall->requests().size(), 3u);
}

TEST_F(FullTextResolverServiceTest, LookupBudgetRunningOutDuringRetriesEndsTheLookup) {
    const auto service = scriptedLookupService();
    // Leaves one lookup. The first attempt takes it and gets a 503; the retry must be charged
    // before it is sent, finds 200 of 200 used and ends the lookup with the budget failure.
    m_store->setLookups(m_clock.now(), 199);
    m_unpaywall->addStatus(503, "busy");
    m_unpaywall->addStatus(200, closedAnswer());
    EXPECT_THROW((void)service.unpaywallLookup().lookup("10.1/x", "reader@example.org"),
                 UnpaywallBudgetExceeded);
    EXPECT_EQ(m_unpaywall->requests().size(), 1u);
    EXPECT_EQ(m_store->lookups(m_clock.now()), 200);
}

TEST_F(FullTextResolverServiceTest, LookupCancelledRetryWaitEndsTheLookup) {
    const auto service = scriptedLookupService();
    m_unpaywall->addStatus(503, "busy");
    std::stop_source stop;
    // Stops during the wait after the first 503. The cancellation must win over the failure that
    // caused the wait, and no second request may follow.
    m_serviceSleep.setOnWait([&](std::chrono::nanoseconds) { stop.request_stop(); });
    EXPECT_THROW((void)service.unpaywallLookup().lookup("10.1/x", "reader@example.org", stop.get_token()),
                 CancellationError);
    EXPECT_EQ(m_unpaywall->requests().size(), 1u);
}

} // namespace
} // namespace vellicor
