/*
 * Checks how cloud tracking replies in snake-case JSON are decoded into domain records. The JSON
 * builders return complete replies, and the with and without helpers change one key in a copy, so
 * a case that fails to decode can be traced to that key. readReply passes the text through the
 * decoder and turns a decoding error into an empty optional, which the tests use to separate
 * required fields from optional ones. The later tests cover camel-case keys, library pages that
 * skip bad entries, and equality between topics.
 */
#include "Cloud/SnakeCaseKeys.h"
#include "Domain/TrackingAgentSnapshot.h"
#include "Domain/TrackingCreated.h"
#include "Domain/TrackingLibraryPage.h"
#include "Domain/TrackingOK.h"
#include "Domain/TrackingTopicConfiguration.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

#include <string>

namespace vellicor {
namespace {

// Cloud replies are read the way the clients read them: snake-case keys
// converted, then decoded strictly.
template <class T>
std::optional<T> readReply(const Json& reply) {
    // The value is dumped to text first so that the decoder parses it as it would a reply body.
    // Only JSONDecodeError becomes nullopt; another kind of exception would escape and fail the
    // test.
    try {
        return decodeSnakeCaseReply<T>(reply.dump());
    } catch (const JSONDecodeError&) {
        return std::nullopt;
    }
}

// Holds every run key except resumable, which a run may lack. Tests that need it add it through
// the with helper.
Json runJSON() {
    return {{"id", "run-1"},
            {"status", "running"},
            {"updated_at", "2024-05-01T08:00:00Z"},
            {"created_at", "2024-05-01T07:59:00Z"},
            {"progress", "正在筛选候选论文"},
            {"candidate_count", 40},
            {"reviewed_count", 12},
            {"recommended_count", 3},
            {"pending", 28},
            {"charged_tokens", 12000},
            {"warning_count", 0}};
}

Json topicJSON() {
    return {{"id", "topic-1"},
            {"name", "城市热岛"},
            {"question", "城市热岛如何影响健康？"},
            {"interval_hours", 24},
            {"next_due", "2024-05-02T08:00:00Z"},
            {"workflow_id", "wf-1"},
            {"library_count", 7},
            {"latest_run", runJSON()}};
}

Json paperJSON() {
    return {{"id", "W1"},
            {"title", "Heat and health"},
            {"url", "https://example.org/w1"},
            {"abstract", "An abstract."},
            {"abstract_source", "openalex"},
            {"authors", {"A. Author", "B. Author"}},
            {"year", 2024},
            {"venue", "Journal"},
            {"doi", "10.1/x"},
            {"first_page", "1"},
            {"last_page", "9"}};
}

// Only the id varies, so tests can tell from the ids which entries survived and in what order. The
// limitation is empty on purpose: the recommendation text checked further down has no paragraph
// for it.
Json entryJSON(std::int64_t id) {
    return {{"id", id},
            {"paper", paperJSON()},
            {"judgment", {{"category", "direct"}, {"reason", "r"}, {"evidence", {"e"}}, {"limitation", ""}}},
            {"run_id", "run-1"}};
}

Json pageJSON() {
    return {{"account_id", "acct"},      {"topic_id", "topic-1"}, {"workflow_id", "wf-1"},
            {"entries", {entryJSON(1)}}, {"next_cursor", 1},      {"has_more", false}};
}

// Takes the object by value, so a reply shared between several cases is not altered.
Json without(Json object, const std::string& key) {
    object.erase(key);
    return object;
}

// Adds the key or replaces its value. Passing nullptr stores an explicit JSON null, which is a
// different case from the missing key that the without helper produces.
Json with(Json object, const std::string& key, Json value) {
    object[key] = std::move(value);
    return object;
}

TEST(TrackingRecordsTest, SnapshotDecodesEveryField) {
    const auto snapshot =
        readReply<TrackingAgentSnapshot>({{"account_id", "acct"}, {"topics", {topicJSON()}}});
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->accountId, "acct");
    // An assertion rather than an expectation, because the next line indexes the list.
    ASSERT_EQ(snapshot->topics.size(), 1u);
    const auto& topic = snapshot->topics[0];
    EXPECT_EQ(topic.id, "topic-1");
    EXPECT_EQ(topic.question, "城市热岛如何影响健康？");
    EXPECT_EQ(topic.intervalHours, 24);
    // Times in these records stay as the text the reply carried; nothing is parsed into a date.
    EXPECT_EQ(topic.nextDue, "2024-05-02T08:00:00Z");
    EXPECT_EQ(topic.workflowId, "wf-1");
    EXPECT_EQ(topic.libraryCount, 7);
    // The record is filled by position: the updated time comes before the created time, then the
    // candidate, reviewed, recommended, pending, token and warning numbers. The last value is the
    // unset resumable.
    EXPECT_EQ(topic.latestRun,
              (TrackingAgentRun{"run-1", "running", "2024-05-01T08:00:00Z", "2024-05-01T07:59:00Z",
                                "正在筛选候选论文", 40, 12, 3, 28, 12000, 0, std::nullopt}));
}

TEST(TrackingRecordsTest, TopicFieldsThatMayBeMissing) {
    for (const char* key : {"latest_run", "next_due", "workflow_id", "library_count"}) {
        SCOPED_TRACE(key);
        // A missing key and an explicit null must both be accepted.
        for (const auto& topic : {without(topicJSON(), key), with(topicJSON(), key, nullptr)}) {
            const auto decoded = readReply<TrackingTopic>(topic);
            ASSERT_TRUE(decoded);
            // Being different from the full topic shows that the key is really read. If the
            // decoder ignored library_count, for example, both topics would compare equal and this
            // would fail.
            EXPECT_NE(*decoded, *readReply<TrackingTopic>(topicJSON()));
        }
    }
    // Drops all four keys together, to show that none of them is needed to stand in for another.
    const auto bare = readReply<TrackingTopic>(without(
        without(without(without(topicJSON(), "latest_run"), "next_due"), "workflow_id"), "library_count"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->latestRun, std::nullopt);
    EXPECT_EQ(bare->workflowId, std::nullopt);
}

TEST(TrackingRecordsTest, RepliesThatFailToDecode) {
    const auto page = pageJSON();
    // Each row brings its own reader because the reply types differ. One broken topic fails a
    // whole snapshot, and a page fails when has_more is missing, its cursor is null or its entries
    // are not a list. Numbers are not rounded: a pending value of 1.5 is an error, not 1. Optional
    // does not mean loosely typed either, since a run may lack resumable but may not carry text
    // there.
    const struct {
        const char* name;
        bool decodes;
        std::function<bool(const Json&)> read;
        Json reply;
    } cases[] = {
        {"topic without interval fails the snapshot",
         false,
         [](const Json& j) { return readReply<TrackingAgentSnapshot>(j).has_value(); },
         {{"account_id", "a"}, {"topics", {topicJSON(), without(topicJSON(), "interval_hours")}}}},
        {"run without resumable", true,
         [](const Json& j) { return readReply<TrackingAgentRun>(j).has_value(); }, runJSON()},
        {"run without warning count", false,
         [](const Json& j) { return readReply<TrackingAgentRun>(j).has_value(); },
         without(runJSON(), "warning_count")},
        {"run with a real count", false,
         [](const Json& j) { return readReply<TrackingAgentRun>(j).has_value(); },
         with(runJSON(), "pending", 1.5)},
        {"run with resumable text", false,
         [](const Json& j) { return readReply<TrackingAgentRun>(j).has_value(); },
         with(runJSON(), "resumable", "yes")},
        {"page without has_more", false,
         [](const Json& j) { return readReply<TrackingLibraryPage>(j).has_value(); },
         without(page, "has_more")},
        {"page with null cursor", false,
         [](const Json& j) { return readReply<TrackingLibraryPage>(j).has_value(); },
         with(page, "next_cursor", nullptr)},
        {"page with entries not a list", false,
         [](const Json& j) { return readReply<TrackingLibraryPage>(j).has_value(); },
         with(page, "entries", Json::object())},
        {"paper with null abstract", false,
         [](const Json& j) { return readReply<TrackingPaper>(j).has_value(); },
         with(paperJSON(), "abstract", nullptr)},
        {"paper without doi", true, [](const Json& j) { return readReply<TrackingPaper>(j).has_value(); },
         without(paperJSON(), "doi")},
        {"paper with a number as an author", false,
         [](const Json& j) { return readReply<TrackingPaper>(j).has_value(); },
         with(paperJSON(), "authors", {"A", 1})},
        {"snapshot as a list", false,
         [](const Json& j) { return readReply<TrackingAgentSnapshot>(j).has_value(); }, Json::array()},
        {"ok as text",
         false,
         [](const Json& j) { return readReply<TrackingOK>(j).has_value(); },
         {{"ok", "true"}}},
        {"created without id", false, [](const Json& j) { return readReply<TrackingCreated>(j).has_value(); },
         Json::object()},
        {"configuration without exclude",
         false,
         [](const Json& j) { return readReply<TrackingTopicConfiguration>(j).has_value(); },
         {{"name", "n"}, {"question", "q"}, {"include", "i"}, {"interval_hours", 6}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read(c.reply), c.decodes);
    }
    // The table only covers resumable being absent or badly typed, so a valid value is read here.
    EXPECT_EQ(readReply<TrackingAgentRun>(with(runJSON(), "resumable", true))->resumable, true);
    // With all five keys the configuration decodes, which pins the failing row above on the
    // missing exclude key.
    EXPECT_EQ(
        readReply<TrackingTopicConfiguration>(
            {{"name", "n"}, {"question", "q"}, {"include", "i"}, {"exclude", "e"}, {"interval_hours", 6}}),
        (TrackingTopicConfiguration{"n", "q", "i", "e", 6}));
}

// The key conversion must leave names without underscores as they are, so a reply already in camel
// case gives the same record.
TEST(TrackingRecordsTest, CamelCaseKeysDecodeTheSameAsSnakeCase) {
    const Json camel = {{"accountId", "acct"},      {"topicId", "topic-1"}, {"workflowId", "wf-1"},
                        {"entries", Json::array()}, {"nextCursor", 9},      {"hasMore", true}};
    const Json snake = {{"account_id", "acct"},     {"topic_id", "topic-1"}, {"workflow_id", "wf-1"},
                        {"entries", Json::array()}, {"next_cursor", 9},      {"has_more", true}};
    // Without this, two failed decodes would compare equal as empty optionals and the next check
    // would pass for the wrong reason.
    ASSERT_TRUE(readReply<TrackingLibraryPage>(camel));
    EXPECT_EQ(readReply<TrackingLibraryPage>(camel), readReply<TrackingLibraryPage>(snake));
    EXPECT_EQ(readReply<TrackingLibraryPage>(camel)->nextCursor, 9);
}

TEST(TrackingRecordsTest, PageSkipsAndCountsEntriesThatDoNotDecode) {
    Json reply = pageJSON();
    // Six elements, of which only entries 1 and 4 are valid. The others lack a judgment, are a
    // plain number, have text as the id, or are null, which gives the skipped count of 4.
    reply["entries"] = {entryJSON(1), without(entryJSON(2), "judgment"),
                        42,           with(entryJSON(3), "id", "three"),
                        entryJSON(4), nullptr};
    const auto page = readReply<TrackingLibraryPage>(reply);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->entries.size(), 2u);
    EXPECT_EQ(page->entries[0].id, 1);
    // The valid entry after the bad ones is still read and moves up to index 1, so list order is
    // kept but positions in the reply are not.
    EXPECT_EQ(page->entries[1].id, 4);
    EXPECT_EQ(page->entries[1].paper.firstPage, "1");
    // The category "direct" is shown as its Chinese label, followed by the reason and then the
    // evidence in a paragraph of its own.
    EXPECT_EQ(page->entries[1].judgment.recommendationText(), "直接相关：r\n\n原文依据：e");
    EXPECT_EQ(page->skippedEntryCount, 4);
    // The cursor is the one the page sent. It is not worked out from the last decoded entry, whose
    // id is 4.
    EXPECT_EQ(page->nextCursor, 1);
}

TEST(TrackingRecordsTest, EqualityComparesEveryFieldOfTheLatestRun) {
    // Kept as an untouched baseline; other is reset from it before each change so that only one
    // difference is tested at a time.
    const auto topic = *readReply<TrackingTopic>(topicJSON());
    auto other = topic;
    EXPECT_EQ(topic, other);
    other.latestRun->progress = "已完成";
    EXPECT_NE(topic, other);
    other = topic;
    // Unset and false must count as different, or a run that becomes known as not resumable would
    // look unchanged.
    other.latestRun->resumable = false;
    EXPECT_NE(topic, other);
    other = topic;
    other.latestRun.reset();
    EXPECT_NE(topic, other);
}

} // namespace
} // namespace vellicor
