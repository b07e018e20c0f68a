/*
 * Writes topic CSV files into a sandbox, loads them through a ResourceLocator rooted there, and
 * checks which rows become entries, how cells are converted and what the fingerprint depends on.
 * Most tests join the shared header and hierarchy text with a few cells of their own, then call
 * load on a new loader. The last test reads the shipped resources instead and compares the
 * loader's result with the rows the CSV parser finds in the same file.
 */
#include "Retrieval/TopicCatalogResourceLoader.h"

#include "Platform/AppError.h"
#include "Platform/Crypto.h"
#include "Retrieval/TopicCSVParser.h"
#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace vellicor {
namespace {

// Twelve columns, ending in a line break so that a test can append its first row directly.
constexpr const char* topicCatalogHeader =
    "topic_id,topic_name,subfield_id,subfield_name,field_id,field_name,domain_id,"
    "domain_name,topic_description,keywords,works_count,cited_by_count\n";
// Fills the six columns from subfield_id to domain_name. It has no comma at either end, so each
// row has to add its own.
constexpr const char* hierarchy = "1702,Artificial Intelligence,17,Computer Science,3,Physical Sciences";

class TopicCatalogResourceLoaderTest : public test::SandboxTest {
protected:
    // A second call in the same test replaces the file, which the count and fingerprint tests rely
    // on.
    std::filesystem::path writeTopics(const std::string& contents) const {
        return writeFile("TopicCatalog/openalex_topic_hierarchy.csv", contents);
    }
    // Each call builds a new loader and locator, so a result after a rewrite cannot come from an
    // object that saw the earlier file.
    TopicCatalogResourceLoader loader() const {
        return TopicCatalogResourceLoader(ResourceLocator({sandbox()}));
    }
};

TEST_F(TopicCatalogResourceLoaderTest, BuildsCompleteRowsInFileOrder) {
    writeTopics(
        std::string(topicCatalogHeader) + "T10028,Topic Modeling," + hierarchy +
        ",\"Clusters of papers, on topics\",\"deep learning, , neural networks,deep learning\",+17,42\n" +
        " T2 , Second ," + hierarchy + ",,,12.5,1e3\n");
    const auto payload = loader().load();
    ASSERT_EQ(payload.entries.size(), 2u);
    EXPECT_EQ(payload.rowCount, 2);

    // The fields run from the domain down to the topic, the reverse of the file's columns, and the
    // topic id fills both id and topicID. Keywords are split at commas and trimmed; the blank one
    // is dropped, but the repeated "deep learning" stays.
    const TopicCatalogEntry expected{"T10028",
                                     "3",
                                     "Physical Sciences",
                                     "17",
                                     "Computer Science",
                                     "1702",
                                     "Artificial Intelligence",
                                     "T10028",
                                     "Topic Modeling",
                                     "Clusters of papers, on topics",
                                     {"deep learning", "neural networks", "deep learning"},
                                     17,
                                     42};
    EXPECT_EQ(payload.entries[0], expected);

    // Ids and names lose their outer spaces. An empty description becomes nullopt, not an empty
    // string, and the counts 12.5 and 1e3 become 0 without costing the row.
    const auto& second = payload.entries[1];
    EXPECT_EQ(second.id, "T2");
    EXPECT_EQ(second.topicID, "T2");
    EXPECT_EQ(second.topicName, "Second");
    EXPECT_EQ(second.topicDescription, std::nullopt);
    EXPECT_TRUE(second.keywords.empty());
    EXPECT_EQ(second.worksCount, 0);
    EXPECT_EQ(second.citedByCount, 0);
}

TEST_F(TopicCatalogResourceLoaderTest, IncompleteRowsAreDropped) {
    // T5 has just the eight required cells and is kept. T6 is broken in two by the line break in
    // its quoted name: the first part has two cells, and in the second the closing quote opens a
    // quoted part that takes in the remaining commas, leaving a single cell. Neither part is
    // complete.
    writeTopics(std::string(topicCatalogHeader) +
                "T1,No subfield name,1702,,17,Computer Science,3,Physical Sciences\n" +
                "T2,Spaces only,1702,   ,17,Computer Science,3,Physical Sciences\n" + "T3,Too short,1702\n" +
                ",No id," + hierarchy + "\n" + "T5,Optional cells missing," + hierarchy + "\n" +
                "T6,\"Description with\nline break\"," + hierarchy + "\n");
    const auto payload = loader().load();
    ASSERT_EQ(payload.entries.size(), 1u);
    EXPECT_EQ(payload.entries[0].id, "T5");
}

TEST_F(TopicCatalogResourceLoaderTest, CountCellsReadOnlyWholeDecimalNumbers) {
    // One sign and outer spaces are accepted. The largest 64-bit value is read exactly, while one
    // more overflows and gives 0 instead of being held at the maximum.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"17", 17},
        {"+17", 17},
        {"-3", -3},
        {" 8 ", 8},
        {"12.5", 0},
        {"1e3", 0},
        {"", 0},
        {"+", 0},
        {"+-1", 0},
        {"abc", 0},
        {"9223372036854775807", 9223372036854775807},
        {"9223372036854775808", 0},
    };
    for (const auto& [cell, value] : cases) {
        SCOPED_TRACE(cell);
        // The three commas after the hierarchy leave description and keywords empty, so the cell
        // lands in works_count and then in cited_by_count.
        writeTopics(std::string(topicCatalogHeader) + "T1,Name," + hierarchy + ",,,\"" + cell + "\",\"" +
                    cell + "\"\n");
        const auto payload = loader().load();
        ASSERT_EQ(payload.entries.size(), 1u);
        EXPECT_EQ(payload.entries[0].worksCount, value);
        EXPECT_EQ(payload.entries[0].citedByCount, value);
    }
}

TEST_F(TopicCatalogResourceLoaderTest, RepeatedHeaderAndRepeatedTopic) {
    // With topic_name given twice, the first column is used; with T1 given twice, the first row is
    // kept. The count is 1, so it covers kept entries, not data lines. The four optional columns
    // may be absent from the header.
    writeTopics(
        "topic_id,topic_name,topic_name,subfield_id,subfield_name,field_id,field_name,domain_id,domain_name\n"
        "T1,First name,Second name,1702,Artificial Intelligence,17,Computer Science,3,Physical Sciences\n"
        "T1,Repeat,Repeat,1702,Artificial Intelligence,17,Computer Science,3,Physical Sciences\n");
    const auto payload = loader().load();
    ASSERT_EQ(payload.entries.size(), 1u);
    EXPECT_EQ(payload.entries[0].topicName, "First name");
    EXPECT_EQ(payload.rowCount, 1);
}

TEST_F(TopicCatalogResourceLoaderTest, FingerprintIsTheDigestOfTheFileBytes) {
    const auto path = writeTopics(topicCatalogHeader);
    const auto payload = loader().load();
    EXPECT_TRUE(payload.entries.empty());
    EXPECT_EQ(payload.rowCount, 0);
    EXPECT_EQ(payload.fingerprint, sha256Hex(topicCatalogHeader));
    EXPECT_EQ(loader().fingerprint(), payload.fingerprint);

    // An extra blank line changes the bytes but not the rows, so the fingerprint differs while the
    // entries stay equal. Writing the old bytes back restores the old fingerprint.
    writeTopics(std::string(topicCatalogHeader) + "\n");
    EXPECT_NE(loader().fingerprint(), payload.fingerprint);
    EXPECT_EQ(loader().load().entries, payload.entries);
    writeTopics(topicCatalogHeader);
    EXPECT_EQ(loader().fingerprint(), payload.fingerprint);

    // A file without even a header still loads, and its fingerprint is the digest of no bytes.
    writeTopics("");
    EXPECT_EQ(loader().load().fingerprint, sha256Hex(""));
}

TEST_F(TopicCatalogResourceLoaderTest, MissingFileIsAConfigurationError) {
    // The folder exists and holds a CSV file with a valid header, so the error shows that the file
    // is chosen by its name.
    writeFile("TopicCatalog/other.csv", topicCatalogHeader);
    // The unary plus turns both lambdas into plain function pointers; without it their types
    // differ and the braced list would not compile.
    for (const auto& attempt : {+[](const TopicCatalogResourceLoader& l) { l.load(); },
                                +[](const TopicCatalogResourceLoader& l) { l.fingerprint(); }}) {
        try {
            attempt(loader());
            FAIL() << "expected a configuration error";
        } catch (const AppError& error) {
            EXPECT_EQ(error.kind(), AppError::Kind::configuration);
            EXPECT_EQ(error.message(), "找不到内置 topic 目录文件：openalex_topic_hierarchy.csv");
        }
    }
}

TEST_F(TopicCatalogResourceLoaderTest, FileDeeperInTheResourcesIsFound) {
    // The folder differs from the usual TopicCatalog, so the file has to be found by name below
    // the resource root.
    writeFile("Catalogues/Topics/openalex_topic_hierarchy.csv",
              std::string(topicCatalogHeader) + "T1,Name," + hierarchy + "\n");
    EXPECT_EQ(loader().load().rowCount, 1);
}

// The hierarchy file shipped with the application: every row is a complete,
// consistent OpenAlex topic.
TEST(TopicCatalogResourceLoaderShippedTest, EveryShippedRowLoads) {
    const ResourceLocator resources({VELLICOR_TEST_RESOURCES_DIR});
    const auto payload = TopicCatalogResourceLoader(resources).load();
    // Parsing the same file separately gives the number to expect: all rows but the header.
    // Equality means that the loader dropped none as incomplete or repeated.
    const auto rows = TopicCSVParser::parse(test::readFileBytes(
        std::filesystem::path(VELLICOR_TEST_RESOURCES_DIR) / "TopicCatalog/openalex_topic_hierarchy.csv"));
    // Also keeps the unsigned subtraction below from producing an entry count of zero as a pass
    // for a file with only a header.
    ASSERT_GT(rows.size(), 1u);
    EXPECT_EQ(payload.entries.size(), rows.size() - 1);
    EXPECT_EQ(payload.rowCount, static_cast<std::int64_t>(rows.size() - 1));
    EXPECT_GE(payload.entries.size(), 100u);

    const std::map<std::string, std::string> domains{{"1", "Life Sciences"},
                                                     {"2", "Social Sciences"},
                                                     {"3", "Physical Sciences"},
                                                     {"4", "Health Sciences"}};
    const std::regex topicID("T[0-9]{5}");
    std::set<std::string> ids;
    std::map<std::string, std::string> fieldNames, subfieldNames, fieldDomains;
    for (const auto& entry : payload.entries) {
        SCOPED_TRACE(entry.id);
        EXPECT_TRUE(ids.insert(entry.id).second);
        EXPECT_TRUE(std::regex_match(entry.topicID, topicID));
        // Must stop the test here, since at() on the next line throws for an unknown id.
        ASSERT_TRUE(domains.contains(entry.domainID));
        EXPECT_EQ(domains.at(entry.domainID), entry.domainName);
        // A subfield id starts with its field id; names never disagree.
        EXPECT_EQ(entry.subfieldID.substr(0, 2), entry.fieldID);
        // emplace leaves an existing pair alone and returns it, so first->second is the name first
        // seen for this id. A later row with another name for the same id fails the comparison.
        EXPECT_EQ(fieldNames.emplace(entry.fieldID, entry.fieldName).first->second, entry.fieldName);
        EXPECT_EQ(fieldDomains.emplace(entry.fieldID, entry.domainID).first->second, entry.domainID);
        EXPECT_EQ(subfieldNames.emplace(entry.subfieldID, entry.subfieldName).first->second,
                  entry.subfieldName);
    }
    std::set<std::string> usedDomains;
    for (const auto& [field, domain] : fieldDomains) {
        usedDomains.insert(domain);
    }
    EXPECT_EQ(usedDomains.size(), 4u);
    EXPECT_GE(fieldNames.size(), 20u);
    EXPECT_EQ(TopicCatalogResourceLoader(resources).fingerprint(), payload.fingerprint);
}

} // namespace
} // namespace vellicor
