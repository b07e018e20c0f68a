/*
 * Checks that the topic tracking store tells its observers about a change exactly when its state
 * has changed. The fixture registers a counting observer before each test, and changesFrom runs
 * one mutation and returns how many announcements it caused, so tests can compare that count with
 * the state read back afterwards. The two table-driven tests run all their rows against one store,
 * so a row starts from what the row before it left and the row order matters. The last test writes
 * to the store from inside an observer and then removes the observers.
 */
#include "Cloud/TopicTrackingStore.h"

#include <gtest/gtest.h>

#include <functional>

namespace vellicor {
namespace {

// Leaves resumable unset, which the apply test needs in order to tell an absent value from false.
TrackingAgentRun storeRun(std::string status) {
    TrackingAgentRun result;
    result.id = "run-1";
    result.status = std::move(status);
    result.progress = "进行中";
    result.candidateCount = 10;
    return result;
}

// Every topic built here has a latest run, so tests may go through latestRun without checking it
// first.
TrackingTopic storeTopic(std::string id) {
    TrackingTopic result;
    result.id = std::move(id);
    result.name = "主题";
    result.question = "问题？";
    result.intervalHours = 24;
    result.latestRun = storeRun("running");
    return result;
}

class TopicTrackingStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_observer = m_store.addObserver([this] { ++m_changes; });
    }

    // The number of change announcements `change` caused.
    int changesFrom(const std::function<void()>& change) {
        // Returning the difference lets a test make setup calls first without their announcements
        // being counted.
        const int before = m_changes;
        change();
        return m_changes - before;
    }

    TopicTrackingStore m_store;
    // Kept so that a test can take the counting observer off the store again.
    TopicTrackingStore::ObserverID m_observer = 0;
    int m_changes = 0;
    const TrackingAgentSnapshot m_snapshot{"acct", {storeTopic("a"), storeTopic("b")}};
};

TEST_F(TopicTrackingStoreTest, StartsEmpty) {
    EXPECT_EQ(m_store.state(), TopicTrackingState{});
    EXPECT_FALSE(m_store.state().hasLoaded);
    // Registering the observer in SetUp must not count as a change.
    EXPECT_EQ(m_changes, 0);
}

TEST_F(TopicTrackingStoreTest, FirstApplyOfAnEmptySnapshotLoadsTheStore) {
    // An empty snapshot is not the same as no snapshot. Both the snapshot and hasLoaded change
    // here, yet they are announced together, once.
    EXPECT_EQ(changesFrom([&] { m_store.apply({"acct", {}}); }), 1);
    EXPECT_EQ(m_store.state().snapshot, (TrackingAgentSnapshot{"acct", {}}));
    EXPECT_TRUE(m_store.state().hasLoaded);
}

TEST_F(TopicTrackingStoreTest, ApplyAnnouncesOnlySnapshotsThatDiffer) {
    m_store.apply(m_snapshot);
    auto reordered = m_snapshot;
    std::swap(reordered.topics[0], reordered.topics[1]);
    auto otherAccount = m_snapshot;
    otherAccount.accountId = "other";
    auto counted = m_snapshot;
    counted.topics[1].latestRun->reviewedCount = 1;
    auto unset = m_snapshot;
    // False is a present value, so this copy differs from m_snapshot, where resumable is unset.
    unset.topics[0].latestRun->resumable = false;

    // The expected count is relative to the row before, not to m_snapshot. The last row gives 0
    // only because the row above it applied the same snapshot.
    const struct {
        const char* name;
        TrackingAgentSnapshot snapshot;
        int changes;
    } cases[] = {
        {"same account, same topics", m_snapshot, 0}, {"topics in another order", reordered, 1},
        {"another account", otherAccount, 1},         {"one run counter changed", counted, 1},
        {"resumable now present", unset, 1},          {"the same again", unset, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(changesFrom([&] { m_store.apply(c.snapshot); }), c.changes);
        EXPECT_EQ(m_store.state().snapshot, c.snapshot);
    }
}

TEST_F(TopicTrackingStoreTest, SettersAnnounceOnlyChanges) {
    // Rows build on each other: "same count" expects 0 because the row before already stored 3 for
    // "a", and "new count" then adds "b" beside it.
    const struct {
        const char* name;
        std::function<void()> change;
        int changes;
    } cases[] = {
        {"error set", [&] { m_store.setErrorMessage("云端追踪暂不可用（503）。"); }, 1},
        {"same error", [&] { m_store.setErrorMessage("云端追踪暂不可用（503）。"); }, 0},
        {"counts",
         [&] {
             m_store.setImportedCounts({{"a", 3}});
         },
         1},
        {"same count", [&] { m_store.setImportedCount("a", 3); }, 0},
        {"new count", [&] { m_store.setImportedCount("b", 1); }, 1},
        {"bound workflows", [&] { m_store.setBoundWorkflowIDs({"wf-1"}); }, 1},
        {"same bound workflows", [&] { m_store.setBoundWorkflowIDs({"wf-1"}); }, 0},
        {"loaded by a failed sync", [&] { m_store.markLoaded(); }, 1},
        {"loaded again", [&] { m_store.markLoaded(); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(changesFrom(c.change), c.changes);
    }
    const auto state = m_store.state();
    EXPECT_EQ(state.errorMessage, "云端追踪暂不可用（503）。");
    EXPECT_EQ(state.importedCounts, (std::map<std::string, std::int64_t>{{"a", 3}, {"b", 1}}));
    // No snapshot was applied in this test, so markLoaded alone set this flag.
    EXPECT_TRUE(state.hasLoaded);
}

TEST_F(TopicTrackingStoreTest, OnlyOneActionAtATime) {
    EXPECT_TRUE(m_store.beginAction());
    // A refused beginAction must leave the state alone, so it announces nothing. The action stays
    // open until finishAction, after which a new one may begin.
    EXPECT_EQ(changesFrom([&] { EXPECT_FALSE(m_store.beginAction()); }), 0);
    EXPECT_TRUE(m_store.state().isPerformingAction);
    EXPECT_EQ(changesFrom([&] { m_store.finishAction(); }), 1);
    EXPECT_TRUE(m_store.beginAction());
}

TEST_F(TopicTrackingStoreTest, SignOutKeepsLoadedAndBoundWorkflows) {
    m_store.apply(m_snapshot);
    m_store.setErrorMessage("x");
    m_store.setImportedCounts({{"a", 1}});
    m_store.setBoundWorkflowIDs({"wf-1"});
    // Three filled fields are cleared under one announcement, so observers are not called for a
    // half-cleared state.
    EXPECT_EQ(changesFrom([&] { m_store.clearForSignOut(); }), 1);
    const auto state = m_store.state();
    EXPECT_EQ(state.snapshot, std::nullopt);
    EXPECT_TRUE(state.importedCounts.empty());
    EXPECT_EQ(state.errorMessage, std::nullopt);
    EXPECT_TRUE(state.hasLoaded);
    EXPECT_EQ(state.boundWorkflowIDs, std::set<std::string>{"wf-1"});
    // Everything sign-out clears is already empty, so a second call changes nothing and stays
    // silent.
    EXPECT_EQ(changesFrom([&] { m_store.clearForSignOut(); }), 0);
}

TEST_F(TopicTrackingStoreTest, ObserversMayUseTheStoreAndCanBeRemoved) {
    std::optional<std::string> seen;
    const auto reader = m_store.addObserver([&] {
        seen = m_store.state().errorMessage;
        // This test of the value ends the recursion: the nested write calls the reader again with
        // "second", which does not match and writes nothing.
        if (seen == "first") {
            m_store.setErrorMessage("second"); // a write from inside an announcement
        }
    });
    m_store.setErrorMessage("first");
    EXPECT_EQ(seen, "second");
    EXPECT_EQ(m_store.state().errorMessage, "second");

    // The reader holds a reference to the local variable seen, while the store belongs to the
    // fixture and lives longer, so the reader has to go before the test returns.
    m_store.removeObserver(reader);
    m_store.removeObserver(m_observer);
    m_store.setErrorMessage("third");
    EXPECT_EQ(seen, "second");
}

} // namespace
} // namespace vellicor
