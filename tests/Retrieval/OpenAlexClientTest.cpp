#include "Retrieval/OpenAlexClient.h"

#include "Platform/AppError.h"
#include "Platform/HttpError.h"
#include "Platform/Json.h"
#include "Retrieval/GlobalRequestCoordinator.h"
#include "Support/Fixtures.h"
#include "Support/LoopbackServer.h"
#include "Support/ThrownError.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {
namespace {

using test::readFixture;

// 2024-05-01T08:30:15Z
const Date referenceDate = dateFromMilliseconds(1'714'552'215'000);
const std::string abstractText = "This abstract is long enough to keep"; // 36 characters
const char* const browserUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like "
    "Gecko) Chrome/135.0.0.0 Safari/537.36";

Json invertedIndex(const std::string& text) {
    Json index = Json::object();
    std::size_t position = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find(' ', start), text.size());
        index[text.substr(start, end - start)].push_back(position++);
        start = end + 1;
    }
    return index;
}

Json work(int number, std::optional<std::string> date = "2024-04-20", std::optional<int> citations = 500) {
    Json json = {{"id", "https://openalex.org/W" + std::to_string(number)},
                 {"title", "Work " + std::to_string(number)},
                 {"abstract_inverted_index", invertedIndex(abstractText)},
                 {"primary_location",
                  {{"landing_page_url", "https://example.org/" + std::to_string(number)},
                   {"source", {{"display_name", "Journal"}, {"issn_l", "1234-5678"}}}}},
                 {"authorships", Json::array()}};
    if (date) {
        json["publication_date"] = *date;
    }
    if (citations) {
        json["cited_by_count"] = *citations;
    }
    return json;
}

// A page of `count` works numbered from `first`; the last one gets the given date and count.
std::string page(int first, int count, std::optional<std::string> lastDate = "2024-04-20",
                 std::optional<int> lastCitations = 500) {
    Json results = Json::array();
    for (int i = 0; i < count; ++i) {
        results.push_back(i + 1 == count ? work(first + i, lastDate, lastCitations) : work(first + i));
    }
    return Json{{"meta", {{"count", count}}}, {"results", results}}.dump();
}

struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
};

class OpenAlexClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_server.server().Get("/works", [this](const httplib::Request& request, httplib::Response& response) {
            answer(m_worksAnswer, request, response);
        });
        m_server.server().Get(R"(/works/(.+))",
                              [this](const httplib::Request& request, httplib::Response& response) {
                                  answer(m_lookupAnswer, request, response);
                              });
        m_server.start();
    }

    OpenAlexClient client(int topicFetchMaxPages = 5) const {
        return OpenAlexClient(m_http, m_coordinator, topicFetchMaxPages, m_server.baseURL() + "/",
                              LocalCalendar("UTC"));
    }

    void answerWorks(std::function<Answer(const httplib::Request&)> answer) {
        const std::lock_guard lock(m_mutex);
        m_worksAnswer = std::move(answer);
    }
    void answerWorksPages(std::vector<std::string> pages) {
        answerWorks([pages = std::move(pages)](const httplib::Request& request) {
            const auto number = static_cast<std::size_t>(std::stoi(request.get_param_value("page")));
            return Answer{200, number <= pages.size() ? pages[number - 1] : page(9000, 0)};
        });
    }
    void answerLookup(Answer answer) {
        const std::lock_guard lock(m_mutex);
        m_lookupAnswer = [answer](const httplib::Request&) { return answer; };
    }

    std::vector<test::RecordedRequest> requests() const { return m_server.requests(); }

private:
    void answer(const std::function<Answer(const httplib::Request&)>& source, const httplib::Request& request,
                httplib::Response& response) {
        std::function<Answer(const httplib::Request&)> copy;
        {
            const std::lock_guard lock(m_mutex);
            copy = source;
        }
        const Answer answer = copy ? copy(request) : Answer{500, "no answer set", "text/plain"};
        response.status = answer.status;
        response.set_content(answer.body, answer.contentType);
    }

    test::LoopbackServer m_server;
    std::shared_ptr<HttpClient> m_http = test::makeTestHttpClient();
    std::shared_ptr<GlobalRequestCoordinator> m_coordinator = std::make_shared<GlobalRequestCoordinator>(
        GlobalRequestCoordinatorPolicies::unthrottled(), [](std::chrono::nanoseconds, std::stop_token) {});
    std::mutex m_mutex;
    std::function<Answer(const httplib::Request&)> m_worksAnswer;  // guarded by m_mutex
    std::function<Answer(const httplib::Request&)> m_lookupAnswer; // guarded by m_mutex
};

KeywordSubscription subscription(KeywordSubscriptionMode mode) {
    KeywordSubscription result;
    result.clauses = {{"deep learning", KeywordInclusionMode::include},
                      {"survey", KeywordInclusionMode::exclude}};
    result.operators = {KeywordBooleanOperator::andOperator};
    result.mode = mode;
    result.latestWithinDays = 30;
    result.classicMinCitations = 100;
    return result;
}

// ---- journal fetch ----

TEST_F(OpenAlexClientTest, JournalFetchAsksForOnePageOfTheNewestArticles) {
    answerWorks([](const httplib::Request&) { return Answer{200, page(1, 3)}; });
    const auto papers = client().fetchWorks("1234-5678 ");

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, "/works?filter=type:article,primary_location.source.issn:1234-5678&sort="
                              "publication_date:desc&per-page=20&select=id,doi,title,publication_date,"
                              "publication_year,cited_by_count,abstract_inverted_index,biblio,"
                              "primary_location,authorships");
    EXPECT_EQ(sent[0].headers.find("Accept")->second, "application/json");
    EXPECT_EQ(sent[0].headers.find("User-Agent")->second, "VellicorApp/0.1");
    ASSERT_EQ(papers.size(), 3u);
    EXPECT_EQ(papers[0].openAlexID, "https://openalex.org/W1");
    EXPECT_EQ(papers[2].openAlexID, "https://openalex.org/W3");
}

TEST_F(OpenAlexClientTest, JournalFetchGivesTheQueriedISSNToWorksWithoutOne) {
    // A recorded page whose second work (an arXiv preprint) has a source without any ISSN.
    answerWorks([](const httplib::Request&) {
        return Answer{200, readFixture("openalex/works_list_title_search_2_results.json")};
    });
    const auto papers = client().fetchWorks("2522-5839");
    ASSERT_EQ(papers.size(), 2u);
    EXPECT_EQ(papers[0].issn, "2522-5839");
    EXPECT_EQ(papers[0].citation.journal, "Nature Machine Intelligence");
    EXPECT_EQ(papers[0].citation.doi, "10.1038/s42256-024-00832-8");
    EXPECT_EQ(papers[1].openAlexID, "https://openalex.org/W4365597205");
    EXPECT_EQ(papers[1].issn, "2522-5839");
    EXPECT_EQ(papers[1].citation.doi, "10.48550/arxiv.2304.05376");
}

TEST_F(OpenAlexClientTest, RecordedWorksPageMapsToPapers) {
    answerWorks([](const httplib::Request&) {
        return Answer{200, readFixture("openalex/works_list_per_page_200_count_49.json")};
    });
    const auto papers = client().fetchWorks("1827-1987");
    ASSERT_FALSE(papers.empty());
    EXPECT_LE(papers.size(), 46u); // works without an inverted index are dropped
    const FetchedPaper& first = papers.front();
    EXPECT_EQ(first.openAlexID, "https://openalex.org/W2068311567");
    EXPECT_EQ(first.issn, "1827-1987");
    EXPECT_EQ(first.citation.journal, "Geospatial Health");
    EXPECT_EQ(first.citation.title,
              "Redefining climate regions in the United States of America using satellite remote "
              "sensing and machine learning for public health applications");
    EXPECT_EQ(first.citation.authors, "Alexander Liss, Magaly Koch, Elena N. Naumova");
    EXPECT_TRUE(
        first.abstract.starts_with("Existing climate classification has not been designed for an efficient "
                                   "handling of public health scenarios."));
    EXPECT_EQ(first.citation.url, "https://doi.org/10.4081/gh.2014.294");
    EXPECT_EQ(first.citation.doi, "10.4081/gh.2014.294");
    EXPECT_EQ(first.citation.publicationDate, "2014-12-01");
    EXPECT_EQ(first.publicationYear, 2014);
    EXPECT_EQ(first.volume, "8");
    EXPECT_EQ(first.issue, "3");
    EXPECT_EQ(first.firstPage, "467");
    EXPECT_EQ(first.lastPage, "467");
    for (const auto& paper : papers) {
        EXPECT_GE(paper.abstract.size(), 30u);
        EXPECT_FALSE(paper.citation.doi && paper.citation.doi->starts_with("https://"));
    }
}

TEST_F(OpenAlexClientTest, MalformedISSNIsRefusedWithoutARequest) {
    const char* refused[] = {"1234-5678,type:book", "1234-5678|0000-0000", "12345678", "1234-567",
                             "ABCD-EFGH",           "1234-56X8",           "",         "   "};
    for (const char* issn : refused) {
        SCOPED_TRACE(issn);
        const auto error = test::thrownAppError([&] { client().fetchWorks(std::string(issn)); });
        EXPECT_EQ(error.kind(), AppError::Kind::configuration);
        EXPECT_TRUE(error.message().find("ISSN") != std::string::npos);
    }
    EXPECT_TRUE(requests().empty());

    answerWorks([](const httplib::Request&) { return Answer{200, page(1, 1)}; });
    EXPECT_NO_THROW(client().fetchWorks("2434-561x"));
    EXPECT_NO_THROW(client().fetchWorks(" 1234 -\t5678\n"));
    EXPECT_EQ(requests().back().query.find("filter")->second,
              "type:article,primary_location.source.issn:1234-5678");
}

TEST_F(OpenAlexClientTest, ErrorStatusCarriesTheStartOfTheBody) {
    const std::string html = readFixture("openalex/error_404_unknown_doi.html");
    const std::string reported = readFixture("openalex/error_invalid_filter_as_reported.txt");
    ASSERT_GT(reported.size(), 1000u);
    struct Case {
        const char* name;
        Answer answer;
        std::string message;
    };
    const Case cases[] = {
        {"recorded HTML not-found page", {404, html, "text/html"}, "OpenAlex 请求失败（404）：" + html},
        {"long body is cut",
         {403, reported, "text/plain"},
         "OpenAlex 请求失败（403）：" + reported.substr(0, 1000)},
        {"body that is not UTF-8", {500, "bad \xFF\xFE body", "text/plain"}, "OpenAlex 请求失败（500）："},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answerWorks([answer = c.answer](const httplib::Request&) { return answer; });
        const auto error = test::thrownAppError([&] { client().fetchWorks("1234-5678"); });
        EXPECT_EQ(error, AppError::network(c.message));
    }
}

TEST_F(OpenAlexClientTest, UnreadableSuccessfulAnswerFailsDecoding) {
    for (const char* body :
         {"<!doctype html><title>OK</title>", "{\"results\":[{\"id\":\"W\xFF\",\"authorships\":[]}]}",
          "{\"results\":[{\"id\":\"W1\"}]}"}) {
        SCOPED_TRACE(body);
        answerWorks([body](const httplib::Request&) { return Answer{200, body}; });
        EXPECT_THROW(client().fetchWorks("1234-5678"), JSONDecodeError);
    }
}

TEST_F(OpenAlexClientTest, AnswerBeyondTheSizeLimitIsRefusedWhileItArrives) {
    // A well-formed page padded with white space past the limit: only the size tells.
    const std::string padded =
        page(1, 1) + std::string(OpenAlexClient::maximumAnswerBytes + 1 - page(1, 1).size(), ' ');
    answerWorks([&](const httplib::Request&) { return Answer{200, padded}; });
    answerLookup({200, padded});
    for (const auto& [name, call] : std::initializer_list<std::pair<const char*, std::function<void()>>>{
             {"works page", [&] { client().fetchWorks("1234-5678"); }},
             {"open-access lookup", [&] { client().lookupOAPDFCandidates("10.1/x"); }}}) {
        SCOPED_TRACE(name);
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const HttpError& error) {
            EXPECT_EQ(error.httpKind(), HttpErrorKind::tooLarge);
        }
    }
    answerWorks([](const httplib::Request&) { return Answer{200, page(1, 1)}; });
    EXPECT_EQ(client().fetchWorks("1234-5678").size(), 1u);
}

TEST_F(OpenAlexClientTest, UnusableBaseAddressIsANetworkFailure) {
    const OpenAlexClient broken(
        test::makeTestHttpClient(),
        std::make_shared<GlobalRequestCoordinator>(GlobalRequestCoordinatorPolicies::unthrottled()), 5,
        "not an address", LocalCalendar("UTC"));
    EXPECT_EQ(test::thrownAppError([&] { broken.fetchWorks("1234-5678"); }),
              AppError::network("无法构造 OpenAlex 请求 URL。"));
    EXPECT_TRUE(broken.lookupOAPDFCandidates("10.1/x").empty());
    EXPECT_EQ(OpenAlexClient::publicBaseURL, "https://api.openalex.org/");
}

TEST_F(OpenAlexClientTest, StoppedFetchIsCancelled) {
    answerWorks([](const httplib::Request&) { return Answer{200, page(1, 1)}; });
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(client().fetchWorks("1234-5678", stop.get_token()), CancellationError);
}

// ---- subscription fetch ----

TEST_F(OpenAlexClientTest, SubscriptionQueryItemsOfEachMode) {
    const auto latest = subscription(KeywordSubscriptionMode::latest);
    const auto classic = subscription(KeywordSubscriptionMode::classic);
    const std::string base = "type:article,has_abstract:true,primary_location.source.has_issn:true";
    struct Case {
        const char* name;
        std::optional<std::string> topic;
        std::optional<KeywordSubscription> keywords;
        TopicSubscriptionMode mode;
        std::int64_t threshold;
        std::string filter;
        std::string sort;
        std::optional<std::string> search;
    };
    const Case cases[] = {
        {"topic, latest", "T10", std::nullopt, TopicSubscriptionMode::latest, 30,
         base + ",primary_topic.id:T10,from_publication_date:2024-04-01", "publication_date:desc",
         std::nullopt},
        {"topic, classic", " T10 ", std::nullopt, TopicSubscriptionMode::classic, 100,
         base + ",primary_topic.id:T10,cited_by_count:>99", "cited_by_count:desc", std::nullopt},
        {"keywords, latest", std::nullopt, latest, TopicSubscriptionMode::latest, 7,
         base + ",from_publication_date:2024-04-24", "publication_date:desc",
         latest.compiledOpenAlexSearchExpression()},
        {"topic and keywords, classic", "https://openalex.org/T12345", classic,
         TopicSubscriptionMode::classic, 5,
         base + ",primary_topic.id:https://openalex.org/T12345,cited_by_count:>4", "cited_by_count:desc",
         classic.compiledOpenAlexSearchExpression()},
        {"blank topic with keywords", "   ", latest, TopicSubscriptionMode::latest, 1,
         base + ",from_publication_date:2024-04-30", "publication_date:desc",
         latest.compiledOpenAlexSearchExpression()},
        {"latest threshold 0 is one day", "T10", std::nullopt, TopicSubscriptionMode::latest, 0,
         base + ",primary_topic.id:T10,from_publication_date:2024-04-30", "publication_date:desc",
         std::nullopt},
        {"classic threshold -5 is one citation", "T10", std::nullopt, TopicSubscriptionMode::classic, -5,
         base + ",primary_topic.id:T10,cited_by_count:>0", "cited_by_count:desc", std::nullopt},
        {"white space inside the topic id", "T 1\t0", std::nullopt, TopicSubscriptionMode::classic, 1,
         base + ",primary_topic.id:T10,cited_by_count:>0", "cited_by_count:desc", std::nullopt},
    };
    answerWorks([](const httplib::Request&) { return Answer{200, page(1, 2)}; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = requests().size();
        const auto papers = client().fetchWorks(c.topic, c.keywords, c.mode, c.threshold, referenceDate);
        EXPECT_EQ(papers.size(), 2u);
        const auto sent = requests();
        ASSERT_EQ(sent.size(), before + 1);
        const auto& request = sent.back();
        std::vector<std::string> names;
        for (const auto& [name, value] : request.query) {
            names.push_back(name);
        }
        EXPECT_EQ(request.query.find("filter")->second, c.filter);
        EXPECT_EQ(request.query.find("sort")->second, c.sort);
        EXPECT_EQ(request.query.find("per-page")->second, "100");
        EXPECT_EQ(request.query.find("page")->second, "1");
        EXPECT_EQ(request.query.count("search"), c.search ? 1u : 0u);
        if (c.search) {
            EXPECT_EQ(request.query.find("search")->second, *c.search);
        }
        // Query items in their fixed order.
        const auto at = [&](const char* item) { return request.target.find(std::string(item) + "="); };
        EXPECT_LT(at("filter"), at("sort"));
        EXPECT_LT(at("sort"), at("per-page"));
        EXPECT_LT(at("per-page"), at("page"));
        if (c.search) {
            EXPECT_LT(at("per-page"), at("search"));
            EXPECT_LT(at("search"), at("&page"));
        }
    }
}

TEST_F(OpenAlexClientTest, SubscriptionNeedsATopicOrKeywords) {
    for (const std::optional<std::string>& topic :
         {std::optional<std::string>(), std::optional<std::string>(" \n ")}) {
        EXPECT_EQ(test::thrownAppError([&] {
                      client().fetchWorks(topic, std::nullopt, TopicSubscriptionMode::latest, 30,
                                          referenceDate);
                  }),
                  AppError::configuration("主题订阅至少需要限定 topic 或英文关键词。"));
    }
    KeywordSubscription invalid;
    invalid.clauses = {{"  ", KeywordInclusionMode::include}};
    const auto error = test::thrownAppError(
        [&] { client().fetchWorks("T10", invalid, TopicSubscriptionMode::latest, 30, referenceDate); });
    EXPECT_EQ(error.kind(), AppError::Kind::configuration);
    EXPECT_TRUE(requests().empty());
}

TEST_F(OpenAlexClientTest, TopicIDThatIsNotAnOpenAlexTopicIsRefused) {
    const char* refused[] = {"T10,cited_by_count:>0",    "T10|T11",          "W123", "10", "T", "T10a",
                             "https://evil.example/T10", "openalex.org/T10", "T１０"};
    for (const char* topic : refused) {
        SCOPED_TRACE(topic);
        const auto error = test::thrownAppError([&] {
            client().fetchWorks(std::string(topic), std::nullopt, TopicSubscriptionMode::latest, 30,
                                referenceDate);
        });
        EXPECT_EQ(error.kind(), AppError::Kind::configuration);
        EXPECT_TRUE(error.message().find("topic") != std::string::npos);
    }
    EXPECT_TRUE(requests().empty());

    answerWorks([](const httplib::Request&) { return Answer{200, page(1, 1)}; });
    for (const char* topic : {"T10", "t10", "https://openalex.org/T12345"}) {
        SCOPED_TRACE(topic);
        EXPECT_NO_THROW(client().fetchWorks(std::string(topic), std::nullopt, TopicSubscriptionMode::latest,
                                            30, referenceDate));
    }
}

TEST_F(OpenAlexClientTest, LatestPagingStopsAtAShortPageOrALastWorkBeforeTheCutoff) {
    // Threshold 30 from 2024-05-01: the cut-off is 2024-04-01.
    struct Case {
        const char* name;
        std::vector<std::string> pages;
        std::size_t pagesRead;
    };
    const Case cases[] = {
        {"short first page", {page(1, 99, "2024-04-02")}, 1},
        {"last work on the cut-off day continues", {page(1, 100, "2024-04-01"), page(101, 5)}, 2},
        {"last work a day earlier stops", {page(1, 100, "2024-03-31"), page(101, 5)}, 1},
        {"last work without a date continues a full page", {page(1, 100, std::nullopt), page(101, 5)}, 2},
        {"empty page stops", {page(1, 100, "2024-04-10"), page(101, 0)}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answerWorksPages(c.pages);
        const auto before = requests().size();
        client().fetchWorks("T10", std::nullopt, TopicSubscriptionMode::latest, 30, referenceDate);
        EXPECT_EQ(requests().size() - before, c.pagesRead);
    }
}

TEST_F(OpenAlexClientTest, ClassicPagingStopsAtAShortPageOrALastWorkBelowTheFloor) {
    struct Case {
        const char* name;
        std::vector<std::string> pages;
        std::size_t pagesRead;
    };
    const Case cases[] = {
        {"exactly the floor continues", {page(1, 100, "2024-01-01", 100), page(101, 3)}, 2},
        {"one below the floor stops", {page(1, 100, "2024-01-01", 99), page(101, 3)}, 1},
        {"no count continues a full page", {page(1, 100, "2024-01-01", std::nullopt), page(101, 3)}, 2},
        {"no count on a short page stops", {page(1, 40, "2024-01-01", std::nullopt), page(101, 3)}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answerWorksPages(c.pages);
        const auto before = requests().size();
        client().fetchWorks("T10", std::nullopt, TopicSubscriptionMode::classic, 100, referenceDate);
        EXPECT_EQ(requests().size() - before, c.pagesRead);
    }
}

TEST_F(OpenAlexClientTest, PagingReadsAtMostThePageLimit) {
    std::vector<std::string> endless;
    for (int i = 0; i < 8; ++i) {
        endless.push_back(page(1 + 100 * i, 100));
    }
    answerWorksPages(endless);
    struct Case {
        int maxPages;
        std::size_t pagesRead;
    };
    for (const Case c : {Case{0, 1}, Case{-2, 1}, Case{1, 1}, Case{5, 5}}) {
        SCOPED_TRACE(c.maxPages);
        const auto before = requests().size();
        const auto papers =
            client(c.maxPages)
                .fetchWorks("T10", std::nullopt, TopicSubscriptionMode::classic, 100, referenceDate);
        const auto sent = requests();
        EXPECT_EQ(sent.size() - before, c.pagesRead);
        EXPECT_EQ(papers.size(), 100 * c.pagesRead);
        for (std::size_t i = before; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].query.find("page")->second, std::to_string(i - before + 1));
        }
    }
}

TEST_F(OpenAlexClientTest, WorkOnTwoPagesOccursOnceAtItsFirstPosition) {
    // Page 2 repeats W50 and W100 of page 1 and adds W101.
    Json second = Json::parse(page(101, 3));
    second["results"][0] = work(50);
    second["results"][1] = work(100);
    answerWorksPages({page(1, 100, "2024-04-10"), second.dump()});
    const auto papers =
        client().fetchWorks("T10", std::nullopt, TopicSubscriptionMode::latest, 30, referenceDate);
    ASSERT_EQ(papers.size(), 101u);
    EXPECT_EQ(papers[49].openAlexID, "https://openalex.org/W50");
    EXPECT_EQ(papers[99].openAlexID, "https://openalex.org/W100");
    EXPECT_EQ(papers[100].openAlexID, "https://openalex.org/W103");
}

TEST_F(OpenAlexClientTest, FailureOnALaterPageFailsTheWholeFetch) {
    answerWorks([](const httplib::Request& request) {
        return request.get_param_value("page") == "1" ? Answer{200, page(1, 100, "2024-04-10")}
                                                      : Answer{503, "busy", "text/plain"};
    });
    EXPECT_EQ(test::thrownAppError([&] {
                  client().fetchWorks("T10", std::nullopt, TopicSubscriptionMode::latest, 30, referenceDate);
              }),
              AppError::network("OpenAlex 请求失败（503）：busy"));
}

TEST_F(OpenAlexClientTest, SubscriptionFetchDropsWorksWithoutAnISSN) {
    answerWorks([](const httplib::Request&) {
        return Answer{200, readFixture("openalex/works_list_title_search_2_results.json")};
    });
    const auto papers =
        client().fetchWorks("T10", std::nullopt, TopicSubscriptionMode::latest, 30, referenceDate);
    ASSERT_EQ(papers.size(), 1u);
    EXPECT_EQ(papers[0].issn, "2522-5839");
}

// ---- mapping ----

TEST_F(OpenAlexClientTest, RestoreAbstractFromTheInvertedIndex) {
    using Index = OpenAlexWork::InvertedIndex;
    struct Case {
        const char* name;
        std::optional<Index> index;
        std::string expected;
    };
    const Case cases[] = {
        {"no index", std::nullopt, ""},
        {"empty index", Index{}, ""},
        {"every list empty", Index{{"a", {}}, {"b", {}}}, ""},
        {"words in position order", Index{{"world", {1}}, {"Hello", {0}}, {"again", {3}}, {"hello", {2}}},
         "Hello world hello again"},
        {"gaps leave no extra spaces", Index{{"a", {0}}, {"b", {5}}}, "a b"},
        {"negative positions ignored", Index{{"a", {-1, 1}}, {"b", {0}}}, "b a"},
        {"shared position keeps the first word in key order", Index{{"x", {0}}, {"a", {0}}, {"end", {1}}},
         "a end"},
        {"far position costs nothing", Index{{"start", {0}}, {"end", {4'000'000'000'000'000}}}, "start end"},
        {"surrounding white space trimmed", Index{{" a", {0}}, {"b ", {1}}}, "a b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OpenAlexClient::restoreAbstract(c.index), c.expected);
    }
}

TEST_F(OpenAlexClientTest, WorkToPaper) {
    const auto base = [] {
        OpenAlexWork work;
        work.id = "https://openalex.org/W1";
        work.title = "  A title \n";
        work.doi = "https://doi.org/10.1000/ABC";
        work.publicationDate = "2024-04-30";
        work.publicationYear = 2024;
        work.abstractInvertedIndex =
            OpenAlexWork::InvertedIndex{{"abcdefghij", {0, 1}}, {"abcdefgh", {2}}}; // 30
        work.biblio = OpenAlexBiblio{"1", "2", "3", "4"};
        work.primaryLocation = OpenAlexWork::PrimaryLocation{"https://landing.org/1",
                                                             OpenAlexWork::Source{"J", "1111-1111", {}}};
        work.authorships = {{OpenAlexWork::Author{"A"}},
                            {std::nullopt},
                            {OpenAlexWork::Author{std::nullopt}},
                            {OpenAlexWork::Author{"B"}}};
        return work;
    };

    const auto paper = OpenAlexClient::makeFetchedPaper(base(), std::nullopt);
    ASSERT_TRUE(paper);
    EXPECT_EQ(*paper, (FetchedPaper{"https://openalex.org/W1",
                                    "1111-1111",
                                    {.title = "A title",
                                     .journal = "J",
                                     .authors = "A, B",
                                     .publicationDate = "2024-04-30",
                                     .url = "https://landing.org/1",
                                     .doi = "10.1000/ABC"},
                                    "abcdefghij abcdefghij abcdefgh",
                                    2024,
                                    "1",
                                    "2",
                                    "3",
                                    "4"}));

    struct Case {
        const char* name;
        std::function<void(OpenAlexWork&)> change;
        std::optional<std::string> fallbackISSN;
        std::function<void(const FetchedPaper&)> check; // nullptr: the work yields no paper
    };
    const Case cases[] = {
        {"abstract of 29 characters",
         [](OpenAlexWork& w) {
             w.abstractInvertedIndex->at("abcdefgh") = {};
             w.abstractInvertedIndex->emplace("abcdefg", std::vector<std::int64_t>{2});
         },
         std::nullopt, nullptr},
        {"no inverted index", [](OpenAlexWork& w) { w.abstractInvertedIndex.reset(); }, "9999-9999", nullptr},
        // Long abstracts are counted from their start first; what the start
        // leaves open is settled on the whole text.
        {"long abstract of one character with many combining marks",
         [](OpenAlexWork& w) {
             std::string word = "e";
             for (int n = 0; n < 400; ++n) {
                 word += "\u0301";
             }
             w.abstractInvertedIndex = OpenAlexWork::InvertedIndex{{word, {0}}};
         },
         std::nullopt, nullptr},
        {"long abstract whose characters come after a long one",
         [](OpenAlexWork& w) {
             std::string word = "e";
             for (int n = 0; n < 400; ++n) {
                 word += "\u0301";
             }
             w.abstractInvertedIndex =
                 OpenAlexWork::InvertedIndex{{word, {0}}, {"abcdefghijklmnopqrstuvwxyz12", {1}}};
         },
         std::nullopt,
         [](const FetchedPaper& p) { EXPECT_TRUE(p.abstract.ends_with(" abcdefghijklmnopqrstuvwxyz12")); }},
        {"long abstract of wide characters",
         [](OpenAlexWork& w) {
             std::string word;
             for (int n = 0; n < 300; ++n) {
                 word += "\u6587";
             }
             w.abstractInvertedIndex = OpenAlexWork::InvertedIndex{{word, {0}}};
         },
         std::nullopt, [](const FetchedPaper& p) { EXPECT_EQ(p.abstract.size(), 900u); }},
        {"first issn when no issn-l",
         [](OpenAlexWork& w) {
             w.primaryLocation->source->issnL.reset();
             w.primaryLocation->source->issn = std::vector<std::string>{"2222-2222", "3333-3333"};
         },
         "9999-9999", [](const FetchedPaper& p) { EXPECT_EQ(p.issn, "2222-2222"); }},
        {"empty issn list takes the fallback",
         [](OpenAlexWork& w) { w.primaryLocation->source->issnL.reset(); }, "9999-9999 ",
         [](const FetchedPaper& p) { EXPECT_EQ(p.issn, "9999-9999 "); }},
        {"no source and no fallback", [](OpenAlexWork& w) { w.primaryLocation->source.reset(); },
         std::nullopt, nullptr},
        {"blank issn-l", [](OpenAlexWork& w) { w.primaryLocation->source->issnL = " "; }, "9999-9999",
         nullptr},
        {"no title", [](OpenAlexWork& w) { w.title.reset(); }, std::nullopt,
         [](const FetchedPaper& p) { EXPECT_EQ(p.citation.title, "(Untitled)"); }},
        {"blank title", [](OpenAlexWork& w) { w.title = " \n"; }, std::nullopt,
         [](const FetchedPaper& p) { EXPECT_EQ(p.citation.title, "(Untitled)"); }},
        {"no landing page", [](OpenAlexWork& w) { w.primaryLocation->landingPageURL.reset(); }, std::nullopt,
         [](const FetchedPaper& p) { EXPECT_EQ(p.citation.url, "https://openalex.org/W1"); }},
        {"no primary location", [](OpenAlexWork& w) { w.primaryLocation.reset(); }, "9999-9999",
         [](const FetchedPaper& p) {
             EXPECT_EQ(p.citation.url, "https://openalex.org/W1");
             EXPECT_EQ(p.citation.journal, std::nullopt);
             EXPECT_EQ(p.issn, "9999-9999");
         }},
        {"no authors", [](OpenAlexWork& w) { w.authorships.clear(); }, std::nullopt,
         [](const FetchedPaper& p) { EXPECT_EQ(p.citation.authors, std::nullopt); }},
        {"http resolver prefix", [](OpenAlexWork& w) { w.doi = "http://doi.org/10.1/x"; }, std::nullopt,
         [](const FetchedPaper& p) { EXPECT_EQ(p.citation.doi, "10.1/x"); }},
        {"resolver prefix in capitals stays", [](OpenAlexWork& w) { w.doi = "HTTPS://DOI.ORG/10.1/x"; },
         std::nullopt, [](const FetchedPaper& p) { EXPECT_EQ(p.citation.doi, "HTTPS://DOI.ORG/10.1/x"); }},
        {"no doi", [](OpenAlexWork& w) { w.doi.reset(); }, std::nullopt,
         [](const FetchedPaper& p) { EXPECT_EQ(p.citation.doi, std::nullopt); }},
        {"no biblio", [](OpenAlexWork& w) { w.biblio.reset(); }, std::nullopt,
         [](const FetchedPaper& p) {
             EXPECT_EQ(p.volume, std::nullopt);
             EXPECT_EQ(p.lastPage, std::nullopt);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenAlexWork work = base();
        c.change(work);
        const auto result = OpenAlexClient::makeFetchedPaper(work, c.fallbackISSN);
        if (!c.check) {
            EXPECT_FALSE(result);
            continue;
        }
        ASSERT_TRUE(result);
        c.check(*result);
    }
}

TEST_F(OpenAlexClientTest, CutoffSubtractsLocalDaysAndWritesTheUTCDay) {
    struct Case {
        const char* zone;
        long long referenceMilliseconds;
        std::int64_t days;
        const char* expected;
    };
    const Case cases[] = {
        {"UTC", 1'714'552'215'000, 30, "2024-04-01"}, // 2024-05-01T08:30:15Z
        {"UTC", 1'709'251'200'000, 1, "2024-02-29"},  // 2024-03-01T00:00:00Z, leap year
        // 2024-05-01T20:00Z is 05-02 04:00 in Shanghai; a day back is 05-01 04:00 there, 04-30 in UTC.
        {"Asia/Shanghai", 1'714'593'600'000, 1, "2024-04-30"},
        // Across the spring-forward night the local wall time is kept: 2024-03-11T12:00Z − 1 day =
        // 03-10T13:00Z.
        {"America/New_York", 1'710'158'400'000, 1, "2024-03-10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        EXPECT_EQ(OpenAlexClient::publicationDateString(c.days, dateFromMilliseconds(c.referenceMilliseconds),
                                                        LocalCalendar(c.zone)),
                  c.expected);
    }
}

// ---- open-access lookup ----

TEST_F(OpenAlexClientTest, LookupAsksForTheDOIAndBuildsCandidatesFromOpenLocations) {
    answerLookup({200, readFixture("openalex/work_by_doi_pnas_bronze.json")});
    const auto candidates = client().lookupOAPDFCandidates(" https://doi.org/10.1073/pnas.1414271111\n");

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target,
              "/works/https://doi.org/10.1073/pnas.1414271111?select=doi,best_oa_location,locations");
    EXPECT_EQ(sent[0].headers.find("Accept")->second, "application/json");
    EXPECT_EQ(sent[0].headers.find("User-Agent")->second, browserUserAgent);
    EXPECT_EQ(sent[0].headers.find("Accept-Language")->second, "zh-CN,zh;q=0.9,en-US;q=0.8,en;q=0.7");
    EXPECT_EQ(sent[0].headers.find("Cache-Control")->second, "no-cache");
    EXPECT_EQ(candidates, (std::vector<OAPDFCandidate>{
                              {"https://europepmc.org/articles/pmc4234579?pdf=render",
                               "https://europepmc.org/articles/pmc4234579"},
                              {"https://escholarship.org/content/qt4ws805f2/qt4ws805f2.pdf?t=rt3n16",
                               "https://escholarship.org/uc/item/4ws805f2"},
                          }));
}

TEST_F(OpenAlexClientTest, LookupOfRecordedAnswersWithoutPDFsIsEmpty) {
    struct Case {
        const char* fixture;
        const char* doi;
    };
    const Case cases[] = {
        {"openalex/work_by_doi_2025_gold.json", "10.1016/j.xgen.2025.100814"},
        {"openalex/work_by_doi_closed.json", "10.1023/a:1007154515475"},
        {"openalex/work_by_doi_select_open_access_doi_gold.json", "10.1093/nar/gkw1164"},
        {"openalex/work_by_doi_select_open_access_doi_closed.json", "10.1002/wrna.1370"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        answerLookup({200, readFixture(c.fixture)});
        EXPECT_TRUE(client().lookupOAPDFCandidates(c.doi).empty());
    }
}

TEST_F(OpenAlexClientTest, LookupAcceptsOnlyAnAnswerAboutTheAskedDOI) {
    answerLookup({200, readFixture("openalex/work_by_doi_pnas_bronze.json")});
    EXPECT_EQ(client().lookupOAPDFCandidates("10.1073/PNAS.1414271111").size(), 2u);
    EXPECT_EQ(client().lookupOAPDFCandidates("http://doi.org/10.1073/pnas.1414271111").size(), 2u);
    EXPECT_TRUE(client().lookupOAPDFCandidates("10.1073/pnas.14142711").empty());

    answerLookup({200, R"({"best_oa_location":{"is_oa":true,"pdf_url":"https://a.org/a.pdf"}})"});
    EXPECT_TRUE(client().lookupOAPDFCandidates("10.1/x").empty()); // no doi in the answer
}

TEST_F(OpenAlexClientTest, LookupEncodesTheDOIForThePath) {
    const std::string doi = "10.1002/(SICI)1097<4571>?x#y";
    answerLookup({200, Json{{"doi", "https://doi.org/10.1002/(sici)1097<4571>?x#y"},
                            {"locations", {{{"is_oa", true}, {"pdf_url", "https://a.org/a.pdf"}}}}}
                           .dump()});
    EXPECT_EQ(client().lookupOAPDFCandidates(doi),
              (std::vector<OAPDFCandidate>{{"https://a.org/a.pdf", std::nullopt}}));
    EXPECT_EQ(
        requests().back().target,
        "/works/https://doi.org/10.1002/(SICI)1097%3C4571%3E%3Fx%23y?select=doi,best_oa_location,locations");
}

TEST_F(OpenAlexClientTest, LookupSecuresDeduplicatesCapsAndDropsLocalHosts) {
    const Json locations = Json::array({
        {{"is_oa", true}, {"pdf_url", "http://a.org/1.pdf#page=2"}, {"landing_page_url", "http://a.org/1"}},
        {{"is_oa", false}, {"pdf_url", "https://a.org/closed.pdf"}},
        {{"is_oa", nullptr}, {"pdf_url", "https://a.org/unknown.pdf"}},
        {{"pdf_url", "https://a.org/no-flag.pdf"}},
        {{"is_oa", true}, {"pdf_url", "https://127.0.0.1:8080/secret.pdf"}},
        {{"is_oa", true}, {"pdf_url", "https://[::1]/secret.pdf"}},
        {{"is_oa", true}, {"pdf_url", "https://192.168.0.10/secret.pdf"}},
        {{"is_oa", true}, {"pdf_url", "https://localhost/secret.pdf"}},
        {{"is_oa", true}, {"pdf_url", "https://a.org/1.pdf"}, {"landing_page_url", "https://a.org/other"}},
        {{"is_oa", true},
         {"pdf_url", "https://a.org/2.pdf"},
         {"landing_page_url", "https://10.0.0.1/landing"}},
        {{"is_oa", true}, {"pdf_url", "ftp://a.org/3.pdf"}},
        {{"is_oa", true}, {"pdf_url", "https://a.org/3.pdf"}},
        {{"is_oa", true}, {"pdf_url", "https://a.org/4.pdf"}},
        {{"is_oa", true}, {"pdf_url", "https://a.org/5.pdf"}},
        {{"is_oa", true}, {"pdf_url", "https://a.org/6.pdf"}},
        {{"is_oa", true}, {"pdf_url", "https://a.org/7.pdf"}},
    });
    answerLookup({200, Json{{"doi", "https://doi.org/10.1/x"},
                            {"best_oa_location", {{"is_oa", true}, {"pdf_url", "https://best.org/b.pdf"}}},
                            {"locations", locations}}
                           .dump()});
    EXPECT_EQ(client().lookupOAPDFCandidates("10.1/x"), (std::vector<OAPDFCandidate>{
                                                            {"https://best.org/b.pdf", std::nullopt},
                                                            {"https://a.org/1.pdf", "https://a.org/1"},
                                                            {"https://a.org/2.pdf", std::nullopt},
                                                            {"https://a.org/3.pdf", std::nullopt},
                                                            {"https://a.org/4.pdf", std::nullopt},
                                                            {"https://a.org/5.pdf", std::nullopt},
                                                        }));
}

TEST_F(OpenAlexClientTest, LookupStatusHandling) {
    answerLookup({404, readFixture("openalex/error_404_unknown_doi.html"), "text/html"});
    EXPECT_TRUE(client().lookupOAPDFCandidates("10.1046/j.1365-2699.2003.00795").empty());

    answerLookup({500, "{}"});
    EXPECT_EQ(test::thrownAppError([&] { client().lookupOAPDFCandidates("10.1/x"); }),
              AppError::network("OpenAlex 全文来源查询失败（500）。"));

    answerLookup({200, readFixture("openalex/error_404_unknown_doi.html"), "text/html"});
    EXPECT_THROW(client().lookupOAPDFCandidates("10.1/x"), JSONDecodeError);
}

TEST_F(OpenAlexClientTest, LookupOfABlankDOISendsNothing) {
    for (const char* doi : {"", "  \n", "https://doi.org/", " http://doi.org/ "}) {
        SCOPED_TRACE(doi);
        EXPECT_TRUE(client().lookupOAPDFCandidates(doi).empty());
    }
    EXPECT_TRUE(requests().empty());
}

} // namespace
} // namespace vellicor
