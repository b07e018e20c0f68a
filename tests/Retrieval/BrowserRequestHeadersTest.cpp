/*
 * Checks the header sets put on publisher requests: a shared browser identity, a landing page
 * profile and a PDF download profile. A test builds a bare HttpRequest, lets BrowserRequestHeaders
 * change it in place and reads the headers back, so no network is involved. In the PDF profile,
 * Sec-Fetch-Site and Referer depend on the request's own address, which must be set before the
 * call, and on the optional landing address.
 */
#include "Retrieval/BrowserRequestHeaders.h"

#include "Platform/HttpRequest.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vellicor {
namespace {

// Compared character by character in the checks of all three header sets, so this string and the
// one the code sends have to change together.
const char* const chromeUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like "
    "Gecko) Chrome/135.0.0.0 Safari/537.36";

TEST(BrowserRequestHeadersTest, CommonHeadersReplaceEarlierValues) {
    HttpRequest request;
    request.headers.set("User-Agent", "VellicorApp/0.1");
    request.headers.set("Accept", "application/json");
    BrowserRequestHeaders::applyCommonHeaders(request);
    // Reading the whole list of values shows that the earlier User-Agent was replaced. A second
    // header line beside the old one would give two entries and fail here.
    EXPECT_EQ(request.headers.values("User-Agent"), std::vector<std::string>{chromeUserAgent});
    EXPECT_EQ(request.headers.value("Accept-Language"), "zh-CN,zh;q=0.9,en-US;q=0.8,en;q=0.7");
    EXPECT_EQ(request.headers.value("Cache-Control"), "no-cache");
    EXPECT_EQ(request.headers.value("Pragma"), "no-cache");
    EXPECT_EQ(request.headers.value("Accept"), "application/json"); // the common set leaves Accept alone
}

TEST(BrowserRequestHeadersTest, LandingPageProfile) {
    HttpRequest request;
    request.url = "https://www.publisher.com/article/1";
    // The landing address has a blank at both ends, and the Referer expected below has none: the
    // value is trimmed before it is used.
    BrowserRequestHeaders::applyLandingPageHeaders(request,
                                                   std::string(" https://www.publisher.com/article/1 "));
    EXPECT_EQ(request.headers.value("User-Agent"), chromeUserAgent);
    EXPECT_EQ(request.headers.value("Accept"),
              "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/*;q=0.8");
    EXPECT_EQ(request.headers.value("Sec-Fetch-Dest"), "document");
    EXPECT_EQ(request.headers.value("Sec-Fetch-Mode"), "navigate");
    // Stays "none" although a Referer from the same host is sent. The PDF profile would answer
    // "same-origin" for this pair of addresses.
    EXPECT_EQ(request.headers.value("Sec-Fetch-Site"), "none");
    EXPECT_EQ(request.headers.value("Sec-Fetch-User"), "?1");
    EXPECT_EQ(request.headers.value("Upgrade-Insecure-Requests"), "1");
    EXPECT_EQ(request.headers.value("Referer"), "https://www.publisher.com/article/1");

    HttpRequest withoutLanding;
    BrowserRequestHeaders::applyLandingPageHeaders(withoutLanding, std::nullopt);
    // Without a landing address the header is absent, not present with an empty value.
    EXPECT_FALSE(withoutLanding.headers.contains("Referer"));
}

TEST(BrowserRequestHeadersTest, PDFProfileComparesThePDFHostWithTheLandingHost) {
    struct Case {
        const char* name;
        const char* pdfURL;
        std::optional<std::string> landing;
        const char* site;
        // No value here means that the request must carry no Referer at all.
        std::optional<std::string> referer;
    };
    const Case cases[] = {
        {"same host", "https://www.publisher.com/a.pdf", "https://www.publisher.com/article", "same-origin",
         "https://www.publisher.com/article"},
        {"same host, other scheme and port", "http://www.publisher.com:8080/a.pdf",
         "https://www.publisher.com/x", "same-origin", "https://www.publisher.com/x"},
        {"letter case ignored", "https://WWW.Publisher.COM/a.pdf", "https://www.publisher.com/x",
         "same-origin", "https://www.publisher.com/x"},
        {"sibling subdomain", "https://pdfs.publisher.com/a.pdf", "https://www.publisher.com/x", "same-site",
         "https://www.publisher.com/x"},
        {"another domain", "https://cdn.example.net/a.pdf", "https://www.publisher.com/x", "cross-site",
         "https://www.publisher.com/x"},
        {"two-level country suffix counts as one domain", "https://a.co.uk/x.pdf", "https://b.co.uk/y",
         "same-site", "https://b.co.uk/y"},
        {"single-label hosts", "https://intranet/a.pdf", "https://intranet/x", "same-origin",
         "https://intranet/x"},
        {"no landing address", "https://www.publisher.com/a.pdf", std::nullopt, "none", std::nullopt},
        {"landing address of only whitespace", "https://www.publisher.com/a.pdf", " \n\t ", "none",
         std::nullopt},
        {"unparsable landing address", "https://www.publisher.com/a.pdf", "http://[broken/x", "none",
         std::nullopt},
        {"landing address without host", "https://www.publisher.com/a.pdf", "/relative/page", "none",
         "/relative/page"},
        {"request without address", "", "https://www.publisher.com/x", "none", "https://www.publisher.com/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request;
        request.url = c.pdfURL;
        BrowserRequestHeaders::applyPDFDownloadHeaders(request, c.landing);
        EXPECT_EQ(request.headers.value("Accept"),
                  "application/pdf,application/octet-stream;q=0.9,*/*;q=0.8");
        EXPECT_EQ(request.headers.value("Sec-Fetch-Site"), c.site);
        EXPECT_EQ(request.headers.value("Referer"), c.referer);
        EXPECT_EQ(request.headers.value("Sec-Fetch-Dest"), "document");
        EXPECT_EQ(request.headers.value("Sec-Fetch-Mode"), "navigate");
        EXPECT_EQ(request.headers.value("Sec-Fetch-User"), "?1");
        EXPECT_EQ(request.headers.value("Upgrade-Insecure-Requests"), "1");
        EXPECT_EQ(request.headers.value("User-Agent"), chromeUserAgent);
    }
}

TEST(BrowserRequestHeadersTest, RefererNeverCarriesALineBreak) {
    HttpRequest request;
    request.url = "https://www.publisher.com/a.pdf";
    BrowserRequestHeaders::applyPDFDownloadHeaders(request,
                                                   std::string("https://www.publisher.com/x\r\nX-Evil: 1"));
    // CR, LF and the blank become %0D, %0A and %20, while the colon stays. The injected text
    // therefore remains part of the one Referer value and cannot start a header of its own.
    EXPECT_EQ(request.headers.value("Referer"), "https://www.publisher.com/x%0D%0AX-Evil:%201");
}

} // namespace
} // namespace vellicor
