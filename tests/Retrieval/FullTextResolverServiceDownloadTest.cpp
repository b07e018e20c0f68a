// The protected download of one PDF candidate, over TLS against several
// publisher hosts mapped to the loopback server.
#include "Retrieval/FullTextResolverService.h"

#include "Platform/HttpError.h"
#include "Retrieval/FullTextTransferFailure.h"
#include "Support/PDFReaders.h"

#include "FullTextTestSupport.h"
#include "Support/ThrownError.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using namespace std::chrono_literals;
using test::readFixture;
using test::redirectTo;
using test::serve;

// Both addresses share one host, so a PDF request that follows this landing page counts as
// "same-origin". Routes and the request log use the same addresses without the scheme.
const std::string pdfURL = "https://publisher.example/a.pdf";
const std::string landingURL = "https://publisher.example/article";

// Gives a marker text for a missing header, so that absence can be expected in a table and differs
// from an empty value.
std::string header(const test::RecordedRequest& request, const std::string& name) {
    const auto found = request.headers.find(name);
    return found == request.headers.end() ? "<none>" : found->second;
}

// Follows one successful download from end to end: landing page, PDF request, cached file, the
// host's attempt record and its cool-down. It uses the default policy, because the wait before a
// download is part of what is checked.
TEST_F(FullTextResolverServiceTest, DownloadVisitsTheLandingPageAndCachesTheFile) {
    route("publisher.example/article", serve(200, "<html>article</html>", "text/html"));
    route("publisher.example/a.pdf", serve(200, pdfBytes()));
    const auto service = makeService();
    const auto result = service.pdfDownload().downloadPDF(pdfURL, landingURL, paper(),
                                                          FullTextDownloadTrigger::automatic, 1, 0);

    const auto file = sandbox() / "app" / "PaperPDFCache" / "wf-1" / "paper-42.pdf";
    FullTextResolutionResult expected;
    expected.sourcePDFURL = pdfURL;
    expected.sourceLandingURL = landingURL;
    expected.cachedPDFPath = file.string();
    expected.cachedPDFFileName = "paper-42.pdf";
    expected.cachedPDFByteSize = static_cast<std::int64_t>(pdfBytes().size());
    // Read after the call has returned, so time that a wait added to the fake clock is included.
    // The stamp belongs to the finished download, not to its start.
    expected.cachedPDFDownloadedAt = m_clock.now();
    expected.status = FullTextStatus::cached;
    expected.pageCount = 14;
    // Compares the whole result, so a field not assigned above must still hold its default.
    EXPECT_EQ(result, expected);
    EXPECT_EQ(test::readFileBytes(file), pdfBytes());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1); // no leftovers

    EXPECT_EQ(requested(),
              (std::vector<std::string>{"publisher.example/article", "publisher.example/a.pdf"}));
    const auto requests = recordedRequests();
    EXPECT_EQ(header(requests[0], "Sec-Fetch-Site"), "none");
    // The landing page request names its own address as Referer, and its Sec-Fetch-Site is
    // nevertheless "none".
    EXPECT_EQ(header(requests[0], "Referer"), landingURL);
    EXPECT_EQ(header(requests[0], "Accept").rfind("text/html", 0), 0u);
    EXPECT_EQ(header(requests[1], "Accept"), "application/pdf,application/octet-stream;q=0.9,*/*;q=0.8");
    EXPECT_EQ(header(requests[1], "Sec-Fetch-Site"), "same-origin");
    EXPECT_EQ(header(requests[1], "Referer"), landingURL);

    EXPECT_EQ(m_serviceSleep.waits(),
              (std::vector<std::chrono::nanoseconds>{2s})); // the wait before a download
    // Two requests went out but one attempt is charged: visiting the landing page does not use up
    // the host's daily allowance.
    EXPECT_EQ(m_store->attempts(), (std::vector<std::string>{"publisher.example"}));
    const auto state = m_store->pdfHostProtectionState("publisher.example", m_clock.now());
    EXPECT_EQ(state.totalAttemptCount, 1);
    EXPECT_EQ(state.manualAttemptCount, 0);
    EXPECT_FALSE(state.isHighRisk);
    EXPECT_EQ(m_downloadCoordinator->globalInFlight(), 0);
    // The cool-down runs for 90 s from the end of the download. The coordinator counts on the
    // monotonic clock, hence the conversion of the fake wall-clock time.
    EXPECT_EQ(m_downloadCoordinator->hostSnapshot("publisher.example"),
              (PDFDownloadCoordinator::HostSnapshot{0, test::monotonicOf(m_clock.now() + 90s)}));
}

TEST_F(FullTextResolverServiceTest, DownloadTellsThePublisherWhereTheLinkWasFollowedFrom) {
    route("cdn.publisher.example/a.pdf", serve(200, pdfBytes()));
    route("other.example/a.pdf", serve(200, pdfBytes()));
    route("publisher.example/article", serve(200, "<html></html>", "text/html"));
    const struct {
        const char* pdf;
        std::optional<std::string> landing;
        const char* site;
        const char* referer;
    } cases[] = {
        {"https://cdn.publisher.example/a.pdf", landingURL, "same-site", "https://publisher.example/article"},
        {"https://other.example/a.pdf", landingURL, "cross-site", "https://publisher.example/article"},
        {"https://other.example/a.pdf", std::nullopt, "none", "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pdf);
        m_clock.advance(1h); // past the hosts' cool-downs
        // The request log keeps growing over the cases, so a case is judged by the difference from
        // this count.
        const auto before = recordedRequests().size();
        auto record = paper();
        (void)makeService(quickPolicy())
            .pdfDownload()
            .downloadPDF(c.pdf, c.landing, record, FullTextDownloadTrigger::automatic, 1, 0);
        const auto requests = recordedRequests();
        // The landing page is fetched before the file, which makes the last logged request the one
        // for the PDF.
        const auto& pdfRequest = requests.back();
        EXPECT_EQ(header(pdfRequest, "Sec-Fetch-Site"), c.site);
        EXPECT_EQ(header(pdfRequest, "Referer"), c.referer);
        EXPECT_EQ(requests.size() - before, c.landing ? 2u : 1u); // a landing page is visited first
    }
}

// Every body arrives with status 200 and the type application/pdf, so the content alone decides. A
// body that does not begin with the PDF signature gets the first message, even if a whole PDF
// follows two blank characters. One that begins correctly but cannot be opened as a complete
// document gets the second.
TEST_F(FullTextResolverServiceTest, DownloadRefusesWhatIsNotAReadablePDF) {
    const std::string html = readFixture("openalex/error_404_unknown_doi.html");
    const struct {
        const char* name;
        std::string body;
        std::string message;
    } cases[] = {
        {"HTML page served as PDF", html, "下载结果不是有效 PDF。"},
        {"blank before the signature", " \n" + pdfBytes(), "下载结果不是有效 PDF。"},
        {"encrypted", readFixture("pdfs/encrypted_aes256_user_baz_owner_foo.pdf"),
         "下载结果不是可读取的完整 PDF。"},
        {"header without a document", readFixture("pdfs/invalid_header_then_eof.pdf"),
         "下载结果不是可读取的完整 PDF。"},
        {"cut short", pdfBytes().substr(0, 4000), "下载结果不是可读取的完整 PDF。"},
    };
    const auto service = makeService(quickPolicy());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        route("publisher.example/a.pdf", serve(200, c.body, "application/pdf"));
        // Moves past the cool-down left by the previous case; otherwise the host would still be
        // resting and the body would not be fetched.
        m_clock.advance(1h);
        const auto before = recordedRequests().size();
        // Five attempts are allowed, so the single request counted below shows that an unreadable
        // file ends the download by itself.
        const auto failure = test::thrownError<FullTextTransferFailure>([&] {
            (void)service.pdfDownload().downloadPDF(pdfURL, std::nullopt, paper(),
                                                    FullTextDownloadTrigger::automatic, 5, 0);
        });
        EXPECT_EQ(failure->message(), c.message);
        EXPECT_FALSE(failure->retryable());
        EXPECT_EQ(recordedRequests().size() - before, 1u); // not retried
        EXPECT_FALSE(std::filesystem::exists(service.pdfDownload().cacheFilePath(paper())));
    }
    // A rejected file is charged like a successful one, because the host did serve a request.
    EXPECT_EQ(m_store->attempts().size(), std::size(cases)); // each counts as an attempt of the host
}

// PDFs are read in a separate program, and whatever happens to it must stay a failure of this one
// download. A crash, a hang, too much memory and a senseless answer all end in the message used
// for an unreadable file, with no retry and no cached file.
TEST_F(FullTextResolverServiceTest, DownloadThatBringsDownThePDFReaderIsNotAReadablePDF) {
    const struct {
        const char* name;
        std::string body; // the stand-in reader acts on the keyword in it
        // The hanging reader gets 200 ms so that its case ends quickly. The allocating one gets 60
        // s, leaving its memory limit of 256 MiB (256 shifted left by 20 bits, 268,435,456 bytes)
        // to stop it first.
        PDFReaderProcess reader;
    } cases[] = {
        {"crash", "%PDF-1.7 stand-in:abort", test::pdfReaderStandIn()},
        {"hang", "%PDF-1.7 stand-in:hang", test::pdfReaderStandIn(200ms)},
        {"memory blow-up", "%PDF-1.7 stand-in:allocate",
         test::pdfReaderStandIn(60s, {std::nullopt, 256ull << 20})},
        {"garbage answer", "%PDF-1.7 stand-in:answer:garbage", test::pdfReaderStandIn()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be set before makeService, so that the service of this case is built with this
        // reader.
        m_ingestion.reader = c.reader;
        const auto service = makeService(quickPolicy());
        route("publisher.example/a.pdf", serve(200, c.body, "application/pdf"));
        m_clock.advance(1h);
        const auto failure = test::thrownError<FullTextTransferFailure>([&] {
            (void)service.pdfDownload().downloadPDF(pdfURL, std::nullopt, paper(),
                                                    FullTextDownloadTrigger::automatic, 5, 0);
        });
        EXPECT_EQ(failure->message(), "下载结果不是可读取的完整 PDF。");
        EXPECT_FALSE(failure->retryable());
        EXPECT_FALSE(std::filesystem::exists(service.pdfDownload().cacheFilePath(paper())));
    }

    // The next download is validated as before.
    m_ingestion.reader = test::builtPDFReader();
    route("publisher.example/a.pdf", serve(200, pdfBytes(), "application/pdf"));
    m_clock.advance(1h);
    const auto result =
        makeService(quickPolicy())
            .pdfDownload()
            .downloadPDF(pdfURL, std::nullopt, paper(), FullTextDownloadTrigger::automatic, 5, 0);
    EXPECT_EQ(result.status, FullTextStatus::cached);
    EXPECT_EQ(result.pageCount, 14);
}

// A missing reader program says nothing about the file, so it surfaces as an AppError that asks
// for a new installation. Reporting an unreadable PDF instead would blame the publisher's file.
TEST_F(FullTextResolverServiceTest, DownloadWithoutThePDFReaderProgramFailsWithItsMessage) {
    m_ingestion.reader.executable.clear();
    const auto service = makeService(quickPolicy());
    route("publisher.example/a.pdf", serve(200, pdfBytes(), "application/pdf"));
    try {
        (void)service.pdfDownload().downloadPDF(pdfURL, std::nullopt, paper(),
                                                FullTextDownloadTrigger::automatic, 5, 0);
        ADD_FAILURE() << "no failure";
    } catch (const AppError& error) {
        EXPECT_EQ(error,
                  AppError::rendering("找不到 PDF 读取程序 vellicor-pdf-reader，请重新安装 Mosswick。"));
    }
    // The PDF itself was good, but without a reader to check it nothing may enter the cache.
    EXPECT_FALSE(std::filesystem::exists(service.pdfDownload().cacheFilePath(paper())));
}

// The steps build on one another: the 403 marks the host, automatic calls are then turned away, a
// manual call gets through and leaves a long rest, and a second manual call meets that rest. The
// clock moves only where the test advances it or a wait is recorded, so the order of the steps
// matters.
TEST_F(FullTextResolverServiceTest, DownloadRefusedWithForbiddenMarksTheHostHighRiskForTheDay) {
    route("publisher.example/a.pdf", serve(403, "<html>blocked</html>", "text/html"));
    const auto service = makeService(quickPolicy());
    const auto failure = test::thrownError<FullTextTransferFailure>([&] {
        (void)service.pdfDownload().downloadPDF(pdfURL, std::nullopt, paper(),
                                                FullTextDownloadTrigger::automatic, 1, 0);
    });
    EXPECT_EQ(failure->message(), "PDF 下载失败（403）。");
    EXPECT_EQ(failure->statusCode(), 403);
    EXPECT_TRUE(m_store->pdfHostProtectionState("publisher.example", m_clock.now()).isHighRisk);

    // A 403 is worth another attempt, but the retry's host check finds the host high-risk.
    const auto retried = service.pdfDownload().downloadPDF(pdfURL, std::nullopt, paper(),
                                                           FullTextDownloadTrigger::automatic, 3, 0);
    // Turning away automatic work is not an error: the status stays unchecked and nothing is
    // thrown, which leaves the paper open for a later try. The request count remains at the one
    // from the first call.
    EXPECT_EQ(retried.status, FullTextStatus::unchecked);
    EXPECT_EQ(requested().size(), 1u);

    // Automatic work now leaves the host alone for the rest of the day, without a request.
    m_clock.advance(2h);
    auto deferred = service.pdfDownload().downloadPDF(pdfURL, landingURL, paper(),
                                                      FullTextDownloadTrigger::automatic, 1, 0);
    EXPECT_EQ(deferred.status, FullTextStatus::unchecked);
    // The addresses are handed back even though nothing was fetched, so the caller does not lose
    // them through the deferral.
    EXPECT_EQ(deferred.sourcePDFURL, pdfURL);
    EXPECT_EQ(deferred.sourceLandingURL, landingURL);
    EXPECT_FALSE(deferred.carriesCachedFile());
    EXPECT_EQ(requested().size(), 1u);

    // The user may still try; afterwards the host rests at least 900 s.
    route("publisher.example/a.pdf", serve(200, pdfBytes()));
    // Taken before the call, because the rest is measured from a moment during or after the
    // download. That is also why the check below asks for at least 900 s and not for an exact
    // time.
    const Date manualStart = m_clock.now();
    const auto fetched = service.pdfDownload().downloadPDF(pdfURL, std::nullopt, paper(),
                                                           FullTextDownloadTrigger::manual, 1, 0);
    EXPECT_EQ(fetched.status, FullTextStatus::cached);
    const auto state = m_store->pdfHostProtectionState("publisher.example", m_clock.now());
    EXPECT_EQ(state.manualAttemptCount, 1);
    ASSERT_TRUE(state.retryAfterUntil);
    EXPECT_GE(*state.retryAfterUntil, manualStart + 900s);
    // The stored retry time and the coordinator's next start must name the same instant. If they
    // differed, one of them would let a download begin while the other still held it back.
    EXPECT_EQ(m_downloadCoordinator->hostSnapshot("publisher.example").nextAllowedStartAt,
              test::monotonicOf(*state.retryAfterUntil));

    const auto refused = service.pdfDownload().downloadPDF(pdfURL, std::nullopt, paper(),
                                                           FullTextDownloadTrigger::manual, 1, 0);
    // A person who pressed the button gets a failure with a reason, whereas an automatic call in a
    // similar position ends silently as unchecked.
    EXPECT_EQ(refused.status, FullTextStatus::downloadFailed);
    EXPECT_EQ(refused.errorMessage, "该站点当前要求稍后再试，请过一段时间后再手动重试。");
    // The two are the 403 and the successful manual download; the refused call added none.
    EXPECT_EQ(requested().size(), 2u);

    // A new day starts from a clean record.
    m_clock.advance(24h);
    EXPECT_FALSE(m_store->pdfHostProtectionState("publisher.example", m_clock.now()).isHighRisk);
}

// A Retry-After given in seconds is added to the time of the answer: 1200 gives start + 1200 s,
// which outlasts the usual 90 s cool-down. The same instant has to appear in the thrown failure,
// the stored host state and the coordinator. A 429 marks the host high-risk just as a 403 does.
TEST_F(FullTextResolverServiceTest, DownloadTooManyRequestsSetsTheHostsRetryTime) {
    route("publisher.example/a.pdf", [](const httplib::Request&, httplib::Response& response) {
        response.status = 429;
        response.set_header("Retry-After", "1200");
        response.set_content("slow down", "text/plain");
    });
    const auto service = makeService(quickPolicy());
    const Date start = m_clock.now();
    const auto failure = test::thrownError<FullTextTransferFailure>([&] {
        (void)service.pdfDownload().downloadPDF(pdfURL, std::nullopt, paper(),
                                                FullTextDownloadTrigger::automatic, 1, 0);
    });
    EXPECT_EQ(failure->retryAfterUntil(), start + 1200s);
    const auto state = m_store->pdfHostProtectionState("publisher.example", m_clock.now());
    EXPECT_TRUE(state.isHighRisk);
    EXPECT_EQ(state.retryAfterUntil, start + 1200s);
    EXPECT_EQ(m_downloadCoordinator->hostSnapshot("publisher.example").nextAllowedStartAt,
              test::monotonicOf(start + 1200s));
}

// Here Retry-After is a date, the header's other form. Taken literally it would block the host for
// centuries, so the rest is cut to 24 h from now, and the shortened time is what all three places
// must hold.
TEST_F(FullTextResolverServiceTest, DownloadTooManyRequestsWithADateCenturiesAwayRestsTheHostADayAtMost) {
    route("publisher.example/a.pdf", [](const httplib::Request&, httplib::Response& response) {
        response.status = 429;
        response.set_header("Retry-After", "Thu, 01 Jan 2260 00:00:00 GMT");
        response.set_content("slow down", "text/plain");
    });
    const auto service = makeService(quickPolicy());
    const Date start = m_clock.now();
    const auto failure = test::thrownError<FullTextTransferFailure>([&] {
        (void)service.pdfDownload().downloadPDF(pdfURL, std::nullopt, paper(),
                                                FullTextDownloadTrigger::automatic, 1, 0);
    });
    EXPECT_EQ(failure->retryAfterUntil(), start + 24h);
    EXPECT_EQ(m_store->pdfHostProtectionState("publisher.example", m_clock.now()).retryAfterUntil,
              start + 24h);
    EXPECT_EQ(m_downloadCoordinator->hostSnapshot("publisher.example").nextAllowedStartAt,
              test::monotonicOf(start + 24h));
}

TEST_F(FullTextResolverServiceTest, DownloadFromAnAddressInsideTheLocalNetworkIsRefused) {
    // Served like any publisher, but this client treats the mapped name as
    // what it is: a name that resolves to this machine.
    const auto loopbackClient =
        test::makeTestHttpClient(&m_authority, {m_server.mappingFor("publisher.example")});
    route("publisher.example/a.pdf", serve(200, pdfBytes()));
    route("other.example/to-loopback",
          redirectTo("https://127.0.0.1:" + std::to_string(m_server.port()) + "/a.pdf"));
    // Built by hand because the client is the point of this part: the service needs the one that
    // applies the local address check to the mapped name. The stores, coordinators and clocks are
    // the fixture's own.
    UnpaywallClient unpaywall(m_http, m_gate, "https://api.test/", m_clock.function());
    const FullTextResolverService strict(m_store, paths(), unpaywall, loopbackClient, PDFIngestionService{},
                                         m_requestCoordinator, m_downloadCoordinator, quickPolicy(), {},
                                         m_serviceSleep.function(), m_clock.function(), "https://api.test/");
    const auto refusedName = test::thrownError<FullTextTransferFailure>([&] {
        (void)strict.pdfDownload().downloadPDF(pdfURL, std::nullopt, paper(), FullTextDownloadTrigger::manual,
                                               3, 0);
    });
    EXPECT_EQ(refusedName->message(), "服务器地址指向本机或内部网络，已拒绝连接。");
    EXPECT_FALSE(refusedName->retryable());
    EXPECT_TRUE(requested().empty()); // nothing was sent

    // Starts a new day, so that nothing the first refusal may have left behind can decide the
    // second part.
    m_clock.advance(24h);
    // The fixture's usual client accepts the mapped name other.example, so the first request goes
    // out. The redirect target is then checked in its turn and refused.
    const auto refusedRedirect = test::thrownError<FullTextTransferFailure>([&] {
        (void)makeService(quickPolicy())
            .pdfDownload()
            .downloadPDF("https://other.example/to-loopback", std::nullopt, paper(),
                         FullTextDownloadTrigger::manual, 3, 0);
    });
    EXPECT_EQ(refusedRedirect->message(), "服务器地址指向本机或内部网络，已拒绝连接。");
    // The redirect points at the port of this very server, so following it would have added a
    // second entry to the log.
    EXPECT_EQ(requested(), (std::vector<std::string>{"other.example/to-loopback"}));
    EXPECT_FALSE(std::filesystem::exists(strict.pdfDownload().cacheFilePath(paper())));
}

// The daily limit is tested before anything else happens: no landing page visit, no wait and no
// further attempt on record. An automatic call ends as unchecked without a message, a manual one
// as failed with the reason.
TEST_F(FullTextResolverServiceTest, DownloadThirteenthAttemptOfADayIsRefusedBeforeAnyRequest) {
    // Twelve attempts so far, none of them manual, with no high-risk mark and no retry time, so
    // the daily count is the sole ground for refusal.
    m_store->setHostState({"publisher.example", "", 12, 0, false, std::nullopt}, m_clock.now());
    const auto service = makeService();
    const auto automatic = service.pdfDownload().downloadPDF(pdfURL, landingURL, paper(),
                                                             FullTextDownloadTrigger::automatic, 1, 0);
    EXPECT_EQ(automatic.status, FullTextStatus::unchecked);
    EXPECT_FALSE(automatic.errorMessage);
    const auto manual =
        service.pdfDownload().downloadPDF(pdfURL, landingURL, paper(), FullTextDownloadTrigger::manual, 1, 0);
    EXPECT_EQ(manual.status, FullTextStatus::downloadFailed);
    EXPECT_EQ(manual.errorMessage, "该站点今日下载尝试次数已达上限，请明天再试。");
    EXPECT_TRUE(requested().empty());
    EXPECT_TRUE(m_store->attempts().empty());
    EXPECT_TRUE(m_serviceSleep.waits().empty());
}

// The attempt is charged to the host that delivered the file, not to the one that redirected. Both
// were contacted, though, so both rest for 90 s.
TEST_F(FullTextResolverServiceTest, DownloadRedirectIsChargedToTheFinalHostAndCoolsBothDown) {
    route("publisher.example/r.pdf", redirectTo("https://cdn.publisher.example/file.pdf"));
    route("cdn.publisher.example/file.pdf", serve(200, pdfBytes()));
    const auto service = makeService(quickPolicy());
    const Date start = m_clock.now();
    const auto result = service.pdfDownload().downloadPDF("https://publisher.example/r.pdf", std::nullopt,
                                                          paper(), FullTextDownloadTrigger::automatic, 1, 0);
    EXPECT_EQ(result.status, FullTextStatus::cached);
    // The result keeps the address that was asked for; the redirect's target does not replace it.
    EXPECT_EQ(result.sourcePDFURL, "https://publisher.example/r.pdf");
    EXPECT_EQ(m_store->attempts(), (std::vector<std::string>{"cdn.publisher.example"}));
    EXPECT_EQ(m_downloadCoordinator->hostSnapshot("publisher.example").nextAllowedStartAt,
              test::monotonicOf(start + 90s));
    EXPECT_EQ(m_downloadCoordinator->hostSnapshot("cdn.publisher.example").nextAllowedStartAt,
              test::monotonicOf(start + 90s));
}

TEST_F(FullTextResolverServiceTest, DownloadRetriesAfterARedirectCheckTheHostThatAnswered) {
    route("publisher.example/r.pdf", redirectTo("https://cdn.publisher.example/file.pdf"));
    route("cdn.publisher.example/file.pdf", serve(503, "busy", "text/plain"));
    // The answering host has used up its day after this attempt.
    m_store->setHostState({"cdn.publisher.example", "", 11, 0, false, std::nullopt}, m_clock.now());
    const auto service = makeService(quickPolicy());
    const auto result = service.pdfDownload().downloadPDF("https://publisher.example/r.pdf", std::nullopt,
                                                          paper(), FullTextDownloadTrigger::automatic, 3, 0);
    EXPECT_EQ(result.status, FullTextStatus::unchecked); // the retry found cdn's limit reached
    EXPECT_EQ(requested().size(), 2u);                   // one redirect, one PDF request
    // The retry's 2 s wait took place although no request followed, so the host is checked after
    // the wait and not before it.
    EXPECT_EQ(m_serviceSleep.waits(), (std::vector<std::chrono::nanoseconds>{2s}));
}

// The offset picks the first delay to use, and retries end when either the attempts or the delays
// run out. With offset 3 and five attempts, the first request is followed by the delay at index 3,
// 20 s, and a second request; index 4 does not exist, so it stops at two. Zero attempts count as
// one.
TEST_F(FullTextResolverServiceTest, DownloadAttemptsFollowTheRetrySchedule) {
    route("publisher.example/a.pdf", serve(503, "busy", "text/plain"));
    const struct {
        const char* name;
        std::vector<std::chrono::nanoseconds> delays;
        int maximumAttempts;
        int offset;
        std::size_t requests;
        std::vector<std::chrono::nanoseconds> waits;
    } cases[] = {
        {"zero attempts make one", {2s, 5s, 10s, 20s}, 0, 0, 1, {}},
        {"three attempts", {2s, 5s, 10s, 20s}, 3, 0, 3, {2s, 5s}},
        {"offset near the end", {2s, 5s, 10s, 20s}, 5, 3, 2, {20s}},
        {"offset at the end", {2s, 5s, 10s, 20s}, 5, 4, 1, {}},
        {"a zero delay retries at once", {0s, 0s}, 3, 0, 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_clock.advance(24h); // a new day and no cool-down
        // Drops the waits of the previous case, since the comparison below covers the whole
        // record.
        m_serviceSleep.clear();
        auto policy = quickPolicy();
        policy.delays = c.delays;
        const auto before = recordedRequests().size();
        const auto failure = test::thrownError<FullTextTransferFailure>([&] {
            (void)makeService(policy).pdfDownload().downloadPDF(pdfURL, std::nullopt, paper(),
                                                                FullTextDownloadTrigger::automatic,
                                                                c.maximumAttempts, c.offset);
        });
        EXPECT_EQ(failure->message(), "PDF 下载失败（503）。");
        EXPECT_TRUE(failure->retryable());
        EXPECT_EQ(recordedRequests().size() - before, c.requests);
        // For the zero delays the expected list is empty, not two entries of 0 s: the sleep
        // function is not called at all, as it would have recorded them.
        EXPECT_EQ(m_serviceSleep.waits(), c.waits);
    }
}

// The landing page visit is a courtesy before the download, so its failure is swallowed and the
// PDF is still requested.
TEST_F(FullTextResolverServiceTest, DownloadWithoutLandingPageOrWithAFailingOneStillFetchesThePDF) {
    route("publisher.example/a.pdf", serve(200, pdfBytes()));
    const auto service = makeService(quickPolicy());
    // Nothing listens on port 1 of the loopback address: the visit fails at once.
    const auto result = service.pdfDownload().downloadPDF(pdfURL, "https://127.0.0.1:1/article", paper(),
                                                          FullTextDownloadTrigger::automatic, 1, 0);
    EXPECT_EQ(result.status, FullTextStatus::cached);
    EXPECT_EQ(requested(), (std::vector<std::string>{"publisher.example/a.pdf"}));
}

// Saving the attempt fails after the file is already in place. The database error must reach the
// caller, but the checked PDF stays in the cache, and no second request is made even though three
// attempts are allowed, because the download itself succeeded.
TEST_F(FullTextResolverServiceTest, DownloadStoreFailureAfterSuccessKeepsTheNewFile) {
    route("publisher.example/a.pdf", serve(200, pdfBytes()));
    m_store->failRecords(true);
    const auto service = makeService(quickPolicy());
    try {
        (void)service.pdfDownload().downloadPDF(pdfURL, std::nullopt, paper(),
                                                FullTextDownloadTrigger::automatic, 3, 0);
        ADD_FAILURE() << "no failure";
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::database);
    }
    EXPECT_EQ(test::readFileBytes(service.pdfDownload().cacheFilePath(paper())), pdfBytes());
    EXPECT_EQ(requested().size(), 1u);
    // The slot of the running download has to be given back on this path too; a slot left taken
    // would count against later downloads.
    EXPECT_EQ(m_downloadCoordinator->globalInFlight(), 0);
}

TEST_F(FullTextResolverServiceTest, DownloadLargerThanTheCapStopsAndCountsAsAFailedAttempt) {
    route("publisher.example/huge.pdf", [](const httplib::Request&, httplib::Response& response) {
        // One byte above the cap, the smallest size that must be refused.
        const std::size_t size = ProtectedPDFDownload::maximumPDFSize + 1;
        response.set_content_provider(
            size, "application/pdf", [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // Served in pieces of at most 1 MiB (1 shifted left by 20 bits), so the server
                // never holds the whole body in memory.
                const std::string chunk(std::min<std::size_t>(length, 1 << 20), '%');
                (void)offset;
                // Passing on the result lets the server stop producing data once the client has
                // closed the connection.
                return sink.write(chunk.data(), chunk.size());
            });
    });
    const auto service = makeService(quickPolicy());
    const auto failure = test::thrownError<FullTextTransferFailure>([&] {
        (void)service.pdfDownload().downloadPDF("https://publisher.example/huge.pdf", std::nullopt, paper(),
                                                FullTextDownloadTrigger::automatic, 3, 0);
    });
    // The body is no PDF either, so getting the size message and not the one for an invalid file
    // shows that the cap takes effect before the content is judged.
    EXPECT_EQ(failure->message(), std::string(httpErrorMessage(HttpErrorKind::tooLarge)));
    EXPECT_FALSE(failure->retryable());
    EXPECT_EQ(m_store->attempts(), (std::vector<std::string>{"publisher.example"}));
    EXPECT_FALSE(std::filesystem::exists(service.pdfDownload().cacheFilePath(paper())));
}

// Uses the default policy, whose wait before a download gives the cancellation a moment to arrive
// in. Nothing has been sent by then, so the host must not be charged.
TEST_F(FullTextResolverServiceTest, DownloadCancelledWhileWaitingRecordsNothing) {
    route("publisher.example/a.pdf", serve(200, pdfBytes()));
    const auto service = makeService();
    std::stop_source stop;
    // The hook runs before the fake sleep looks at the token, so the stop takes effect within this
    // same wait and raises CancellationError. It refers to the local stop source, so no wait may
    // follow once the test body has ended.
    m_serviceSleep.setOnWait([&](std::chrono::nanoseconds) { stop.request_stop(); });
    EXPECT_THROW((void)service.pdfDownload().downloadPDF(pdfURL, std::nullopt, paper(),
                                                         FullTextDownloadTrigger::automatic, 1, 0,
                                                         stop.get_token()),
                 CancellationError);
    EXPECT_TRUE(requested().empty());
    EXPECT_TRUE(m_store->attempts().empty());
    EXPECT_EQ(m_downloadCoordinator->globalInFlight(), 0);
}

// The three addresses have no scheme, no host and no text at all. None names a host to contact, so
// the check comes before any request, and trying again cannot help even with three attempts
// allowed.
TEST_F(FullTextResolverServiceTest, DownloadOfAnUnusableAddressFailsAtOnce) {
    const auto service = makeService();
    for (const char* address : {"not an address", "https:///a.pdf", ""}) {
        SCOPED_TRACE(address);
        const auto failure = test::thrownError<FullTextTransferFailure>([&] {
            (void)service.pdfDownload().downloadPDF(address, std::nullopt, paper(),
                                                    FullTextDownloadTrigger::manual, 3, 0);
        });
        EXPECT_EQ(failure->message(), "Unpaywall 返回的 PDF 地址无效。");
        EXPECT_FALSE(failure->retryable());
    }
    EXPECT_TRUE(requested().empty());
}

} // namespace
} // namespace vellicor
