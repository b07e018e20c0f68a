/*
 * Drives the model's account, cloud pool and model library actions against an HTTP server inside
 * the test and checks the state that each leaves behind. The fixture puts its handler under
 * "/cloud/v1/" and picks replies by method and path; a test changes them with serve and script,
 * then awaits the action's coroutine and reads the sub-stores. Replies live in maps shared by the
 * server's handler and the test body, so both sides take m_mutex. To fix the order of two
 * overlapping actions, tests either close a worker gate before starting them or hold one path at
 * the server. Request counts show what was really sent, which the state alone can't tell.
 */
#include "State/AccountActions.h"

#include "StateSupport/AppModelTestSupport.h"

#include "Cloud/TopicTrackingStore.h"
#include "Platform/Json.h"
#include "State/CloudModelPool.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace vellicor {
namespace {

using test::AppModelTest;

constexpr const char* accountTokensReply =
    R"({"access_token":"access-1","refresh_token":"refresh-1","expires_in":3600,"token_type":"bearer",)"
    R"("account":{"id":"acct-1","email":"me@example.org","status":"active","plan":"free"}})";
constexpr const char* accountRecordReply = R"({"id":"acct-1","email":"me@example.org","status":"active"})";
// The one model carries a Chinese display name and the quota a balance note, so a pool read also
// covers text outside ASCII on its way from the JSON to the snapshot.
constexpr const char* accountPoolReply =
    R"({"models":[{"id":"m1","name":"自动","provider":"p","model":"x-1","capabilities":["text"],)"
    R"("purposes":[],"available":true}],"quota":{"used_tokens":10,"reserved_tokens":0,)"
    R"("resets_at":"2026-02-01T00:00:00Z"},"balance_note":"本月额度"})";

// The companion cloud service below "/cloud": each "METHOD path" answers with
// its next scripted reply, else its standing reply, else 404. One path can be
// held until the test lets it go.
class AccountActionsTest : public AppModelTest {
protected:
    // GET and POST share one handler because the method is part of the key. The standing replies
    // set here are enough to sign in, register, sign out, and read the account and the pool; a
    // test that touches another path must serve it first or it gets the 404.
    AccountActionsTest() {
        const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            // Drops the ten characters of "/cloud/v1/", so a GET of "/cloud/v1/llm/pool" becomes
            // "GET llm/pool". The route patterns match only paths that begin with this prefix, so
            // substr can't start past the end.
            const auto key = request.method + " " + request.path.substr(std::string("/cloud/v1/").size());
            std::unique_lock lock(m_mutex);
            // Waiting gives up the mutex, so requests for other paths are still answered while
            // this one is held. The answer is looked up after the wait, so it is the one that
            // stands when the test lets go.
            if (key == m_heldKey) {
                m_holding = true;
                m_changed.notify_all();
                m_changed.wait(lock, [&] { return m_heldKey.empty(); });
            }
            std::pair<int, std::string> answer{404, R"({"detail":"Not Found"})"};
            // A scripted reply is used up by the request it answers. Once its queue is empty the
            // key stays in the map, hence the check for an empty queue before falling back to the
            // standing reply.
            if (auto scripted = m_scripted.find(key);
                scripted != m_scripted.end() && !scripted->second.empty()) {
                answer = scripted->second.front();
                scripted->second.pop_front();
            } else if (auto standing = m_standing.find(key); standing != m_standing.end()) {
                answer = standing->second;
            }
            response.status = answer.first;
            response.set_content(answer.second, "application/json");
        };
        m_server.server().Get(R"(/cloud/v1/.*)", handler);
        m_server.server().Post(R"(/cloud/v1/.*)", handler);
        serve("POST auth/login", 200, accountTokensReply);
        serve("POST auth/register", 201, accountTokensReply);
        serve("GET account", 200, accountRecordReply);
        serve("POST auth/logout", 200, R"({"message":"ok"})");
        serve("GET llm/pool", 200, accountPoolReply);
    }

    // Replaces the reply that stands for a key and can be used any number of times. Replies
    // scripted for the same key still go first.
    void serve(const std::string& key, int status, std::string body) {
        const std::lock_guard lock(m_mutex);
        m_standing[key] = {status, std::move(body)};
    }
    // Queues a reply for one request. Several calls for the same key are answered in the order
    // they were made.
    void script(const std::string& key, int status, std::string body) {
        const std::lock_guard lock(m_mutex);
        m_scripted[key].emplace_back(status, std::move(body));
    }
    void hold(const std::string& key) {
        const std::lock_guard lock(m_mutex);
        m_heldKey = key;
        // Forgets an earlier hold; otherwise waitUntilHeld could return before the new request has
        // arrived.
        m_holding = false;
    }
    // Blocks the calling thread without turning its event loop, so the awaited request must
    // already be on its way from another thread. It returns only once the handler has seen the
    // held key, so call hold first.
    void waitUntilHeld() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_holding; });
    }
    // An empty key is what the handler waits for. It is cleared under the mutex and announced
    // afterwards, so a woken handler finds the change and can take the lock at once.
    void release() {
        {
            const std::lock_guard lock(m_mutex);
            m_heldKey.clear();
        }
        m_changed.notify_all();
    }
    // Counts by exact path and ignores the method: "account" doesn't count "account/password", but
    // would count a GET and a POST of the same path together.
    std::size_t sent(const std::string& path) const {
        std::size_t count = 0;
        for (const auto& request : m_server.requests()) {
            count += request.path == "/cloud/v1/" + path ? 1 : 0;
        }
        return count;
    }
    // Signs in by the standing replies. A fatal assertion leaves only this helper, so a test that
    // calls it runs on even when no account was recorded.
    static void signIn(AppModel& model) {
        test::awaitTask(model.accountActions().accountSignIn("me@example.org", "secret-pass", "", false));
        ASSERT_TRUE(model.account().state().accountSnapshot);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, std::deque<std::pair<int, std::string>>> m_scripted; // guarded by m_mutex
    std::map<std::string, std::pair<int, std::string>> m_standing;             // guarded by m_mutex
    std::string m_heldKey;                                                     // guarded by m_mutex
    bool m_holding = false;                                                    // guarded by m_mutex
};

TEST_F(AccountActionsTest, SignInTwiceSendsOneRequestAndStartsTracking) {
    const auto model = makeModel();
    int loopStarts = 0;
    int refreshes = 0;
    model->contentBootstrap().hooks().startTopicTrackingSync = [&] { ++loopStarts; };
    model->runFollowUps().refreshTopicTracking = [&]() -> QCoro::Task<> {
        ++refreshes;
        co_return;
    };
    // Planted so that the check below can tell a cleared error from one that was never set.
    model->account().update([](AccountState& fields) { fields.accountError = "旧的错误"; });

    // The first sign-in is held until the second has come: left free, it
    // may end before the second is asked for.
    test::WorkerGate gate(*model);
    auto first = model->accountActions().accountSignIn("me@example.org", "secret-pass", "", false);
    // No events have been handled since the call, so the busy flag and the cleared error must be
    // set before the action first suspends. That is what lets the second call see that a sign-in
    // is running.
    EXPECT_TRUE(model->account().state().isAccountBusy);
    EXPECT_EQ(model->account().state().accountError, std::nullopt);
    auto second = model->accountActions().accountSignIn("me@example.org", "secret-pass", "", false);
    gate.open();
    test::awaitTask(std::move(second));
    test::awaitTask(std::move(first));
    // Lets follow-up work that was queued for a later turn run before the counters are read.
    test::drainEvents();

    EXPECT_EQ(sent("auth/login"), 1u);
    const auto& account = model->account().state();
    EXPECT_FALSE(account.isAccountBusy);
    EXPECT_EQ(account.accountMessage, "已登录。");
    ASSERT_TRUE(account.accountSnapshot);
    EXPECT_EQ(loopStarts, 1);
    EXPECT_EQ(refreshes, 1);

    // With the last argument true the same action registers: the fixture answers with 201 and the
    // message speaks of a new account, not of a sign-in.
    test::awaitTask(
        model->accountActions().accountSignIn("new@example.org", "secret-pass", "secret-pass", true));
    EXPECT_EQ(model->account().state().accountMessage, "账户已创建。");
}

TEST_F(AccountActionsTest, ARefusedRefreshEndsTheSessionShownAndAFailedOneKeepsIt) {
    struct Row {
        int status;
        const char* detail;
        bool keepsRecord;
    };
    // A 401 or 403 means the session is over, so the account and the pool go. A 500 says nothing
    // about the session, so both stay beside the error.
    const std::array rows{Row{401, "登录已过期，请重新登录。", false}, Row{403, "账户已停用。", false},
                          Row{500, "服务器繁忙。", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        {
            // A row may leave a scripted reply unused, for example when the refresh of the token
            // was never asked for. Left in place, it would answer a request of the next row.
            const std::lock_guard lock(m_mutex);
            m_scripted.clear();
        }
        const auto model = makeModel();
        signIn(*model);
        // The pool is loaded first so that the row can show whether it is dropped together with
        // the account.
        test::awaitTask(model->cloudModelPool().refreshCloudPool());
        ASSERT_TRUE(model->cloudPool().state().cloudPoolSnapshot);
        const auto poolTime = model->cloudPool().state().cloudPoolUpdatedAt;

        const auto body = std::string(R"({"detail":")") + row.detail + R"("})";
        // Both the account read and the token refresh give the same refusal, so the message
        // expected below doesn't depend on which of them ended the attempt.
        script("GET account", row.status, body);
        script("POST auth/refresh", row.status, body);
        test::awaitTask(model->accountActions().refreshAccount());

        const auto& account = model->account().state();
        EXPECT_EQ(account.accountError, row.detail);
        EXPECT_EQ(account.accountMessage, std::nullopt);
        EXPECT_FALSE(account.isAccountBusy);
        EXPECT_EQ(account.accountSnapshot.has_value(), row.keepsRecord);
        EXPECT_EQ(model->cloudPool().state().cloudPoolSnapshot.has_value(), row.keepsRecord);
        // The time of the last pool read is kept in each row, even where the pool itself is
        // dropped.
        EXPECT_EQ(model->cloudPool().state().cloudPoolUpdatedAt, poolTime);
    }
}

TEST_F(AccountActionsTest, ARestoreThatEndsAfterASignOutDoesNotBringTheAccountBack) {
    const auto model = makeModel();
    signIn(*model);
    // Removes only the record shown; the stored session stays, so the restore has something to ask
    // the server with.
    model->account().update([](AccountState& fields) { fields.accountSnapshot = std::nullopt; });

    hold("GET account");
    auto restore = model->accountActions().restoreAccount();
    // Without this wait the sign-out might come before the restore had sent its request, and the
    // late reply under test would never happen.
    waitUntilHeld();
    test::awaitTask(model->accountActions().signOutAccount());
    EXPECT_EQ(model->account().state().accountMessage, "已退出登录，本机论文和报告保留。");
    // The held request is now answered with a valid account. The restore must notice that the
    // session ended meanwhile and drop the reply, leaving neither a record nor an error.
    release();
    test::awaitTask(std::move(restore));

    EXPECT_EQ(model->account().state().accountSnapshot, std::nullopt);
    EXPECT_EQ(model->account().state().accountError, std::nullopt);
}

TEST_F(AccountActionsTest, RestoreFillsTheRecordWithoutTrackingAndWithoutASessionChangesNothing) {
    const auto model = makeModel();
    int loopStarts = 0;
    model->contentBootstrap().hooks().startTopicTrackingSync = [&] { ++loopStarts; };
    model->account().update([](AccountState& fields) { fields.accountError = "旧的错误"; });
    // The whole state is compared, planted error included: with no session a restore may not even
    // clear an old message.
    const auto before = model->account().state();
    test::awaitTask(model->accountActions().restoreAccount());
    EXPECT_EQ(model->account().state(), before);

    signIn(*model);
    // The sign-in may have started the loop, so the count begins again and covers the restore
    // alone.
    loopStarts = 0;
    model->account().update([](AccountState& fields) { fields.accountSnapshot = std::nullopt; });
    test::awaitTask(model->accountActions().restoreAccount());
    EXPECT_TRUE(model->account().state().accountSnapshot);
    EXPECT_EQ(loopStarts, 0);
}

TEST_F(AccountActionsTest, ShowingThePageRestoresWithoutAnAccountAndReadsItAgainWithOne) {
    const auto model = makeModel();
    int loopStarts = 0;
    model->contentBootstrap().hooks().startTopicTrackingSync = [&] { ++loopStarts; };
    // No account and no stored session: nothing to restore.
    const auto before = model->account().state();
    test::awaitTask(model->accountActions().restoreOrRefreshAccount());
    EXPECT_EQ(model->account().state(), before);

    // An account held: it is read again.
    signIn(*model);
    const auto reads = sent("account");
    // The new address differs from the standing reply's, so finding it in the snapshot proves that
    // the state was filled from this read and not left as it was.
    script("GET account", 200, R"({"id":"acct-1","email":"new@example.org","status":"active"})");
    test::awaitTask(model->accountActions().restoreOrRefreshAccount());
    EXPECT_EQ(sent("account"), reads + 1);
    ASSERT_TRUE(model->account().state().accountSnapshot);
    EXPECT_EQ(model->account().state().accountSnapshot->email, "new@example.org");

    // The record gone with the session stored: restored, tracking left alone.
    loopStarts = 0;
    model->account().update([](AccountState& fields) { fields.accountSnapshot = std::nullopt; });
    test::awaitTask(model->accountActions().restoreOrRefreshAccount());
    EXPECT_TRUE(model->account().state().accountSnapshot);
    EXPECT_EQ(loopStarts, 0);
}

TEST_F(AccountActionsTest, SignOutIsIgnoredWhileBusyAndOtherwiseClearsTheAccountState) {
    const auto model = makeModel();
    signIn(*model);
    test::awaitTask(model->cloudModelPool().refreshCloudPool());
    // A running pool read counts as busy too. Setting the flag by hand gives that state without a
    // request in flight.
    model->cloudPool().update([](CloudPoolState& fields) { fields.isLoadingCloudPool = true; });
    test::awaitTask(model->accountActions().signOutAccount());
    EXPECT_TRUE(model->account().state().accountSnapshot);
    EXPECT_EQ(model->account().state().accountMessage, "已登录。");
    model->cloudPool().update([](CloudPoolState& fields) { fields.isLoadingCloudPool = false; });

    model->topicTrackingStore().setErrorMessage("追踪失败");
    test::awaitTask(model->accountActions().signOutAccount());
    // One request after two sign-outs: the one refused while busy never reached the server.
    EXPECT_EQ(sent("auth/logout"), 1u);
    EXPECT_EQ(model->account().state().accountSnapshot, std::nullopt);
    EXPECT_EQ(model->cloudPool().state().cloudPoolSnapshot, std::nullopt);
    EXPECT_TRUE(model->cloudPool().state().cloudPoolUpdatedAt);
    EXPECT_FALSE(model->account().state().isAccountBusy);

    // Without a session the pool is not asked.
    const auto poolReads = sent("llm/pool");
    test::awaitTask(model->cloudModelPool().refreshCloudPool());
    EXPECT_EQ(sent("llm/pool"), poolReads);
    EXPECT_EQ(model->cloudPool().state().cloudPoolError, "请登录账户后查看云端额度。");
}

TEST_F(AccountActionsTest, PasswordChangeAndResetMailReportTheirOutcome) {
    const auto model = makeModel();
    serve("POST auth/forgot-password", 200, "{}");
    // Asked for before any sign-in, as someone who has lost the password would have to.
    test::awaitTask(model->accountActions().forgotAccountPassword("me@example.org"));
    EXPECT_EQ(model->account().state().accountMessage, "请查收密码重置邮件。");

    signIn(*model);
    serve("POST account/password", 200, "{}");
    // A successful change ends the session here, so the record goes, yet it is reported as a
    // message and not as an error.
    test::awaitTask(model->accountActions().changeAccountPassword("secret-pass", "new-pass-1", "new-pass-1"));
    EXPECT_EQ(model->account().state().accountSnapshot, std::nullopt);
    EXPECT_EQ(model->account().state().accountError, std::nullopt);
    EXPECT_EQ(model->account().state().accountMessage, "密码已修改，请重新登录。");
}

TEST_F(AccountActionsTest, AFailedPoolReadKeepsTheLastPoolBesideTheError) {
    const auto model = makeModel();
    signIn(*model);
    test::awaitTask(model->cloudModelPool().refreshCloudPool());
    // A copy, because the state is changed by the next refresh and the old values are needed for
    // comparison.
    const auto pool = model->cloudPool().state();
    ASSERT_TRUE(pool.cloudPoolSnapshot);
    EXPECT_EQ(pool.cloudPoolSnapshot->balanceNote, "本月额度");

    script("GET llm/pool", 402, R"({"detail":"额度已用完。"})");
    test::awaitTask(model->cloudModelPool().refreshCloudPool());
    const auto& after = model->cloudPool().state();
    EXPECT_EQ(after.cloudPoolError, "额度已用完。");
    EXPECT_EQ(after.cloudPoolSnapshot, pool.cloudPoolSnapshot);
    EXPECT_EQ(after.cloudPoolUpdatedAt, pool.cloudPoolUpdatedAt);
    EXPECT_FALSE(after.isLoadingCloudPool);
}

TEST_F(AccountActionsTest, WithoutTheCloudServiceThePoolAndLibrarySayItIsNotConfigured) {
    const auto model = makeModel(test::stateTestLibrary(1), false);
    test::awaitTask(model->cloudModelPool().refreshCloudPool());
    test::awaitTask(model->cloudModelPool().refreshModelLibrary());
    EXPECT_EQ(model->cloudPool().state().cloudPoolError, "尚未配置云端模型服务地址。");
    EXPECT_EQ(model->modelLibrary().state().modelLibraryError, "尚未配置模型库服务地址。");
    EXPECT_FALSE(model->modelLibrary().state().isUpdatingModelLibrary);
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(AccountActionsTest, ALibraryRefreshInstallsANewerOrEqualVersionAndKeepsTheCurrentOnALowerOne) {
    struct Row {
        std::int64_t version;
        const char* message;
        const char* error;
    };
    // The rows share one model that starts at version 5: 12 is newer and installed, 12 again is
    // equal and installed, 3 is refused. The last row therefore still shows the message of the row
    // before it, beside its own error.
    const std::array rows{Row{12, "模型库已更新至 12", nullptr}, Row{12, "模型库已更新至 12", nullptr},
                          Row{3, "模型库已更新至 12", "服务器模型库版本较旧，已保留当前版本。"}};
    const auto model = makeModel(test::stateTestLibrary(5));
    signIn(*model);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.version);
        const Json document = test::stateTestLibrary(row.version);
        // Scripted once per row, so a second request in the same row would get the 404 and show up
        // as an error.
        script("GET llm/model-catalog", 200, document.dump());
        const auto poolReads = sent("llm/pool");
        std::string cacheBefore;
        if (std::ifstream cache(modelCatalogFile()); cache) {
            cacheBefore.assign(std::istreambuf_iterator<char>(cache), {});
        }

        // Two refreshes at once send one request: the first is held until
        // the second has come.
        test::WorkerGate gate(*model);
        auto refresh = model->cloudModelPool().refreshModelLibrary();
        auto again = model->cloudModelPool().refreshModelLibrary();
        gate.open();
        test::awaitTask(std::move(again));
        test::awaitTask(std::move(refresh));

        const auto& library = model->modelLibrary().state();
        EXPECT_EQ(library.modelLibraryMessage, row.message);
        EXPECT_EQ(library.modelLibraryError,
                  row.error ? std::optional<std::string>(row.error) : std::nullopt);
        EXPECT_EQ(library.modelLibrary.version, 12);
        EXPECT_FALSE(library.isUpdatingModelLibrary);
        // An installed library is followed by one new read of the pool; a refused one leaves the
        // pool alone.
        EXPECT_EQ(sent("llm/pool"), poolReads + (row.error ? 0u : 1u));
        if (row.error) {
            // The refused document must not reach the disk either, so the cache is compared byte
            // for byte with what it held before.
            std::ifstream cache(modelCatalogFile());
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(cache), {}), cacheBefore);
        }
    }
    // Six calls in three rows, but three requests: each pair was joined into one.
    EXPECT_EQ(sent("llm/model-catalog"), rows.size());
}

} // namespace
} // namespace vellicor
