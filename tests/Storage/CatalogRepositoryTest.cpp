/*
 * Fills the journal and topic catalogues with a few hand-made entries and checks what the
 * catalogue repository returns for searches, listings and identifier lookups. The fixture sets the
 * payloads on the fake sources first and then opens the database, which imports them; the tests
 * then query the repository. Two tests alter stored rows through a raw connection to see how odd
 * values are read. Results are mostly reduced to titles or ids, so that the tables of cases stay
 * readable, while a few checks compare whole entries.
 */
#include "DatabaseTestSupport.h"

#include "Platform/AppError.h"
#include "Storage/CatalogRepository.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using test::DatabaseTest;

// Needs at least one of the two identifiers, because the eISSN is dereferenced when the ISSN is
// absent.
JournalCatalogEntry journal(JournalIndex index, std::string title, std::optional<std::string> issn,
                            std::optional<std::string> eissn, std::vector<std::string> categories) {
    JournalCatalogEntry entry;
    entry.index = index;
    entry.title = std::move(title);
    entry.issn = std::move(issn);
    entry.eissn = std::move(eissn);
    entry.categories = std::move(categories);
    // Reads the entry's fields, as the parameters have been moved from by now.
    entry.primaryIdentifier = entry.issn ? *entry.issn : *entry.eissn;
    entry.primaryIdentifierKind = entry.issn ? JournalIdentifierKind::issn : JournalIdentifierKind::eissn;
    // The index is part of the id, so a journal in two indexes gets two ids, such as
    // scie:0028-0836 and ssci:0028-0836. With no ISSN the eISSN takes its place, as in
    // esci:2222-333X.
    entry.id = std::string(enumText(index)) + ":" + entry.primaryIdentifier;
    return entry;
}

TopicCatalogEntry topic(std::string id, std::string domain, std::string field, std::string subfield,
                        std::string name, std::vector<std::string> keywords, std::int64_t works) {
    TopicCatalogEntry entry;
    entry.id = entry.topicID = std::move(id);
    // Each id is built from its name before the name is moved into the entry; the other order
    // would build it from a moved-from string.
    entry.domainID = "d-" + domain;
    entry.domainName = std::move(domain);
    entry.fieldID = "f-" + field;
    entry.fieldName = std::move(field);
    entry.subfieldID = "s-" + subfield;
    entry.subfieldName = std::move(subfield);
    entry.topicName = std::move(name);
    entry.keywords = std::move(keywords);
    entry.worksCount = works;
    // Derived from the works count, so 500 works give 5000 citations and the two numbers cannot be
    // mistaken for each other in a whole-entry comparison.
    entry.citedByCount = works * 10;
    return entry;
}

std::vector<std::string> titles(const std::vector<JournalCatalogEntry>& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries) {
        result.push_back(entry.title);
    }
    return result;
}

std::vector<std::string> ids(const std::vector<JournalCatalogEntry>& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries) {
        result.push_back(entry.id);
    }
    return result;
}

std::vector<std::string> topicIDs(const std::vector<TopicCatalogEntry>& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries) {
        result.push_back(entry.id);
    }
    return result;
}

class CatalogRepositoryTest : public DatabaseTest {
protected:
    // The payloads have to be in place before openDatabase(), since the import happens during the
    // opening. A payload changed later in a test would not reach the tables.
    void SetUp() override {
        auto economics = journal(JournalIndex::ssci, "Journal of Economic Studies", "0144-3585", std::nullopt,
                                 {"Economics", "Management"});
        // Sets optional fields on one entry, so that the whole-entry comparison further down also
        // covers them.
        economics.publisherName = "Emerald";
        economics.languages = "English";
        // The entries are chosen to collide: Nature appears in two indexes with the same
        // identifiers but different categories, two titles differ in the case of "economic", and
        // both "50%" and "500" occur for the pattern tests. The last entry has neither an ISSN nor
        // a category.
        journals().payload = {
            {
                economics,
                journal(JournalIndex::ssci, "ECONOMIC Inquiry", "0095-2583", "1465-7295", {"Economics"}),
                journal(JournalIndex::ssci, "Top 50% Review", "1234-5678", std::nullopt, {"Sociology"}),
                journal(JournalIndex::scie, "Nature", "0028-0836", "1476-4687",
                        {"Multidisciplinary Sciences"}),
                journal(JournalIndex::ssci, "Nature", "0028-0836", "1476-4687",
                        {"Multidisciplinary Sciences", "Economics"}),
                journal(JournalIndex::esci, "Quarterly 500", std::nullopt, "2222-333X", {}),
            },
            "journals-1",
            6};
        // T1 and T2 have equal works, so their order shows the second sort key. T4 and T5 share a
        // keyword but not the word "vision", which lets one more term separate them.
        topics().payload = {
            {
                topic("T1", "Social Sciences", "Economics", "Finance", "Asset Pricing", {"stocks", "returns"},
                      500),
                topic("T2", "Social Sciences", "Economics", "Finance", "Banking Crises", {"banks"}, 500),
                topic("T3", "Social Sciences", "Economics", "Labor", "Wage Dynamics", {}, 800),
                topic("T4", "Physical Sciences", "Computer Science", "Artificial Intelligence",
                      "Deep Learning for Vision", {"machine learning", "computer vision"}, 900),
                topic("T5", "Physical Sciences", "Computer Science", "Artificial Intelligence",
                      "Machine Translation", {"machine learning", "language"}, 700),
                topic("T6", "Social Sciences", "Psychology", "Cognition", "Attention", {}, 100),
            },
            "topics-1",
            6};
        m_database = openDatabase();
    }

    AppDatabase& database() { return *m_database; }

private:
    std::unique_ptr<AppDatabase> m_database;
};

// The query is trimmed and matched anywhere in the title, with per cent acting as a wildcard:
// "50%" therefore also finds "Quarterly 500". A category is treated differently: a blank one sets
// no filter, but any other is compared as given, so " Economics " finds nothing.
TEST_F(CatalogRepositoryTest, JournalSearchByTitleIndexAndCategory) {
    struct Case {
        const char* name;
        std::string query;
        std::optional<JournalIndex> index;
        std::optional<std::string> category;
        int limit;
        std::vector<std::string> expected;
    };
    // Expected by title; a journal of two indexes is two entries.
    const Case cases[] = {
        {"blank query lists every index by title",
         "  ",
         std::nullopt,
         std::nullopt,
         10,
         {"ECONOMIC Inquiry", "Journal of Economic Studies", "Nature", "Nature", "Quarterly 500",
          "Top 50% Review"}},
        {"limit", "", std::nullopt, std::nullopt, 2, {"ECONOMIC Inquiry", "Journal of Economic Studies"}},
        {"any letter case",
         " Economic\n",
         std::nullopt,
         std::nullopt,
         10,
         {"ECONOMIC Inquiry", "Journal of Economic Studies"}},
        {"per cent keeps its pattern meaning",
         "50%",
         std::nullopt,
         std::nullopt,
         10,
         {"Quarterly 500", "Top 50% Review"}},
        {"one index", "nature", JournalIndex::scie, std::nullopt, 10, {"Nature"}},
        {"category",
         "",
         std::nullopt,
         std::string("Economics"),
         10,
         {"ECONOMIC Inquiry", "Journal of Economic Studies", "Nature"}},
        {"category and query", "nat", JournalIndex::ssci, std::string("Economics"), 10, {"Nature"}},
        {"blank category is ignored", "nature", std::nullopt, std::string("   "), 10, {"Nature", "Nature"}},
        {"category is compared with its spaces", "", std::nullopt, std::string(" Economics "), 10, {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto found = database().catalogs().searchJournalCatalog(testCase.query, testCase.index,
                                                                      testCase.category, testCase.limit);
        EXPECT_EQ(titles(found), testCase.expected);
    }
    // Both entries have the same title, so only their ids show that one came from each index. A
    // set is used because the order between them is not part of the check.
    const auto nature =
        ids(database().catalogs().searchJournalCatalog("nature", std::nullopt, std::nullopt, 10));
    EXPECT_EQ((std::set<std::string>(nature.begin(), nature.end())),
              (std::set<std::string>{"scie:0028-0836", "ssci:0028-0836"}));
}

// The counterpart of the pattern search on the same entries. As a pattern, "5_" would match the
// "50" in two titles and "_" every title; taken literally, neither occurs. Surrounding space is
// still dropped, as " top 50" shows, and an empty query still lists everything.
TEST_F(CatalogRepositoryTest, LiteralJournalSearchMatchesPatternCharactersAsTyped) {
    struct Case {
        const char* query;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"50%", {"Top 50% Review"}},
        {"%", {"Top 50% Review"}},
        {"5_", {}},
        {"_", {}},
        {"\\", {}},
        {" top 50", {"Top 50% Review"}},
        {"",
         {"ECONOMIC Inquiry", "Journal of Economic Studies", "Nature", "Nature", "Quarterly 500",
          "Top 50% Review"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.query);
        EXPECT_EQ(titles(database().catalogs().searchJournalCatalogLiterally(testCase.query, std::nullopt,
                                                                             std::nullopt, 10)),
                  testCase.expected);
    }
}

TEST_F(CatalogRepositoryTest, JournalEntriesComeBackWholeWithOrderedCategories) {
    const auto found = database().catalogs().searchJournalCatalog("journal of economic", JournalIndex::ssci,
                                                                  std::nullopt, 5);
    ASSERT_EQ(found.size(), 1u);
    // Compares every field that the entry's equality covers with the imported original, including
    // its two categories in their given order.
    EXPECT_EQ(found.front(), journals().payload.entries.front());

    const auto quarterly =
        database().catalogs().searchJournalCatalog("quarterly", std::nullopt, std::nullopt, 5);
    ASSERT_EQ(quarterly.size(), 1u);
    // This entry has no category rows, so a query that required a matching category row would lose
    // it.
    EXPECT_EQ(quarterly.front(), journals().payload.entries.back());
    EXPECT_TRUE(quarterly.front().categories.empty());
}

TEST_F(CatalogRepositoryTest, CategoriesAndEntriesOfAnIndex) {
    // Three ssci entries carry "Economics", yet it is listed once, and the names come back sorted.
    EXPECT_EQ(
        database().catalogs().listJournalCatalogCategories(JournalIndex::ssci),
        (std::vector<std::string>{"Economics", "Management", "Multidisciplinary Sciences", "Sociology"}));
    EXPECT_TRUE(database().catalogs().listJournalCatalogCategories(JournalIndex::ahci).empty());

    const auto economics = database().catalogs().listJournalCatalogEntries(JournalIndex::ssci, "Economics");
    // The order is that of the titles, not of the ids: ECONOMIC Inquiry, Journal of Economic
    // Studies, Nature.
    EXPECT_EQ(ids(economics),
              (std::vector<std::string>{"ssci:0095-2583", "ssci:0144-3585", "ssci:0028-0836"}));
    // The category picks the entry but does not cut down its list, and the list keeps the imported
    // order rather than the alphabetical one.
    EXPECT_EQ(economics.back().categories,
              (std::vector<std::string>{"Multidisciplinary Sciences", "Economics"}));
    // Nature is in scie too, but there without this category; the categories belong to the entry
    // of one index, not to the journal.
    EXPECT_TRUE(database().catalogs().listJournalCatalogEntries(JournalIndex::scie, "Economics").empty());
}

TEST_F(CatalogRepositoryTest, JournalIndicesByExactIdentifier) {
    // Space around an identifier is removed, and the trimmed form becomes the key. The first value
    // is an eISSN and the second an ISSN, so both kinds are looked up. Repeats collapse into one
    // key, and unknown or empty values get no key at all.
    const auto indices = database().catalogs().journalIndices(
        {" 1476-4687 ", "0144-3585", "2222-333x", "0144-3585", "9999-9999", ""});
    const std::map<std::string, std::set<JournalIndex>> expected = {
        {"1476-4687", {JournalIndex::scie, JournalIndex::ssci}},
        {"0144-3585", {JournalIndex::ssci}},
    };
    EXPECT_EQ(indices, expected);

    // The lookup keeps letter case: the lowercase "x" above found nothing, while the same
    // identifier with "X" does.
    EXPECT_EQ(database().catalogs().journalIndices({"2222-333X"}),
              (std::map<std::string, std::set<JournalIndex>>{{"2222-333X", {JournalIndex::esci}}}));
    EXPECT_TRUE(database().catalogs().journalIndices({}).empty());
    EXPECT_TRUE(database().catalogs().journalIndices({"  ", "\n"}).empty());
}

TEST_F(CatalogRepositoryTest, TopicHierarchyLevelByLevel) {
    EXPECT_EQ(database().catalogs().listTopicCatalogDomains(),
              (std::vector<std::string>{"Physical Sciences", "Social Sciences"}));
    EXPECT_EQ(database().catalogs().listTopicCatalogFields("Social Sciences"),
              (std::vector<std::string>{"Economics", "Psychology"}));
    // An empty name matches no domain here, unlike in the topic search, where a blank name means
    // no filter.
    EXPECT_TRUE(database().catalogs().listTopicCatalogFields("").empty());
    EXPECT_EQ(database().catalogs().listTopicCatalogSubfields("Social Sciences", "Economics"),
              (std::vector<std::string>{"Finance", "Labor"}));
    // Economics exists only below Social Sciences, so both names have to match together.
    EXPECT_TRUE(database().catalogs().listTopicCatalogSubfields("Physical Sciences", "Economics").empty());

    const auto finance =
        database().catalogs().listTopicCatalogEntries("Social Sciences", "Economics", "Finance");
    EXPECT_EQ(topicIDs(finance), (std::vector<std::string>{"T1", "T2"})); // equal works: by name
    EXPECT_EQ(finance.front(), topics().payload.entries.front());
}

// Every term has to be found, but each may come from a different part of the entry. "MACHINE
// learning" finds T4 through its keywords, since its name has no "machine". Results run by works
// downwards, so the limit of 3 keeps 900, 800 and 700.
TEST_F(CatalogRepositoryTest, TopicSearchNeedsEveryTermWithinTheGivenNames) {
    struct Case {
        const char* name;
        std::string query;
        std::optional<std::string> domain;
        std::optional<std::string> field;
        std::optional<std::string> subfield;
        int limit;
        std::vector<std::string> expected;
    };
    // For "machine-learning, vision" the terms are machine, learning and vision: T4 has all three,
    // while T5 has no "vision" and drops out.
    const Case cases[] = {
        {"everything by works", "", std::nullopt, std::nullopt, std::nullopt, 3, {"T4", "T3", "T5"}},
        {"terms split at hyphen, comma and space",
         "machine-learning, vision",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         10,
         {"T4"}},
        {"keywords count", "MACHINE learning", std::nullopt, std::nullopt, std::nullopt, 10, {"T4", "T5"}},
        {"names narrow",
         "",
         std::string("Social Sciences"),
         std::string("Economics"),
         std::nullopt,
         10,
         {"T3", "T1", "T2"}},
        {"blank names are ignored",
         "banks",
         std::string(" "),
         std::string(""),
         std::string("\t"),
         10,
         {"T2"}},
        {"subfield",
         "",
         std::string("Social Sciences"),
         std::string("Economics"),
         std::string("Labor"),
         10,
         {"T3"}},
        {"names are compared unchanged",
         "",
         std::string("Social Sciences "),
         std::nullopt,
         std::nullopt,
         10,
         {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(topicIDs(database().catalogs().searchTopicCatalog(
                      testCase.query, testCase.domain, testCase.field, testCase.subfield, testCase.limit)),
                  testCase.expected);
    }
}

TEST_F(CatalogRepositoryTest, StoredTopicValuesAreReadLeniently) {
    auto raw = rawConnection();
    // Unless a table is STRICT, SQLite keeps text that is not a number even in an integer column,
    // so a count may really come back as text.
    raw->execute(
        "UPDATE topic_catalog_entries SET works_count = 'n/a', keywords = ' a ,, b,' WHERE id = 'T6';");
    const auto found =
        database().catalogs().listTopicCatalogEntries("Social Sciences", "Psychology", "Cognition");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().worksCount, 0);
    // Splitting at the commas gives " a ", "", " b" and ""; the pieces are trimmed and the empty
    // ones dropped.
    EXPECT_EQ(found.front().keywords, (std::vector<std::string>{"a", "b"}));
}

TEST_F(CatalogRepositoryTest, IncompleteRowsFailTheWholeCall) {
    auto raw = rawConnection();
    // The columns are NOT NULL; a foreign file may still hold odd values.
    raw->execute("UPDATE topic_catalog_entries SET topic_name = CAST(x'' AS BLOB) WHERE id = 'T6';");
    try {
        // T6 has the fewest works and sorts last of six, so the limit of 10 is what keeps the
        // altered row in the result. The five intact rows are not returned in its place.
        database().catalogs().searchTopicCatalog("", std::nullopt, std::nullopt, std::nullopt, 10);
        FAIL() << "expected a failure";
    } catch (const AppError& error) {
        EXPECT_EQ(error, AppError::database("topic 目录记录不完整。"));
    }

    // Changes the index column but not the id, so the failure comes from an index text that
    // matches no known index.
    raw->execute("UPDATE journal_catalog_entries SET journal_index = 'xyz' WHERE id = 'ssci:1234-5678';");
    try {
        database().catalogs().searchJournalCatalog("", std::nullopt, std::nullopt, 10);
        FAIL() << "expected a failure";
    } catch (const AppError& error) {
        // The journal search follows the same rule with its own message: one unreadable row fails
        // the call and is not skipped.
        EXPECT_EQ(error, AppError::database("期刊目录记录不完整。"));
    }
}

} // namespace
} // namespace vellicor
