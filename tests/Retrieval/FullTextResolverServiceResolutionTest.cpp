// Resolution of one paper end to end: Unpaywall and OpenAlex at "api.test",
// publishers on several host names, all over TLS from the loopback server.
#include "Retrieval/FullTextResolverService.h"

#include "Support/PDFReaders.h"
#include "Support/SyntheticPDF.h"

#include "FullTextTestSupport.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using namespace std::chrono_literals;
using test::readFixture;
using test::serve;
using Trigger = FullTextDownloadTrigger;

// Handed to the service as the contact address; the recorded-answer test finds it again in the
// email query parameter of the Unpaywall request.
const std::string email = "reader@example.org";

// Fills in the status, addresses and message and leaves the cached-file fields and page count at
// their defaults. Comparing a whole result with it therefore also proves that no path, size, date
// or page count slipped in.
FullTextResolutionResult onlyStatus(FullTextStatus status, std::optional<std::string> pdf = std::nullopt,
                                    std::optional<std::string> landing = std::nullopt,
                                    std::optional<std::string> error = std::nullopt) {
    FullTextResolutionResult result;
    result.sourcePDFURL = std::move(pdf);
    result.sourceLandingURL = std::move(landing);
    result.status = status;
    result.errorMessage = std::move(error);
    return result;
}

// Compares whole strings of host and path, without scheme or query. A lookup that carries the
// e-mail as a query parameter still counts under its plain path, and a longer path never matches a
// shorter one.
std::size_t countOf(const std::vector<std::string>& requests, const std::string& hostAndPath) {
    return static_cast<std::size_t>(std::count(requests.begin(), requests.end(), hostAndPath));
}

TEST_F(FullTextResolverServiceTest, ResolutionWithoutDOIWritesNoDOIAndAsksNobody) {
    auto record = paper();
    // Only whitespace, so the DOI counts as absent once trimmed. The stored path on the next line
    // names no valid file, and the expected result shows that it is not carried over either.
    record.citation.doi = " \n ";
    record.cachedPDFPath = "/somewhere/paper.pdf";
    const auto result = makeService().resolveFullText(record, email, Trigger::automatic, false);
    EXPECT_EQ(result, onlyStatus(FullTextStatus::noDOI));
    // The outcome is written even though nothing was asked, so the row leaves its former state and
    // shows noDOI.
    ASSERT_EQ(m_store->paperWrites().size(), 1u);
    EXPECT_EQ(m_store->paperWrites()[0].result, onlyStatus(FullTextStatus::noDOI));
    EXPECT_EQ(m_store->paperWrites()[0].paperID, 42);
    EXPECT_TRUE(requested().empty());
    EXPECT_FALSE(
        m_requestCoordinator->snapshot(GlobalRequestLane::fullText).nextAllowedStartAt); // no lane taken
}

TEST_F(FullTextResolverServiceTest, ResolutionOfAValidCachedFileAsksNobody) {
    const auto service = makeService();
    auto record = paper();
    const auto file = writeFile("app/PaperPDFCache/wf-1/paper-42.pdf", pdfBytes());
    // The padding around the stored path has to be trimmed before the file is looked up; the
    // expected path below is the bare one.
    record.cachedPDFPath = "  " + file.string() + "\n";
    // Two days old on purpose: a hit must hand back the stored download date. A service that put
    // the current time there would fail the comparison.
    record.cachedPDFDownloadedAt = m_clock.now() - 48h;

    FullTextResolutionResult expected;
    expected.cachedPDFPath = file.string();
    expected.cachedPDFFileName = "paper-42.pdf"; // the file's own name when none is stored
    expected.cachedPDFByteSize = static_cast<std::int64_t>(pdfBytes().size());
    expected.cachedPDFDownloadedAt = record.cachedPDFDownloadedAt;
    expected.status = FullTextStatus::cached;
    expected.pageCount = 14;
    EXPECT_EQ(service.resolveFullText(record, email, Trigger::automatic, false), expected);

    record.cachedPDFFileName = "stored-name.pdf";
    expected.cachedPDFFileName = "stored-name.pdf";
    EXPECT_EQ(service.resolveFullText(record, email, Trigger::automatic, false), expected);
    // A cache hit is recorded too: two resolutions, two writes, no request.
    EXPECT_EQ(m_store->paperWrites().size(), 2u);
    EXPECT_TRUE(requested().empty());

    // A forced refresh looks again.
    unpaywallOffers({});
    // The refresh flag passes over the valid file and asks Unpaywall, which offers nothing, so the
    // status becomes noOAPDF. The old file must still be on disk afterwards; a failed refresh does
    // not cost the reader the copy.
    EXPECT_EQ(service.resolveFullText(record, email, Trigger::manual, true).status, FullTextStatus::noOAPDF);
    EXPECT_EQ(countOf(requested(), "api.test/v2/10.1000/example"), 1u);
    EXPECT_TRUE(std::filesystem::exists(file));
}

// A stored path that does not lead to a readable PDF must end in a new download. What happens to
// the bad file depends on where it lies: in the paper's own workflow folder it is deleted if it is
// no PDF and moved aside if it is a broken or locked one; elsewhere it stays untouched.
TEST_F(FullTextResolverServiceTest, ResolutionTreatsMissingForeignAndUnreadableCachedFilesAsMissing) {
    const std::string html = readFixture("openalex/error_404_unknown_doi.html");
    const std::string damaged = readFixture("pdfs/invalid_header_then_eof.pdf");
    const std::string encrypted = readFixture("pdfs/encrypted_aes256_user_baz_owner_foo.pdf");
    const struct {
        const char* name;
        std::string relativePath; // empty: no file at the stored path
        std::string bytes;
        // With both flags false the file must be gone altogether. The two are never true together,
        // since moving a file aside empties its old place.
        bool keptInPlace;
        bool movedAside;
    } cases[] = {
        {"missing file", "", "", false, false},
        {"not a PDF, inside the cache: deleted", "app/PaperPDFCache/wf-1/paper-42.pdf", html, false, false},
        {"not a PDF, outside the cache: left alone", "Documents/paper.pdf", html, true, false},
        {"not a PDF, another workflow's folder: left alone", "app/PaperPDFCache/wf-2/paper-42.pdf", html,
         true, false},
        {"damaged PDF, inside the cache: moved aside", "app/PaperPDFCache/wf-1/old-42.pdf", damaged, false,
         true},
        {"encrypted PDF, inside the cache: moved aside", "app/PaperPDFCache/wf-1/enc-42.pdf", encrypted,
         false, true},
        {"damaged PDF, outside the cache: left alone", "Documents/damaged.pdf", damaged, true, false},
    };
    route("publisher.example/a.pdf", serve(200, pdfBytes()));
    unpaywallOffers({{"https://publisher.example/a.pdf", std::nullopt}});
    const auto service = makeService(quickPolicy());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An hour between cases is far longer than the 90 second cool-down of a host, and all
        // cases download from the same one.
        m_clock.advance(1h);
        auto record = paper();
        // Stands for a stored path with nothing behind it, and is replaced when the case brings
        // its own file.
        std::filesystem::path file = sandbox() / "nothing-here.pdf";
        if (!c.relativePath.empty()) {
            file = writeFile(c.relativePath, c.bytes);
        }
        record.cachedPDFPath = file.string();
        const auto result = service.resolveFullText(record, email, Trigger::automatic, false);
        EXPECT_EQ(result.status, FullTextStatus::cached); // fetched again
        // The new copy goes to the path derived from workflow and paper, whatever path the record
        // held before.
        EXPECT_EQ(result.cachedPDFPath, service.pdfDownload().cacheFilePath(record).string());
        // Checks the old file only where it can be told from the new one. The case stored at
        // wf-1/paper-42.pdf uses the very path the download writes to, so a file exists there
        // again by now.
        if (!c.relativePath.empty() && file != service.pdfDownload().cacheFilePath(record)) {
            EXPECT_EQ(std::filesystem::exists(file), c.keptInPlace);
            auto aside = file;
            // The suffix is appended to the full name and does not replace the extension:
            // old-42.pdf becomes old-42.pdf.unreadable.
            aside += ".unreadable";
            EXPECT_EQ(std::filesystem::exists(aside), c.movedAside);
        }
        // Clears the new copy, so the next case starts without a file at the paper's regular cache
        // path.
        std::filesystem::remove(service.pdfDownload().cacheFilePath(record));
    }

    // A link inside the cache that points elsewhere is not followed for deletion.
    const auto target = writeFile("Documents/linked.html", html);
    const auto link = sandbox() / "app" / "PaperPDFCache" / "wf-1" / "linked.pdf";
    // The folder wf-1 already exists from the cases above; creating the link needs it. The target
    // holds HTML, the content that gets a regular file in this folder deleted.
    std::filesystem::create_symlink(target, link);
    auto record = paper();
    record.cachedPDFPath = link.string();
    m_clock.advance(1h);
    EXPECT_EQ(service.resolveFullText(record, email, Trigger::automatic, false).status,
              FullTextStatus::cached);
    // Both ends must survive: the link itself and the document outside the cache that it leads to.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(test::readFileBytes(target), html);
}

// A file that crashes the reader or uses up its limits would do so again on each later attempt.
// The service therefore treats it like a damaged one and renames it, so the next resolution does
// not meet it.
TEST_F(FullTextResolverServiceTest, ACachedFileThatBringsDownThePDFReaderIsSetAside) {
    const struct {
        const char* name;
        std::string bytes; // the stand-in reader acts on the keyword in it
        // Each case brings its own limits. The hang is cut off after 200 ms, while the spin gets
        // 60 s so that the processor limit is what ends it.
        PDFReaderProcess reader;
    } cases[] = {
        {"crash", "%PDF-1.7 stand-in:abort", test::pdfReaderStandIn()},
        {"hang", "%PDF-1.7 stand-in:hang", test::pdfReaderStandIn(200ms)},
        {"processor time used up", "%PDF-1.7 stand-in:spin", test::pdfReaderStandIn(60s, {1, std::nullopt})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be set before makeService, which is why a service is made for each case and not
        // once for the loop.
        m_ingestion.reader = c.reader;
        const auto service = makeService(quickPolicy());
        auto record = paper();
        const auto file = writeFile("app/PaperPDFCache/wf-1/paper-42.pdf", c.bytes);
        record.cachedPDFPath = file.string();
        // The reader's death comes back as an empty result, not as an exception, so a caller can
        // go on to download.
        EXPECT_FALSE(service.cachedPDFResult(record));
        EXPECT_FALSE(std::filesystem::exists(file));
        auto aside = file;
        aside += ".unreadable";
        // The same bytes under the new name show that the file was renamed and not rewritten or
        // cut short.
        EXPECT_EQ(test::readFileBytes(aside), c.bytes);
        // All cases use the same file name, so the renamed file must go before the next one is set
        // aside.
        std::filesystem::remove(aside);
    }
}

// The counterpart of the test above. A reader that never ran says nothing about the file, so the
// failure is thrown and a good document keeps its place; renaming here would empty the cache
// whenever the program is not found.
TEST_F(FullTextResolverServiceTest, ACachedFileIsNotSetAsideWhenThePDFReaderCannotStart) {
    m_ingestion.reader.executable = sandbox() / "gone";
    const auto service = makeService(quickPolicy());
    auto record = paper();
    const auto file = writeFile("app/PaperPDFCache/wf-1/paper-42.pdf", readFixture("pdfs/tracemonkey.pdf"));
    record.cachedPDFPath = file.string();
    EXPECT_THROW((void)service.cachedPDFResult(record), AppError);
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(FullTextResolverServiceTest, ResolutionWithTodaysBudgetUsedUp) {
    // Equals the default daily budget of 200, so not one lookup is left.
    m_store->setLookups(m_clock.now(), 200);
    auto record = paper();
    record.sourcePDFURL = "https://publisher.example/old.pdf";
    record.sourceLandingURL = "https://publisher.example/old";
    record.fullTextStatus = FullTextStatus::downloadFailed;
    const auto service = makeService();

    // The automatic run only puts the paper off: it returns the status and addresses the record
    // already had, without a message, and leaves the row alone so that a later run can take it up.
    const auto deferred = service.resolveFullText(record, email, Trigger::automatic, false);
    EXPECT_EQ(deferred,
              onlyStatus(FullTextStatus::downloadFailed, record.sourcePDFURL, record.sourceLandingURL));
    EXPECT_TRUE(m_store->paperWrites().empty());

    // The same situation asked for by hand has to be answered, so the refusal gets its own status
    // and text and is written. The known addresses stay in the result.
    const auto refused = service.resolveFullText(record, email, Trigger::manual, false);
    const auto expected =
        onlyStatus(FullTextStatus::dailyBudgetExceeded, record.sourcePDFURL, record.sourceLandingURL,
                   "已达到今日 Unpaywall 查询预算（200），明天会自动恢复。");
    EXPECT_EQ(refused, expected);
    ASSERT_EQ(m_store->paperWrites().size(), 1u);
    EXPECT_EQ(m_store->paperWrites()[0].result, expected);
    EXPECT_TRUE(requested().empty());
}

TEST_F(FullTextResolverServiceTest, ResolutionOfARefusedKnownHostStillTriesOpenAlexButNotUnpaywall) {
    // Twelve attempts today is the limit for one host, so any further download from it is refused.
    // The 1 is the number of manual attempts.
    m_store->setHostState({"publisher.example", "", 12, 1, false, std::nullopt}, m_clock.now());
    openAlexOffers({"https://other.example/copy.pdf"});
    route("other.example/copy.pdf", serve(404, "gone", "text/plain"));
    auto record = paper();
    // The padding must be gone in the reported address, as the expected result shows.
    record.sourcePDFURL = " https://publisher.example/known.pdf ";
    record.sourceLandingURL = "https://publisher.example/landing";

    const auto result = makeService(quickPolicy()).resolveFullText(record, email, Trigger::manual, false);
    // OpenAlex's copy fails with 404 afterwards, yet the result names the known address and its
    // refusal: the first failure is the one reported.
    const auto expected =
        onlyStatus(FullTextStatus::downloadFailed, "https://publisher.example/known.pdf",
                   "https://publisher.example/landing", "该站点今日下载尝试次数已达上限，请明天再试。");
    EXPECT_EQ(result, expected);
    EXPECT_EQ(m_store->paperWrites().back().result, expected);
    const auto requests = requested();
    // The record already holds an address, and a refusal by its host is no reason to spend a
    // lookup on finding it again.
    EXPECT_EQ(countOf(requests, "api.test/v2/10.1000/example"), 0u);
    EXPECT_EQ(countOf(requests, "other.example/copy.pdf"), 1u);
    EXPECT_EQ(m_store->consumeCalls(), 0); // no lookup charged
}

TEST_F(FullTextResolverServiceTest, ResolutionDownloadsEachAddressOnce) {
    unpaywallOffers({{"https://publisher.example/1.pdf", std::nullopt},
                     {"https://publisher.example/2.pdf", std::nullopt}});
    // OpenAlex repeats an address that Unpaywall has already given. It must be recognised as
    // tried, or 1.pdf would be requested twice.
    openAlexOffers({"https://publisher.example/1.pdf"});
    route("publisher.example/1.pdf", serve(404, "gone", "text/plain"));
    route("publisher.example/2.pdf", serve(404, "gone", "text/plain"));
    const auto result = makeService(quickPolicy()).resolveFullText(paper(), email, Trigger::automatic, false);
    // The reported address is that of the first candidate, although 2.pdf was the last one to
    // fail.
    EXPECT_EQ(result, onlyStatus(FullTextStatus::downloadFailed, "https://publisher.example/1.pdf",
                                 std::nullopt, "PDF 下载失败（404）。"));
    const auto requests = requested();
    EXPECT_EQ(countOf(requests, "publisher.example/1.pdf"), 1u);
    EXPECT_EQ(countOf(requests, "publisher.example/2.pdf"), 1u);
    EXPECT_EQ(countOf(requests, "api.test/works/https://doi.org/10.1000/example"), 1u);
    EXPECT_EQ(m_pacingSleep.total(), 90s); // the second download of the host waited for its cool-down
}

// Finding no PDF is an ordinary outcome and carries no error message. OpenAlex is still asked
// before giving up, and the landing page from Unpaywall stays available to the reader.
TEST_F(FullTextResolverServiceTest, ResolutionWithoutAnyCandidateKeepsTheLandingPage) {
    unpaywallOffers({}, "https://publisher.example/landing");
    const auto result = makeService().resolveFullText(paper(), email, Trigger::automatic, false);
    const auto expected =
        onlyStatus(FullTextStatus::noOAPDF, std::nullopt, "https://publisher.example/landing");
    EXPECT_EQ(result, expected);
    EXPECT_EQ(m_store->paperWrites().back().result, expected);
    EXPECT_EQ(countOf(requested(), "api.test/works/https://doi.org/10.1000/example"), 1u);
}

// Each candidate gets one try first, so a working copy elsewhere is found before any waiting. Only
// when all have failed does the last retryable one get further attempts, within a total of six
// downloads: 1 + 1 + 4 here.
TEST_F(FullTextResolverServiceTest, ResolutionRetriesTheLastRetryableCandidateOnceMore) {
    unpaywallOffers({{"https://publisher.example/a.pdf", std::nullopt},
                     {"https://cdn.publisher.example/b.pdf", std::nullopt},
                     {"https://other.example/c.pdf", std::nullopt}});
    for (const char* address :
         {"publisher.example/a.pdf", "cdn.publisher.example/b.pdf", "other.example/c.pdf"}) {
        route(address, serve(503, "busy", "text/plain"));
    }
    const auto result = makeService(quickPolicy()).resolveFullText(paper(), email, Trigger::automatic, false);
    EXPECT_EQ(result.status, FullTextStatus::downloadFailed);
    EXPECT_EQ(result.errorMessage, "PDF 下载失败（503）。");
    const auto requests = requested();
    EXPECT_EQ(countOf(requests, "publisher.example/a.pdf"), 1u);
    EXPECT_EQ(countOf(requests, "cdn.publisher.example/b.pdf"), 1u);
    EXPECT_EQ(countOf(requests, "other.example/c.pdf"), 4u); // once, then 3 attempts: min(4 delays, 6 - 3)
    // The first delay before the retried download, then its own delays from the second on.
    EXPECT_EQ(m_serviceSleep.waits(), (std::vector<std::chrono::nanoseconds>{2s, 5s, 10s}));
}

// Six failures use up the whole allowance. Nothing is then left for OpenAlex's candidate or for
// retries, since 6 - 6 gives no further attempt.
TEST_F(FullTextResolverServiceTest, ResolutionStopsAfterSixFailedCandidates) {
    std::vector<std::pair<std::string, std::optional<std::string>>> offers;
    for (int i = 1; i <= 6; ++i) {
        // Odd numbers go to one host and even ones to the other, three downloads each, well below
        // the daily limit of twelve per host.
        const std::string host = i % 2 ? "publisher.example" : "other.example";
        offers.emplace_back("https://" + host + "/" + std::to_string(i) + ".pdf", std::nullopt);
        route(host + "/" + std::to_string(i) + ".pdf", serve(503, "busy " + std::to_string(i), "text/plain"));
    }
    unpaywallOffers(offers);
    // A seventh candidate waits here, so the test would notice if the service went on past the
    // sixth.
    openAlexOffers({"https://cdn.publisher.example/7.pdf"});
    const auto result = makeService(quickPolicy()).resolveFullText(paper(), email, Trigger::automatic, false);
    EXPECT_EQ(result.errorMessage, "PDF 下载失败（503）。");
    const auto requests = requested();
    EXPECT_EQ(countOf(requests, "api.test/works/https://doi.org/10.1000/example"), 0u); // OpenAlex not asked
    EXPECT_EQ(requests.size(), 7u);              // lookup + six downloads
    EXPECT_TRUE(m_serviceSleep.waits().empty()); // no retry phase
}

TEST_F(FullTextResolverServiceTest, ResolutionRefusedWithForbiddenByTrigger) {
    // Each offer pairs a PDF address with an optional landing page. The landing page is routed as
    // well, because it may be fetched before the PDF.
    unpaywallOffers({{"https://publisher.example/a.pdf", "https://publisher.example/landing"}});
    route("publisher.example/landing", serve(200, "<html></html>", "text/html"));
    route("publisher.example/a.pdf", serve(403, "blocked", "text/html"));
    const auto service = makeService(quickPolicy());

    // The 403 makes the host ask for a wait. A person is told so in a second sentence, joined to
    // the first by a space.
    const auto manual = service.resolveFullText(paper(), email, Trigger::manual, false);
    EXPECT_EQ(manual, onlyStatus(FullTextStatus::downloadFailed, "https://publisher.example/a.pdf",
                                 "https://publisher.example/landing",
                                 "PDF 下载失败（403）。 该站点当前要求稍后再试，请过一段时间后再手动重试。"));

    m_clock.advance(24h); // a new day: the host is no longer marked
    // For an automatic run a host that must wait is skipped without a text, so only the plain
    // download failure remains. It is written all the same, because a download was really tried.
    const auto automatic = service.resolveFullText(paper(), email, Trigger::automatic, false);
    EXPECT_EQ(automatic, onlyStatus(FullTextStatus::downloadFailed, "https://publisher.example/a.pdf",
                                    "https://publisher.example/landing", "PDF 下载失败（403）。"));
    EXPECT_EQ(m_store->paperWrites().size(), 2u);
}

TEST_F(FullTextResolverServiceTest, ResolutionDeferredForAnUncheckedPaperWritesNothing) {
    // The flag marks the host as high-risk, which keeps automatic downloads away from it even
    // after a single attempt.
    m_store->setHostState({"publisher.example", "", 1, 0, true, std::nullopt}, m_clock.now());
    unpaywallOffers({{"https://publisher.example/a.pdf", std::nullopt}});
    const auto result = makeService().resolveFullText(paper(), email, Trigger::automatic, false);
    // The lookup did take place, so the address it found is returned, but the status stays
    // unchecked. Writing nothing leaves the paper open for a later run.
    EXPECT_EQ(result, onlyStatus(FullTextStatus::unchecked, "https://publisher.example/a.pdf"));
    EXPECT_TRUE(m_store->paperWrites().empty());
    EXPECT_EQ(countOf(requested(), "publisher.example/a.pdf"), 0u);
}

TEST_F(FullTextResolverServiceTest, ResolutionWithTheRecordedUnpaywallAnswer) {
    // A recorded answer in place of a made-up one, so that the decoding, the landing page and the
    // PDF address are tested on real field names and shapes.
    route("api.test/v2/10.1073/pnas.1414271111",
          serve(200, readFixture("unpaywall/v2_doi_bronze_with_url_for_pdf.json"), "application/json"));
    route("doi.org/10.1073/pnas.1414271111", serve(200, "<html>landing</html>", "text/html"));
    route("www.pnas.org/content/pnas/111/45/E4832.full.pdf", serve(200, pdfBytes()));
    auto record = paper();
    record.citation.doi = "10.1073/pnas.1414271111";

    const auto result = makeService().resolveFullText(record, email, Trigger::automatic, false);
    EXPECT_EQ(result.status, FullTextStatus::cached);
    EXPECT_EQ(result.sourcePDFURL, "https://www.pnas.org/content/pnas/111/45/E4832.full.pdf");
    EXPECT_EQ(result.sourceLandingURL, "https://doi.org/10.1073/pnas.1414271111");
    EXPECT_EQ(result.pageCount, 14);
    EXPECT_EQ(m_store->paperWrites().back().result, result);
    EXPECT_EQ(m_store->lookups(m_clock.now()), 1);
    // The order matters: lookup, then landing page, then PDF. The visit to the landing page comes
    // first so that the download follows from it as it would in a browser.
    EXPECT_EQ(requested(), (std::vector<std::string>{"api.test/v2/10.1073/pnas.1414271111",
                                                     "doi.org/10.1073/pnas.1414271111",
                                                     "www.pnas.org/content/pnas/111/45/E4832.full.pdf"}));
    const auto requests = recordedRequests();
    EXPECT_EQ(requests[0].query.find("email")->second, email);
    EXPECT_EQ(requests[2].headers.find("Sec-Fetch-Site")->second, "cross-site");
}

TEST_F(FullTextResolverServiceTest, ResolutionRecordsLookupFailures) {
    const struct {
        const char* name;
        // With 199 used, the first attempt takes the 200th lookup and gets a 503; the retry finds
        // none left. The budget message then replaces that of the 503.
        int lookupsBefore;
        std::string email;
        FullTextStatus status;
        std::string message;
    } cases[] = {
        {"budget runs out during the retries", 199, email, FullTextStatus::dailyBudgetExceeded,
         "已达到今日 Unpaywall 查询预算，请明天再试。"},
        {"no contact e-mail", 0, " ", FullTextStatus::downloadFailed, "请先填写 Unpaywall 联系邮箱。"},
    };
    route("api.test/v2/10.1000/example", serve(503, "busy", "text/plain"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new day for each case keeps the counts of the one before out of it.
        m_clock.advance(24h);
        m_store->setLookups(m_clock.now(), c.lookupsBefore);
        auto record = paper();
        record.sourcePDFURL = "https://publisher.example/old.pdf";
        const auto result =
            makeService(quickPolicy()).resolveFullText(record, c.email, Trigger::automatic, false);
        // The stored address outlives the failed lookup, and the message is that of the lookup.
        const auto expected =
            onlyStatus(c.status, "https://publisher.example/old.pdf", std::nullopt, c.message);
        EXPECT_EQ(result, expected);
        EXPECT_EQ(m_store->paperWrites().back().result, expected);
    }
}

TEST_F(FullTextResolverServiceTest, ResolutionWhoseWriteFailsRecordsTheStorageFailure) {
    unpaywallOffers({}, "https://publisher.example/landing");
    const auto service = makeService();
    // Only the next write fails. The service then turns the storage error into a downloadFailed
    // result and writes that, which succeeds.
    m_store->failPaperWrites(1);
    const auto result = service.resolveFullText(paper(), email, Trigger::automatic, false);
    EXPECT_EQ(result.status, FullTextStatus::downloadFailed);
    EXPECT_EQ(result.errorMessage, "SQLite 执行失败: database is locked [UPDATE papers]");
    EXPECT_EQ(m_store->paperWrites().back().result, result);

    // Now the second write, the one that should record the failure, fails as well. With no way
    // left to store the outcome, the database error must reach the caller.
    m_store->failPaperWrites(2);
    m_clock.advance(1s);
    try {
        (void)service.resolveFullText(paper(), email, Trigger::automatic, false);
        ADD_FAILURE() << "no failure";
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::database);
    }
}

TEST_F(FullTextResolverServiceTest, ResolutionCancelledDuringADownloadLeavesTheRowAsItWas) {
    unpaywallOffers({{"https://publisher.example/a.pdf", std::nullopt}});
    route("publisher.example/a.pdf", serve(200, pdfBytes()));
    const auto service = makeService();
    std::stop_source stop;
    // Asks for the stop from inside the wait, which places the cancellation at an exact point:
    // after the lookup and before the request for the PDF.
    m_serviceSleep.setOnWait(
        [&](std::chrono::nanoseconds) { stop.request_stop(); }); // the wait before the download
    EXPECT_THROW((void)service.resolveFullText(paper(), email, Trigger::automatic, false, stop.get_token()),
                 CancellationError);
    // Unlike a failure, a cancellation is not recorded, so the paper can be resolved later as if
    // nothing had happened.
    EXPECT_TRUE(m_store->paperWrites().empty());
    EXPECT_EQ(countOf(requested(), "publisher.example/a.pdf"), 0u);
    EXPECT_EQ(m_requestCoordinator->snapshot(GlobalRequestLane::fullText).inFlight,
              0); // the lane was given back
}

TEST_F(FullTextResolverServiceTest, ResolutionRunsSeveralPapersAtOnce) {
    // The background prefetch resolves several papers on separate threads.
    unpaywallOffers({{"https://publisher.example/a.pdf", std::nullopt}});
    route("publisher.example/a.pdf", serve(200, test::makeSyntheticPDF({{612, 792, ""}})));
    const auto service = makeService(quickPolicy());
    // Sized beforehand, so each thread writes only its own element and the vector never moves its
    // storage; no lock is needed.
    std::vector<FullTextResolutionResult> results(3);
    {
        // The threads join when this vector is destroyed at the end of the block, so the results
        // are complete before they are read below.
        std::vector<std::jthread> workers;
        for (int i = 0; i < 3; ++i) {
            // The index is captured by value, because the loop variable changes while the threads
            // run.
            workers.emplace_back([&, i] {
                results[i] = service.resolveFullText(paper(100 + i), email, Trigger::automatic, false);
            });
        }
    }
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].status, FullTextStatus::cached);
        // The path is built from the paper's ID, which keeps papers fetched at the same time from
        // overwriting each other's files.
        EXPECT_EQ(results[i].cachedPDFPath, service.pdfDownload().cacheFilePath(paper(100 + i)).string());
    }
    // One write and one charged lookup per paper: none may be lost or counted twice when the
    // threads meet in the store.
    EXPECT_EQ(m_store->paperWrites().size(), 3u);
    EXPECT_EQ(m_store->lookups(m_clock.now()), 3);
}

} // namespace
} // namespace vellicor
