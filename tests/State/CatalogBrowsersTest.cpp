/*
 * Checks the journal and topic browsers against rows written straight into the catalog tables. A
 * test changes the search text or picks a level, awaits the reload and reads the lists, selections
 * and empty-state texts from the model's state. Journals narrow by index and category, topics by
 * domain, field and subfield; a search works without going through those levels. The last test
 * depends on the fixture's single worker to decide the order in which two searches finish.
 */
#include "BrowseStateTestSupport.h"

#include "Domain/JournalCatalogEntry.h"
#include "Domain/TopicCatalogEntry.h"
#include "State/JournalCatalogBrowser.h"
#include "State/TopicCatalogConcern.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace vellicor {
namespace {

using test::awaitTask;

// Both kinds of row draw their ids from one counter, which starts again at zero for each test.
class CatalogBrowsersTest : public test::BrowseStateTest {
protected:
    // The first journal of a test in ssci gets the id "ssci:1", which also serves as its primary
    // identifier. The title is bound twice, once as shown and once lowered for searching. An empty
    // category writes no category row.
    void addCatalogJournal(const std::string& index, const std::string& title, const std::string& category) {
        const auto id = index + ":" + std::to_string(++m_catalogRows);
        execute("INSERT INTO journal_catalog_entries (id, journal_index, title, search_title, issn, eissn, "
                "publisher_name, languages, primary_identifier, primary_identifier_kind) "
                "VALUES (?, ?, ?, lower(?), NULL, NULL, NULL, NULL, ?, 'issn');",
                {id, index, title, title, id});
        if (!category.empty()) {
            execute("INSERT INTO journal_catalog_entry_categories (entry_id, category, position) VALUES (?, "
                    "?, 0);",
                    {id, category});
        }
    }
    // Each level's name doubles as its id, so equal names land in the same domain, field or
    // subfield. The search text is the lowered topic name alone, so a search cannot match through
    // a domain or field.
    void addCatalogTopic(const std::string& domain, const std::string& field, const std::string& subfield,
                         const std::string& name, long long works) {
        const auto id = "T" + std::to_string(++m_catalogRows);
        execute("INSERT INTO topic_catalog_entries (id, domain_id, domain_name, field_id, field_name, "
                "subfield_id, "
                "subfield_name, topic_id, topic_name, topic_description, keywords, search_text, works_count, "
                "cited_by_count) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, '', lower(?), ?, 0);",
                {id, domain, domain, field, field, subfield, subfield, id, name, name, works});
    }
    JournalCatalogBrowser& journalBrowser() { return m_model->journalCatalogBrowser(); }
    TopicCatalogConcern& topics() { return m_model->topicCatalog(); }
    const JournalSubscriptionsState& journalFields() { return m_model->journalSubscriptions().state(); }
    // Changing the text does not count as a search by itself here; the reload is started and
    // awaited explicitly, so the results are ready on return.
    void searchJournals(const std::string& text) {
        m_model->journalSubscriptions().update(
            [&](JournalSubscriptionsState& state) { state.journalCatalogSearchText = text; });
        awaitTask(journalBrowser().reloadJournalCatalogBrowser());
    }
    void searchTopics(const std::string& text) {
        topics().update([&](TopicCatalogState& state) { state.topicCatalogSearchText = text; });
        awaitTask(topics().reloadTopicCatalogBrowser());
    }
    std::vector<std::string> journalTitles() {
        std::vector<std::string> titles;
        for (const auto& entry : journalFields().journalCatalogResults) {
            titles.push_back(entry.title);
        }
        return titles;
    }
    std::vector<std::string> topicNames() {
        std::vector<std::string> names;
        for (const auto& entry : topics().state().topicCatalogResults) {
            names.push_back(entry.topicName);
        }
        return names;
    }

private:
    int m_catalogRows = 0;
};

TEST_F(CatalogBrowsersTest, JournalLevelsCategoriesAndLiteralSearch) {
    // The titles are picked to expose SQL wildcards. Read as a LIKE pattern, "50%" would also find
    // "Quarterly 500", "a_t" would match the "ast" in "Fast", and "5%0" would match both titles
    // with a 50 in them.
    addCatalogJournal("ssci", "Top 50% Review", "Sociology");
    addCatalogJournal("ssci", "Quarterly 500", "Economics");
    addCatalogJournal("ssci", "Fast_Track Letters", "Economics");
    addCatalogJournal("scie", "Nature", "Multidisciplinary Sciences");
    awaitTask(journalBrowser().reloadJournalCatalogBrowser());
    EXPECT_TRUE(journalFields().journalCatalogCategories.empty());
    EXPECT_TRUE(journalFields().journalCatalogResults.empty());
    EXPECT_EQ(journalFields().journalCatalogEmptyStateMessage(), "先选择索引或输入期刊名搜索。");

    struct Row {
        const char* search;
        std::vector<std::string> titles;
    };
    // " % " shows that the text is trimmed before it is matched, and "NATURE" that case is
    // ignored.
    const std::array rows{
        Row{"50%", {"Top 50% Review"}},
        Row{" % ", {"Top 50% Review"}},
        Row{"_", {"Fast_Track Letters"}},
        Row{"a_t", {}},
        Row{"5%0", {}},
        Row{"NATURE", {"Nature"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.search);
        searchJournals(row.search);
        EXPECT_EQ(journalTitles(), row.titles);
    }
    searchJournals("zzz");
    EXPECT_EQ(journalFields().journalCatalogEmptyStateMessage(), "没有找到匹配的期刊。");

    // The search is cleared first, so what follows comes from the index and category alone.
    searchJournals("");
    awaitTask(journalBrowser().updateJournalCatalogIndex(JournalCatalogFilterIndex::ssci));
    EXPECT_EQ(journalFields().journalCatalogCategories, (std::vector<std::string>{"Economics", "Sociology"}));
    EXPECT_TRUE(journalTitles().empty());
    EXPECT_EQ(journalFields().journalCatalogEmptyStateMessage(), "继续选择学科范畴。");
    awaitTask(journalBrowser().updateJournalCatalogCategory("Economics"));
    // Sorted by title: "Quarterly 500" was inserted first but comes second.
    EXPECT_EQ(journalTitles(), (std::vector<std::string>{"Fast_Track Letters", "Quarterly 500"}));

    // The same index again keeps the category; another index clears it.
    awaitTask(journalBrowser().updateJournalCatalogIndex(JournalCatalogFilterIndex::ssci));
    EXPECT_EQ(journalFields().journalCatalogSelectedCategory, "Economics");
    awaitTask(journalBrowser().updateJournalCatalogIndex(JournalCatalogFilterIndex::scie));
    EXPECT_EQ(journalFields().journalCatalogSelectedCategory, "");
    EXPECT_EQ(journalFields().journalCatalogCategories,
              (std::vector<std::string>{"Multidisciplinary Sciences"}));

    // A category the index no longer has is dropped by the next reload.
    m_model->journalSubscriptions().update(
        [](JournalSubscriptionsState& state) { state.journalCatalogSelectedCategory = "Gone"; });
    awaitTask(journalBrowser().reloadJournalCatalogBrowser());
    EXPECT_EQ(journalFields().journalCatalogSelectedCategory, "");
    EXPECT_TRUE(journalTitles().empty());
    awaitTask(journalBrowser().updateJournalCatalogCategory("Multidisciplinary Sciences"));
    EXPECT_EQ(journalTitles(), std::vector<std::string>{"Nature"});
}

TEST_F(CatalogBrowsersTest, SearchesStopAtEightyRows) {
    for (int number = 0; number < 85; ++number) {
        // Adding 100 gives the numbers three digits throughout, from 100 to 184. With 85 matches,
        // a search that stops at 80 can be told from one that returns everything.
        addCatalogJournal("esci", "Journal " + std::to_string(100 + number), "Area");
        addCatalogTopic("Domain", "Field", "Sub", "Topic " + std::to_string(100 + number), number);
    }
    searchJournals("journal");
    EXPECT_EQ(journalFields().journalCatalogResults.size(), 80U);
    searchTopics("topic");
    EXPECT_EQ(topics().state().topicCatalogResults.size(), 80U);
    // Browsing a whole category or subfield has no limit.
    searchJournals("");
    // The index has to be chosen before the category, since a reload drops a category its index
    // does not have.
    awaitTask(journalBrowser().updateJournalCatalogIndex(JournalCatalogFilterIndex::esci));
    awaitTask(journalBrowser().updateJournalCatalogCategory("Area"));
    EXPECT_EQ(journalFields().journalCatalogResults.size(), 85U);
    searchTopics("");
    awaitTask(topics().updateTopicCatalogDomain("Domain"));
    awaitTask(topics().updateTopicCatalogField("Field"));
    awaitTask(topics().updateTopicCatalogSubfield("Sub"));
    EXPECT_EQ(topics().state().topicCatalogResults.size(), 85U);
}

TEST_F(CatalogBrowsersTest, TopicLevelsClearBelowTheChoiceAndShowTheirEmptyTexts) {
    // The works counts differ from both the insertion order and the alphabet, so the order of
    // search results further down shows what they are sorted by.
    addCatalogTopic("Social Sciences", "Economics", "Finance", "Asset Pricing", 500);
    addCatalogTopic("Social Sciences", "Economics", "Labor", "Wage Dynamics", 800);
    addCatalogTopic("Physical Sciences", "Computer Science", "AI", "Machine Translation", 700);
    // A full state reload fills the domain list too, without a call to the topic browser.
    awaitTask(m_model->reload().reloadState());
    EXPECT_EQ(topics().state().topicCatalogDomains,
              (std::vector<std::string>{"Physical Sciences", "Social Sciences"}));
    // Reads the state anew at each call, so one helper serves the whole walk through the levels.
    const auto emptyText = [this] { return topics().state().topicCatalogEmptyStateMessage(); };
    EXPECT_EQ(emptyText(), "先选择 domain 或输入 topic 名称搜索。");

    awaitTask(topics().updateTopicCatalogDomain("Social Sciences"));
    EXPECT_EQ(topics().state().topicCatalogFields, std::vector<std::string>{"Economics"});
    EXPECT_EQ(emptyText(), "继续选择 field。");
    awaitTask(topics().updateTopicCatalogField("Economics"));
    EXPECT_EQ(topics().state().topicCatalogSubfields, (std::vector<std::string>{"Finance", "Labor"}));
    EXPECT_EQ(emptyText(), "继续选择 subfield。");
    awaitTask(topics().updateTopicCatalogSubfield("Labor"));
    EXPECT_EQ(topicNames(), std::vector<std::string>{"Wage Dynamics"});

    // The same domain keeps the levels below; another one clears them.
    awaitTask(topics().updateTopicCatalogDomain("Social Sciences"));
    EXPECT_EQ(topics().state().topicCatalogSelectedSubfield, "Labor");
    awaitTask(topics().updateTopicCatalogDomain("Physical Sciences"));
    EXPECT_EQ(topics().state().topicCatalogSelectedField, "");
    EXPECT_EQ(topics().state().topicCatalogSelectedSubfield, "");
    EXPECT_TRUE(topics().state().topicCatalogSubfields.empty());
    EXPECT_TRUE(topicNames().empty());

    // A search with only a domain searches that domain; cleared, nothing shows.
    awaitTask(topics().updateTopicCatalogDomain("Social Sciences"));
    searchTopics("a");
    // "Machine Translation" contains an "a" as well but lies in the other domain. The two that
    // remain come by works count, 800 before 500.
    EXPECT_EQ(topicNames(), (std::vector<std::string>{"Wage Dynamics", "Asset Pricing"}));
    searchTopics("zzz");
    EXPECT_EQ(emptyText(), "没有找到匹配的 topic。");
    // White space alone counts as no search, and a domain by itself lists no topics.
    searchTopics("  ");
    EXPECT_TRUE(topicNames().empty());
}

TEST_F(CatalogBrowsersTest, AFailedQueryKeepsTheResultsAndAnOlderSearchNeverWins) {
    addCatalogTopic("Social Sciences", "Economics", "Finance", "Asset Pricing", 500);
    addCatalogTopic("Social Sciences", "Economics", "Labor", "Wage Dynamics", 800);
    addCatalogTopic("Social Sciences", "Economics", "Finance", "Bank Runs", 300);
    searchTopics("asset");
    ASSERT_EQ(topicNames(), std::vector<std::string>{"Asset Pricing"});

    // With one worker the jobs queue up as first gate, "wage" query, second gate, "bank" query.
    // Opening the first gate therefore lets the older search finish while the newer one is still
    // blocked.
    WorkerGate first(*m_model);
    topics().update([](TopicCatalogState& state) { state.topicCatalogSearchText = "wage"; });
    auto older = topics().reloadTopicCatalogBrowser();
    WorkerGate second(*m_model);
    topics().update([](TopicCatalogState& state) { state.topicCatalogSearchText = "bank"; });
    auto newer = topics().reloadTopicCatalogBrowser();
    first.open();
    awaitTask(std::move(older));
    // The older search has ended, but a newer one was started meanwhile, so its "Wage Dynamics" is
    // discarded and the list from "asset" stays.
    EXPECT_EQ(topicNames(), std::vector<std::string>{"Asset Pricing"});
    second.open();
    awaitTask(std::move(newer));
    EXPECT_EQ(topicNames(), std::vector<std::string>{"Bank Runs"});
    // An ordinary search must still get through afterwards; its result is also what the failing
    // query below has to leave in place.
    searchTopics("wage");
    EXPECT_EQ(topicNames(), std::vector<std::string>{"Wage Dynamics"});

    // Without the table the next query fails, which must show as an error message rather than as
    // an empty list.
    execute("DROP TABLE topic_catalog_entries;");
    searchTopics("asset");
    EXPECT_EQ(topicNames(), std::vector<std::string>{"Wage Dynamics"});
    EXPECT_TRUE(m_model->messages().currentErrorMessage().has_value());
}

} // namespace
} // namespace vellicor
