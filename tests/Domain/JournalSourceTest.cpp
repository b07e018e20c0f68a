/*
 * Checks a journal source, which can stand for a journal, a topic or a keyword search depending on
 * its kind and its optional fields. The tests build a small source, set the fields that matter and
 * look at the derived texts: title, index list, subscription key and summaries. Many of these
 * follow an order of preference, so the cases fill several fields at once to show which one wins.
 * The rest covers the JSON form, the signature used for cleanup and the enumeration texts.
 */
#include "Domain/JournalSource.h"

#include "Platform/Json.h"
#include "Platform/Timestamp.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// Fills the ids, ISSN, kind and both times and leaves the rest at its defaults. The fixed times
// keep the JSON text predictable, and the default ISSN makes it easy to see when a result falls
// back to the ISSN.
JournalSource source(JournalSourceKind kind, std::string issn = "1234-5678") {
    JournalSource value;
    value.id = "S1";
    value.workflowID = "W1";
    value.issn = std::move(issn);
    value.sourceKind = kind;
    value.createdAt = *parseTimestamp("2024-05-01T08:30:15.123Z");
    value.updatedAt = *parseTimestamp("2024-05-02T09:00:00.000Z");
    return value;
}

// Makes a subscription with one clause, "ai", unless the caller gives others. The clauses are
// stored as given; nothing is validated here.
KeywordSubscription keywords(KeywordSubscriptionMode mode, std::vector<KeywordClause> clauses = {{"ai"}}) {
    KeywordSubscription value;
    value.clauses = std::move(clauses);
    value.mode = mode;
    return value;
}

TEST(JournalSourceTest, DisplayTitle) {
    // A theme source holds a key such as "theme:latest" in its ISSN field, which is no use as a
    // title. With a blank topic name the title is therefore a fixed text, not the ISSN.
    auto blankTopic = source(JournalSourceKind::topicLatest, "theme:latest");
    blankTopic.topicName = "   ";
    // Both a topic name and a journal title are set on a manual source, to show that the topic
    // name comes first whatever the kind.
    auto manualTopic = source(JournalSourceKind::manual);
    manualTopic.topicName = "Education";
    manualTopic.journalTitle = "Journal";
    auto titled = source(JournalSourceKind::catalog);
    titled.journalTitle = "  Nature ";
    auto blankTitle = source(JournalSourceKind::manual);
    blankTitle.journalTitle = " ";
    struct Case {
        const char* name;
        JournalSource value;
        std::string title;
    };
    const Case cases[] = {
        {"blank topic on a theme", blankTopic, "主题订阅"},
        {"topic name wins", manualTopic, "Education"},
        {"journal title as stored", titled, "  Nature "},
        {"issn last", blankTitle, "1234-5678"},
    };
    // Blank names are skipped, but a name that is used isn't trimmed: "  Nature " keeps its
    // spaces. The ISSN is the last resort for a journal source.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.displayTitle(), c.title);
    }
}

TEST(JournalSourceTest, EffectiveIndicesAndSummary) {
    using I = JournalIndex;
    struct Case {
        std::vector<I> chosen;
        std::vector<I> effective;
        std::string summary;
    };
    // A chosen list loses its duplicates and is sorted alphabetically, so SSCI, SSCI, A&HCI
    // becomes A&HCI, SSCI. An empty list means no restriction and gives all four indices in the
    // order of the enumeration. Choosing all four by hand gives the same set but in sorted order,
    // so the two summaries differ.
    const Case cases[] = {
        {{I::ssci, I::ssci, I::ahci}, {I::ahci, I::ssci}, "A&HCI / SSCI"},
        {{}, {I::ssci, I::ahci, I::scie, I::esci}, "SSCI / A&HCI / SCI / ESCI"},
        {{I::ssci, I::esci}, {I::esci, I::ssci}, "ESCI / SSCI"},
        {{I::scie, I::esci, I::ahci, I::ssci},
         {I::ahci, I::esci, I::scie, I::ssci},
         "A&HCI / ESCI / SCI / SSCI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summary);
        auto value = source(JournalSourceKind::topicLatest);
        value.allowedJournalIndices = c.chosen;
        EXPECT_EQ(value.effectiveAllowedJournalIndices(), c.effective);
        EXPECT_EQ(value.allowedJournalIndicesSummary(), c.summary);
    }
}

// The key depends on kind first. Theme kinds give a theme key, and a keyword search takes its mode
// from the keyword subscription, so it shares the key of the matching topic kind. Without a
// subscription it falls back to a fixed text.
TEST(JournalSourceTest, StableSubscriptionKey) {
    auto keywordClassic = source(JournalSourceKind::keywordSearch);
    keywordClassic.keywordSubscription = keywords(KeywordSubscriptionMode::classic);
    auto keywordLatest = source(JournalSourceKind::keywordSearch);
    keywordLatest.keywordSubscription = keywords(KeywordSubscriptionMode::latest);
    auto catalogTopic = source(JournalSourceKind::catalog);
    catalogTopic.topicID = "T10";
    catalogTopic.keywordSubscription = keywords(KeywordSubscriptionMode::classic);
    // A topic ID alone isn't enough for a topic key, because the mode at its end comes from the
    // keyword subscription. Without one the source is keyed by its ISSN.
    auto catalogTopicNoKeywords = source(JournalSourceKind::catalog);
    catalogTopicNoKeywords.topicID = "T10";
    struct Case {
        const char* name;
        JournalSource value;
        std::string key;
    };
    const Case cases[] = {
        {"latest", source(JournalSourceKind::topicLatest), "theme:latest"},
        {"classic", source(JournalSourceKind::topicClassic), "theme:classic"},
        {"keyword classic", keywordClassic, "theme:classic"},
        {"keyword latest", keywordLatest, "theme:latest"},
        {"keyword without subscription", source(JournalSourceKind::keywordSearch), "keyword:workflow"},
        {"catalog topic with keywords", catalogTopic, "topic:T10:classic"},
        {"catalog topic without keywords", catalogTopicNoKeywords, "1234-5678"},
        {"manual", source(JournalSourceKind::manual), "1234-5678"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every source here has the ISSN 1234-5678, so a theme or topic key in the result shows
        // that the ISSN was passed over.
        EXPECT_EQ(c.value.stableSubscriptionKey(), c.key);
    }
}

TEST(JournalSourceTest, HierarchyThresholdAndKeywordSummaries) {
    auto topic = source(JournalSourceKind::topicLatest);
    topic.topicDomainName = "Social Sciences";
    // The blank field name must vanish together with its separator, and the other names are
    // trimmed, which leaves two parts joined by one dot.
    topic.topicFieldName = "  ";
    topic.topicSubfieldName = "  Education\n";
    EXPECT_EQ(topic.topicHierarchySummary(), "Social Sciences · Education");
    EXPECT_EQ(source(JournalSourceKind::manual).topicHierarchySummary(), "");

    auto latest = source(JournalSourceKind::topicLatest);
    latest.latestWithinDays = 30;
    auto classic = source(JournalSourceKind::topicClassic);
    classic.classicMinCitations = 100;
    // The subscription asks for 500 citations but the source has no count of its own. The summary
    // reads only the source's count, so it gives no value. The 7 days aren't used either, because
    // the mode is classic.
    auto keywordClassicWithoutOwnCount = source(JournalSourceKind::keywordSearch);
    auto subscription = keywords(KeywordSubscriptionMode::classic);
    subscription.classicMinCitations = 500;
    keywordClassicWithoutOwnCount.keywordSubscription = subscription;
    keywordClassicWithoutOwnCount.latestWithinDays = 7;
    auto keywordLatest = source(JournalSourceKind::keywordSearch);
    keywordLatest.keywordSubscription = keywords(KeywordSubscriptionMode::latest);
    keywordLatest.latestWithinDays = 7;
    // The number of days is set, yet a manual source without keywords has no threshold summary:
    // the kind decides whether the field counts.
    auto manualWithout = source(JournalSourceKind::manual);
    manualWithout.latestWithinDays = 7;
    struct Case {
        const char* name;
        JournalSource value;
        std::optional<std::string> summary;
    };
    const Case cases[] = {
        {"latest", latest, "最近 30 天"},
        {"classic", classic, "被引至少 100 次"},
        {"latest without days", source(JournalSourceKind::topicLatest), std::nullopt},
        {"keyword classic uses the source's own count", keywordClassicWithoutOwnCount, std::nullopt},
        {"keyword latest", keywordLatest, "最近 7 天"},
        {"journal without keywords", manualWithout, std::nullopt},
    };
    for (const auto& c : cases) {
        // A threshold kind whose number is missing gives nullopt, so callers must handle a missing
        // summary even for a topic source.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.topicThresholdSummary(), c.summary);
    }

    auto withKeywords = source(JournalSourceKind::keywordSearch);
    // The clause is trimmed, its inner run of spaces shrinks to one, and the result is put in
    // quotes.
    withKeywords.keywordSubscription = keywords(KeywordSubscriptionMode::latest, {{" deep  learning "}});
    EXPECT_EQ(withKeywords.keywordSummary(), R"("deep learning")");
    // Clauses that hold only white space count as none, so the summary is absent, not an empty
    // text, just as it is without a subscription.
    withKeywords.keywordSubscription = keywords(KeywordSubscriptionMode::latest, {{"  "}, {"\t"}});
    EXPECT_EQ(withKeywords.keywordSummary(), std::nullopt);
    EXPECT_EQ(source(JournalSourceKind::keywordSearch).keywordSummary(), std::nullopt);
}

TEST(JournalSourceTest, JsonRoundTripAndRequiredKeys) {
    // The optional fields are filled regardless of whether they make sense together on a catalog
    // source; the aim is to have each key written and read once.
    auto full = source(JournalSourceKind::catalog);
    full.journalTitle = "Journal / Review";
    full.sourceIndex = JournalIndex::scie;
    full.selectedCategory = "Education";
    full.identifierKind = JournalIdentifierKind::eissn;
    full.eissn = "8765-4321";
    full.topicID = "T10";
    full.topicName = "n";
    full.topicDomainID = "d";
    full.topicDomainName = "dn";
    full.topicFieldID = "f";
    full.topicFieldName = "fn";
    full.topicSubfieldID = "s";
    full.topicSubfieldName = "sn";
    full.latestWithinDays = 30;
    full.classicMinCitations = 100;
    full.keywordSubscription = keywords(KeywordSubscriptionMode::latest).validated();
    // The indices are deliberately not in sorted order: JSON must keep the list as chosen, and
    // sorting belongs to the effective list only.
    full.allowedJournalIndices = {JournalIndex::esci, JournalIndex::ahci};
    full.enabled = false;
    // The opposite extreme: only what the helper sets, so its JSON shows the keys that are always
    // written.
    const auto minimal = source(JournalSourceKind::manual);

    for (const auto& value : {full, minimal}) {
        const auto text = encodeJSON(value);
        SCOPED_TRACE(text);
        EXPECT_EQ(decodeJSON<JournalSource>(text), value);
    }
    const auto minimalText = encodeJSON(minimal);
    // Unset optionals leave no key, while defaults such as enabled, the identifier kind and the
    // empty index list are written out.
    EXPECT_EQ(minimalText,
              R"({"allowedJournalIndices":[],"createdAt":"2024-05-01T08:30:15.123Z","enabled":true,)"
              R"("id":"S1","identifierKind":"issn","issn":"1234-5678","sourceKind":"manual",)"
              R"("updatedAt":"2024-05-02T09:00:00.000Z","workflowID":"W1"})");
    const auto fullJson = toJSON(full);
    std::vector<std::string> keys;
    // Keys come out in alphabetical order, so the expected list must be kept sorted. A new stored
    // field has to be added there, or this check fails.
    for (auto it = fullJson.begin(); it != fullJson.end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"allowedJournalIndices",
                                              "classicMinCitations",
                                              "createdAt",
                                              "eissn",
                                              "enabled",
                                              "id",
                                              "identifierKind",
                                              "issn",
                                              "journalTitle",
                                              "keywordSubscription",
                                              "latestWithinDays",
                                              "selectedCategory",
                                              "sourceIndex",
                                              "sourceKind",
                                              "topicDomainID",
                                              "topicDomainName",
                                              "topicFieldID",
                                              "topicFieldName",
                                              "topicID",
                                              "topicName",
                                              "topicSubfieldID",
                                              "topicSubfieldName",
                                              "updatedAt",
                                              "workflowID"}));
    EXPECT_EQ(fullJson["sourceIndex"], "scie");
    EXPECT_EQ(fullJson["allowedJournalIndices"], Json::array({"esci", "ahci"}));

    // The index list is required even though it may be empty. An empty list means all indices, so
    // a missing key must not be taken for that choice.
    const char* required[] = {"id",      "workflowID", "issn",      "sourceKind",           "identifierKind",
                              "enabled", "createdAt",  "updatedAt", "allowedJournalIndices"};
    for (const auto* key : required) {
        SCOPED_TRACE(key);
        auto json = toJSON(minimal);
        json.erase(key);
        EXPECT_FALSE(decodeJSON<JournalSource>(json.dump()));
    }
    struct Bad {
        const char* key;
        Json value;
    };
    // Optional keys are strict once present: a missing sourceIndex is fine, but "SSCI" is refused.
    // One unknown index spoils the whole list, a time needs its milliseconds, and 1 doesn't pass
    // for true.
    const Bad bad[] = {
        {"sourceKind", "topicLatest"},
        {"sourceIndex", "SSCI"},
        {"identifierKind", "ISSN"},
        {"allowedJournalIndices", {"ssci", "wos"}},
        {"createdAt", "2024-05-01T08:30:15Z"},
        {"enabled", 1},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.key);
        auto json = toJSON(minimal);
        // For a key the minimal source doesn't write, such as sourceIndex, this adds it; for the
        // others it replaces a valid value.
        json[b.key] = b.value;
        EXPECT_FALSE(decodeJSON<JournalSource>(json.dump()));
    }
    auto withoutTitle = toJSON(full);
    withoutTitle.erase("journalTitle");
    const auto decoded = decodeJSON<JournalSource>(withoutTitle.dump());
    // Stops here if decoding failed, because the next line dereferences the result.
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->journalTitle, std::nullopt);
}

TEST(JournalSourceTest, CleanupSignatureIgnoresOnlyUpdatedAt) {
    const auto stored = source(JournalSourceKind::manual);
    auto touched = stored;
    // Only the update time moves. The sources are no longer equal, but their signatures must be,
    // so a mere touch doesn't look like a real change.
    touched.updatedAt += std::chrono::hours(1);
    EXPECT_NE(touched, stored);
    EXPECT_EQ(touched.cleanupSignature(), stored.cleanupSignature());

    auto disabled = stored;
    disabled.enabled = false;
    EXPECT_NE(disabled.cleanupSignature(), stored.cleanupSignature());
    auto recreated = stored;
    // One millisecond is enough: a source created again with the same content gets a different
    // signature and isn't mistaken for the stored one.
    recreated.createdAt += std::chrono::milliseconds(1);
    EXPECT_NE(recreated.cleanupSignature(), stored.cleanupSignature());
}

TEST(JournalSourceTest, EnumerationTexts) {
    EXPECT_EQ(enumFromText<JournalSourceKind>("keyword_search"), JournalSourceKind::keywordSearch);
    EXPECT_EQ(enumFromText<JournalSourceKind>("Manual"), std::nullopt);
    // This order is also the one used when a source has no chosen indices, so reordering the
    // enumeration would change that list and its summary.
    EXPECT_EQ(enumAllCases<JournalIndex>(),
              (std::vector{JournalIndex::ssci, JournalIndex::ahci, JournalIndex::scie, JournalIndex::esci}));
    // The label shown to users and the stored text are different things: the label is "SCI", while
    // JSON holds "scie". Labels such as "SSCI" are therefore not accepted as input.
    EXPECT_EQ(label(JournalIndex::scie), "SCI");
    EXPECT_EQ(enumFromText<JournalIndex>("SSCI"), std::nullopt);
    EXPECT_EQ(enumFromText<TopicSubscriptionMode>("classic"), TopicSubscriptionMode::classic);
    EXPECT_EQ(enumText(JournalIdentifierKind::eissn), "eissn");
    // Keyword searches count as themes along with topics, but catalog sources don't, even though
    // they can carry a topic ID.
    EXPECT_FALSE(isThemeKind(JournalSourceKind::catalog));
    EXPECT_TRUE(isThemeKind(JournalSourceKind::keywordSearch));
}

} // namespace
} // namespace vellicor
