/*
 * Checks when a state holder announces its changes. An update alters the fields at once, but the
 * changed signal comes on a later turn of the event loop, once for however many updates came
 * before it. The tests therefore update, drain the events and then compare a counter connected to
 * the signal.
 */
#include "State/StateConcern.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vellicor {
namespace {

struct CounterFields {
    int count = 0;
    std::vector<std::string> names;
    // Compares member by member, which lets the tests check a whole state against one literal.
    bool operator==(const CounterFields&) const = default;
};

class CounterConcern final : public StateConcern<CounterFields> {
public:
    CounterConcern() = default;
};

struct AnnouncementCounter {
    // The connection captures this counter's address, so the counter must not be moved or copied,
    // and no announcement may be delivered after it is gone.
    explicit AnnouncementCounter(StateObject& object) {
        QObject::connect(&object, &StateObject::changed, [this] { ++count; });
    }
    int count = 0;
};

TEST(StateConcernTest, ChangesOfOneTurnAreAnnouncedOnceOnTheNextTurn) {
    CounterConcern concern;
    AnnouncementCounter announcements(concern);

    EXPECT_TRUE(concern.update([](CounterFields& fields) { fields.count = 1; }));
    EXPECT_TRUE(concern.update([](CounterFields& fields) { fields.names.push_back("a"); }));
    // The fields already hold both changes here, although the signal has not been sent yet.
    EXPECT_EQ(concern.state(), (CounterFields{1, {"a"}}));
    EXPECT_EQ(announcements.count, 0) << "announced inside the change";

    test::drainEvents();
    EXPECT_EQ(announcements.count, 1);

    concern.update([](CounterFields& fields) { fields.count = 2; });
    test::drainEvents();
    EXPECT_EQ(announcements.count, 2);
}

TEST(StateConcernTest, AChangeInPlaceIsAnnouncedOnlyWhenItSaysItChangedSomething) {
    CounterConcern concern;
    concern.update([](CounterFields& fields) { fields.names = {"a", "b"}; });
    // Delivers the setup's own announcement before the counter connects, so the counts below start
    // from zero.
    test::drainEvents();
    AnnouncementCounter announcements(concern);

    // The list is replaced by an equal one, so the helper returns false, and that result decides
    // that nothing is announced.
    EXPECT_FALSE(concern.updateInPlace([](CounterFields& fields) {
        return replaceIfChanged(fields.names, std::vector<std::string>{"a", "b"});
    }));
    test::drainEvents();
    EXPECT_EQ(announcements.count, 0);

    EXPECT_TRUE(concern.updateInPlace([](CounterFields& fields) {
        bool changed = replaceIfChanged(fields.names, std::vector<std::string>{"c"});
        // The count is already 0, so this adds nothing to the result. Using |= still runs the
        // replacement, where a short-circuiting || would skip it after the first change.
        changed |= replaceIfChanged(fields.count, 0);
        return changed;
    }));
    EXPECT_EQ(concern.state(), (CounterFields{0, {"c"}}));
    test::drainEvents();
    EXPECT_EQ(announcements.count, 1);
}

TEST(StateConcernTest, ValuesSetToThemselvesAnnounceNothing) {
    CounterConcern concern;
    concern.update([](CounterFields& fields) { fields.names = {"a", "b"}; });
    test::drainEvents();
    AnnouncementCounter announcements(concern);

    EXPECT_FALSE(concern.update([](CounterFields&) {}));
    // Assigning equal values counts as no change, even though the function did write to the field.
    EXPECT_FALSE(concern.update([](CounterFields& fields) { fields.names = {"a", "b"}; }));
    // Changed and changed back within one turn: the fields end as they were,
    // but something did change in between, so readers hear of it once.
    concern.update([](CounterFields& fields) { fields.count = 9; });
    concern.update([](CounterFields& fields) { fields.count = 0; });
    test::drainEvents();
    EXPECT_EQ(announcements.count, 1);
    EXPECT_EQ(concern.state(), (CounterFields{0, {"a", "b"}}));
}

TEST(StateConcernTest, NothingIsAnnouncedAfterTheConcernIsGone) {
    auto concern = std::make_unique<CounterConcern>();
    int announcements = 0;
    QObject::connect(concern.get(), &StateObject::changed, [&] { ++announcements; });
    concern->update([](CounterFields& fields) { fields.count = 1; });
    // The announcement is still queued at this point. Destroying its sender has to drop it, so the
    // drain delivers nothing.
    concern.reset();
    test::drainEvents();
    EXPECT_EQ(announcements, 0);
}

} // namespace
} // namespace vellicor
