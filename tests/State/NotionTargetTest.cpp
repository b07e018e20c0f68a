/*
 * Checks how NotionTarget picks a token, tests a target id, searches for targets and stores a
 * chosen one, with a local HTTP server standing in for Notion. A test fills the model's outputs
 * state, awaits a task from `notionTarget()`, then reads the outcome from that state, from the
 * message banners and from the requests the server recorded. The scripted search answer is shared
 * between test code and server handlers under a mutex. Tests about overlapping searches hold the
 * work back with gates, so a gate has to be in place before the call it is meant to delay.
 */
#include "State/NotionTarget.h"

#include "StateSupport/AppModelTestSupport.h"

#include "Storage/SharedCredentialService.h"
#include "Support/Fixtures.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QThreadPool>

namespace vellicor {
namespace {

using test::AppModelTest;

// The route handler compares ids as exact text, so this must stay in the dashed form. It is
// answered only under data_sources, and databaseID below only under databases.
constexpr const char* dataSourceID = "e3631578-250e-4899-bddb-daf07de42f22";
constexpr const char* databaseID = "0bc7b2c3-0755-470f-aeff-171771710779";
// Notion knows the id neither as a data source nor as a database: the
// client's refusal is shown as it is.
constexpr const char* unknownIDMessage = "Notion 请求失败（404）：Could not find page with ID";

// A successful reply that lists nothing. It serves the "nothing here" query as well as tests that
// pass it to answerSearch.
constexpr const char* emptySearchReply =
    R"({"object":"list","results":[],"has_more":false,"next_cursor":null})";

// The Notion API under "/notion/v1" of the loopback server, answering with
// the recorded replies: the search lists eight data sources (or the reply
// set by a test), the recorded data source and the older database that
// lists it resolve, every other id is the recorded 404.
class NotionTargetTest : public AppModelTest {
protected:
    // The routes are in place before a test body makes its model. The mutex and the search members
    // are built before this body runs, so the handler that captures `this` finds them ready.
    NotionTargetTest() {
        auto& server = m_server.server();
        server.Post("/notion/v1/search",
                    [this](const httplib::Request& request, httplib::Response& response) {
                        // httplib runs handlers on its own threads while answerSearch is called
                        // from the test, so status and body are read under the lock.
                        const std::lock_guard lock(m_mutex);
                        // This matches raw text in the body, so it needs the JSON without a space
                        // after the colon. The branch ignores the scripted status and body, which
                        // lets one test get the full list first and an empty one next.
                        if (request.body.find(R"("query":"nothing here")") != std::string::npos) {
                            response.set_content(emptySearchReply, "application/json");
                            return;
                        }
                        response.status = m_searchStatus;
                        response.set_content(m_searchBody, "application/json");
                    });
        // The pattern captures the kind and the id. Because the id may not contain a slash, deeper
        // paths below an id do not match. The handler reads only constants and fixtures, so it
        // captures nothing and takes no lock.
        server.Get(R"(/notion/v1/(data_sources|databases)/([^/]+))", [](const httplib::Request& request,
                                                                        httplib::Response& response) {
            const auto kind = request.matches[1].str();
            const auto id = request.matches[2].str();
            if (kind == "data_sources" && id == dataSourceID) {
                response.set_content(test::readFixture("notion/data_source_retrieve.json"),
                                     "application/json");
            } else if (kind == "databases" && id == databaseID) {
                response.set_content(test::readFixture("notion/database_create.json"), "application/json");
            } else {
                response.status = 404;
                response.set_content(test::readFixture("notion/error_404_object_not_found.json"),
                                     "application/json");
            }
        });
    }

    // Status and body change under one lock, so a search cannot get the new status with the old
    // body. The pair stays in force for later searches until the next call.
    void answerSearch(int status, std::string body) {
        const std::lock_guard lock(m_mutex);
        m_searchStatus = status;
        m_searchBody = std::move(body);
    }

    // The recorded order is kept. A test can therefore note the size before an action and treat
    // the entries from that index on as the new ones.
    std::vector<test::RecordedRequest> notionRequests(const std::string& prefix) const {
        std::vector<test::RecordedRequest> found;
        for (auto& request : m_server.requests()) {
            if (request.path.starts_with(prefix)) {
                found.push_back(std::move(request));
            }
        }
        return found;
    }

    static void storeToken(AppModel& model, const std::string& token) {
        model.services().credentialService->saveSecret(token, SharedCredentialKind::notionToken());
    }

    // Both fields are set within a single update. The parameter `databaseID` hides the constant of
    // the same name inside this function.
    static void setOutputs(AppModel& model, std::string draft, std::string databaseID) {
        model.outputs().update([&](OutputsState& state) {
            state.notionTokenDraft = std::move(draft);
            state.notionDatabaseID = std::move(databaseID);
        });
    }

private:
    // Guards m_searchStatus and m_searchBody.
    std::mutex m_mutex;
    int m_searchStatus = 200;
    std::string m_searchBody = test::readFixture("notion/search_data_sources.json");
};

// The draft wins once its surrounding whitespace is trimmed, and a draft of whitespace alone falls
// back to the stored token. Each row makes a new model, but the server's record runs on, hence the
// `before` count.
TEST_F(NotionTargetTest, AnUnsavedDraftIsUsedBeforeTheStoredToken) {
    struct Row {
        const char* draft;
        const char* authorization;
    };
    const std::array rows{
        Row{"  ntn_draft-token\n", "Bearer ntn_draft-token"},
        Row{" \t ", "Bearer ntn_stored-token"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.draft);
        const auto before = notionRequests("/notion/v1/").size();
        const auto model = makeModel();
        storeToken(*model, "ntn_stored-token");
        setOutputs(*model, row.draft, dataSourceID);
        // "Bearer " is 7 characters long, so "Bearer ntn_draft-token" leaves "ntn_draft-token",
        // the bare token expected here.
        EXPECT_EQ(test::awaitTask(model->notionTarget().resolvedNotionToken()),
                  std::string(row.authorization).substr(7));
        test::awaitTask(model->notionTarget().testNotionConnection());
        test::awaitTask(model->notionTarget().searchNotionTargets());
        const auto requests = notionRequests("/notion/v1/");
        // One request comes from the connection test, whose id resolves at the first attempt as a
        // data source, and one from the search.
        ASSERT_EQ(requests.size(), before + 2);
        for (auto index = before; index < requests.size(); ++index) {
            EXPECT_EQ(requests[index].headers.find("Authorization")->second, row.authorization);
        }
    }
}

// A valid id is set so that the token is the only thing lacking. The banner is cleared between the
// calls, since the same message left from an earlier call would let a silent one pass.
TEST_F(NotionTargetTest, WithoutATokenNothingReachesNotionAndThePickerStaysClosed) {
    const auto model = makeModel();
    setOutputs(*model, "   ", dataSourceID);

    test::awaitTask(model->notionTarget().presentNotionTargetPicker());
    EXPECT_FALSE(model->outputs().state().notionTargetPickerPresented);
    EXPECT_EQ(model->messages().currentErrorMessage(), NotionTarget::missingTokenMessage);
    model->messages().setErrorBannerMessage(std::nullopt);
    test::awaitTask(model->notionTarget().searchNotionTargets());
    EXPECT_EQ(model->messages().currentErrorMessage(), NotionTarget::missingTokenMessage);
    model->messages().setErrorBannerMessage(std::nullopt);
    test::awaitTask(model->notionTarget().testNotionConnection());
    EXPECT_EQ(model->messages().currentErrorMessage(), NotionTarget::missingTokenMessage);

    const auto& state = model->outputs().state();
    EXPECT_FALSE(state.isTestingNotion);
    EXPECT_FALSE(state.isLoadingNotionTargets);
    EXPECT_TRUE(notionRequests("/notion/").empty());
}

TEST_F(NotionTargetTest, TheTestChecksTheEnteredIdAndChangesNoSetting) {
    struct Row {
        const char* id;
        const char* requestedPath; // nullptr: nothing is sent
        const char* status;
        const char* error; // the start of the error banner
    };
    // In each row exactly one of status and error is set. The last id is refused under both kinds,
    // and its row requires that the databases path was tried.
    const std::array rows{
        Row{"  \n ", nullptr, nullptr, NotionTarget::missingTargetMessage},
        // 32 characters without dashes are asked for in the dashed form.
        Row{"e3631578250e4899bddbdaf07de42f22",
            "/notion/v1/data_sources/e3631578-250e-4899-bddb-daf07de42f22", NotionTarget::connectedMessage,
            nullptr},
        Row{" e3631578-250e-4899-bddb-daf07de42f22 ",
            "/notion/v1/data_sources/e3631578-250e-4899-bddb-daf07de42f22", NotionTarget::connectedMessage,
            nullptr},
        // An older database resolves through its first data source.
        Row{databaseID, "/notion/v1/databases/0bc7b2c3-0755-470f-aeff-171771710779",
            NotionTarget::connectedMessage, nullptr},
        Row{"0000aaaa-0000-4000-8000-00000000dead",
            "/notion/v1/databases/0000aaaa-0000-4000-8000-00000000dead", nullptr, unknownIDMessage},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const auto model = makeModel();
        setOutputs(*model, "ntn_draft", row.id);
        // A leftover error shows that a successful test clears the banner and that a failing one
        // replaces it, as neither expected error begins with this text.
        model->messages().setErrorBannerMessage("earlier failure");
        // This is a copy, not a reference, so the comparison after the call can detect a changed
        // field.
        const auto before = model->outputs().state();
        const auto sentBefore = notionRequests("/notion/").size();

        test::awaitTask(model->notionTarget().testNotionConnection());

        EXPECT_EQ(model->outputs().state(), before);
        EXPECT_FALSE(model->outputs().state().isTestingNotion);
        EXPECT_EQ(model->messages().currentStatusMessage(),
                  row.status ? std::optional<std::string>(row.status) : std::nullopt);
        const auto error = model->messages().currentErrorMessage();
        EXPECT_EQ(error.has_value(), row.error != nullptr);
        if (row.error && error) {
            EXPECT_TRUE(error->starts_with(row.error)) << *error;
        }
        const auto sent = notionRequests("/notion/");
        if (!row.requestedPath) {
            EXPECT_EQ(sent.size(), sentBefore);
            continue;
        }
        // An id may be asked for under data_sources before databases, so the expected path may
        // stand anywhere among the new requests.
        bool asked = false;
        for (auto index = sentBefore; index < sent.size(); ++index) {
            asked = asked || sent[index].path == row.requestedPath;
        }
        EXPECT_TRUE(asked);
    }
}

// The first opening searches with the trimmed query, "  Formula " becoming "Formula". Eight
// targets still come back because the server does not filter. Reopening finds a list already held
// and sends nothing.
TEST_F(NotionTargetTest, ThePickerSearchesOnceAndShowsTheEarlierListAgain) {
    const auto model = makeModel();
    setOutputs(*model, "ntn_draft", "");
    model->outputs().update([](OutputsState& state) { state.notionTargetSearchQuery = "  Formula "; });

    test::awaitTask(model->notionTarget().presentNotionTargetPicker());
    // The reference follows the model, so the checks after the second opening see the current
    // state.
    const auto& state = model->outputs().state();
    EXPECT_TRUE(state.notionTargetPickerPresented);
    EXPECT_FALSE(state.isLoadingNotionTargets);
    ASSERT_EQ(state.notionAvailableTargets.size(), 8U);
    const auto searches = notionRequests("/notion/v1/search");
    ASSERT_EQ(searches.size(), 1U);
    EXPECT_NE(searches.front().body.find("\"query\":\"Formula\""), std::string::npos);

    model->outputs().update([](OutputsState& fields) { fields.notionTargetPickerPresented = false; });
    test::awaitTask(model->notionTarget().presentNotionTargetPicker());
    EXPECT_TRUE(state.notionTargetPickerPresented);
    EXPECT_EQ(notionRequests("/notion/v1/search").size(), 1U);
}

// The gate is set before both calls and opened after them, so the second request arrives while the
// first is unfinished. Both have the same empty query and share one search, yet both tasks must
// still complete.
TEST_F(NotionTargetTest, OpeningThePickerWhileTheSheetAsksToSearchSendsOneSearch) {
    const auto model = makeModel();
    setOutputs(*model, "ntn_draft", "");
    test::WorkerGate worker(*model);

    auto presenting = model->notionTarget().presentNotionTargetPicker();
    // The sheet's first showing asks for the same empty list meanwhile.
    auto sheetSearch = model->notionTarget().searchNotionTargets();
    // The flag is already up before the gate opens, so it is raised by the call itself and not by
    // the finished work.
    EXPECT_TRUE(model->outputs().state().isLoadingNotionTargets);
    worker.open();
    test::awaitTask(std::move(presenting));
    test::awaitTask(std::move(sheetSearch));

    EXPECT_EQ(notionRequests("/notion/v1/search").size(), 1U);
    EXPECT_EQ(model->outputs().state().notionAvailableTargets.size(), 8U);
    EXPECT_FALSE(model->outputs().state().isLoadingNotionTargets);
}

// A different query may not be merged into the running search. Each search gets its own gate,
// placed before the call that starts it, so the second can be held until the first one's list has
// been published.
TEST_F(NotionTargetTest, ASearchForAnotherTextFollowsTheRunningOneAndTheFlagFallsAfterIt) {
    const auto model = makeModel();
    setOutputs(*model, "ntn_draft", "");
    test::WorkerGate firstSearch(*model);
    auto presenting = model->notionTarget().presentNotionTargetPicker();
    test::WorkerGate laterSearch(*model);
    model->outputs().update([](OutputsState& state) { state.notionTargetSearchQuery = "nothing here"; });
    auto searching = model->notionTarget().searchNotionTargets();

    // What the page sees at each change: the busy flag and how many targets
    // are listed. The later search may go once the first one's list is out.
    std::vector<std::pair<bool, std::size_t>> seen;
    // The lambda holds references to locals, so it is disconnected before they go out of scope. It
    // may call open() more than once, as any change made while eight targets are listed gets
    // there.
    const auto watching = QObject::connect(&model->outputs(), &StateObject::changed, [&] {
        const auto& state = model->outputs().state();
        seen.emplace_back(state.isLoadingNotionTargets, state.notionAvailableTargets.size());
        if (state.notionAvailableTargets.size() == 8U) {
            laterSearch.open();
        }
    });
    firstSearch.open();
    test::awaitTask(std::move(presenting));
    test::awaitTask(std::move(searching));
    QObject::disconnect(watching);

    const auto searches = notionRequests("/notion/v1/search");
    ASSERT_EQ(searches.size(), 2U);
    EXPECT_NE(searches.back().body.find(R"("query":"nothing here")"), std::string::npos);
    EXPECT_TRUE(model->outputs().state().notionAvailableTargets.empty());
    EXPECT_FALSE(model->outputs().state().isLoadingNotionTargets);
    // The flag is down only once the last search's (empty) list is out.
    ASSERT_FALSE(seen.empty());
    // A pair such as (true, 8) or (false, 0) passes. (false, 8) fails, since it would mean the
    // flag fell with the first list showing and the second search still to come.
    for (const auto& [loading, listed] : seen) {
        EXPECT_TRUE(loading || listed == 0U) << "the flag fell while a search ran";
    }
}

// A direct search is sent even when a list is held, unlike reopening the picker. `listed` is a
// copy, so it can be compared after the failure.
TEST_F(NotionTargetTest, AFailedSearchKeepsTheListAndAnEmptyOneEmptiesIt) {
    const auto model = makeModel();
    setOutputs(*model, "ntn_draft", "");
    test::awaitTask(model->notionTarget().searchNotionTargets());
    const auto listed = model->outputs().state().notionAvailableTargets;
    ASSERT_FALSE(listed.empty());

    answerSearch(401, test::readFixture("notion/error_401_unauthorized.json"));
    test::awaitTask(model->notionTarget().searchNotionTargets());
    EXPECT_EQ(model->outputs().state().notionAvailableTargets, listed);
    EXPECT_TRUE(model->messages().currentErrorMessage().has_value());
    EXPECT_FALSE(model->outputs().state().isLoadingNotionTargets);

    // An empty result is an answer, not a failure: it replaces the list and also removes the
    // banner left by the 401.
    answerSearch(200, emptySearchReply);
    test::awaitTask(model->notionTarget().searchNotionTargets());
    EXPECT_TRUE(model->outputs().state().notionAvailableTargets.empty());
    EXPECT_EQ(model->messages().currentErrorMessage(), std::nullopt);
}

TEST_F(NotionTargetTest, ChoosingTakesADataSourceAndClearingKeepsTheList) {
    const auto model = makeModel();
    NotionTargetSummary target;
    target.id = "page-id-1";
    // The kind is page on purpose. The stored type is expected to be dataSource, so it cannot
    // simply be copied from the target.
    target.kind = NotionTargetKind::page;
    target.title = "每日文献";
    target.subtitle = "Data Source";
    target.url = "https://www.notion.so/page-id-1";
    model->outputs().update([&](OutputsState& state) {
        state.notionAvailableTargets = {target};
        state.notionTargetPickerPresented = true;
    });

    model->notionTarget().selectNotionTarget(target);
    const auto& state = model->outputs().state();
    EXPECT_EQ(state.notionDatabaseID, "page-id-1");
    EXPECT_EQ(state.notionTargetType, NotionTargetKind::dataSource);
    EXPECT_EQ(state.notionTargetName, "每日文献");
    EXPECT_EQ(state.notionTargetURL, "https://www.notion.so/page-id-1");
    EXPECT_EQ(state.selectedNotionTargetID, "page-id-1");
    EXPECT_FALSE(state.notionTargetPickerPresented);
    EXPECT_EQ(model->messages().currentStatusMessage(), "已选择 Notion Data Source：每日文献");
    EXPECT_EQ(model->outputs().state().notionTargetDisplayText(), "Data Source · 每日文献");

    // Clearing resets the URL to no value, while the text fields become empty strings. The one
    // listed target remains.
    model->notionTarget().clearNotionTargetSelection();
    EXPECT_TRUE(state.notionDatabaseID.empty());
    EXPECT_TRUE(state.notionTargetName.empty());
    EXPECT_EQ(state.notionTargetURL, std::nullopt);
    EXPECT_TRUE(state.selectedNotionTargetID.empty());
    EXPECT_EQ(state.notionAvailableTargets.size(), 1U);
    EXPECT_EQ(model->outputs().state().notionTargetDisplayText(), "尚未选择 Notion 目标");
}

} // namespace
} // namespace vellicor
