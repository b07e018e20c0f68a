#include "Retrieval/JournalCatalogResourceLoader.h"

#include "Platform/AppError.h"
#include "Platform/Crypto.h"
#include "Platform/EnumText.h"
#include "Retrieval/CSVParser.h"
#include "Retrieval/ISSNParser.h"
#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vellicor {
namespace {

constexpr const char* journalCatalogHeader =
    "Journal title,ISSN,eISSN,Publisher name,Languages,Web of Science Categories\n";

class JournalCatalogResourceLoaderTest : public test::SandboxTest {
protected:
    // One file per index under "JournalCatalog", each with the header and
    // the given body (empty body: header only).
    void writeCatalog(const std::string& ssci = "", const std::string& ahci = "",
                      const std::string& scie = "", const std::string& esci = "") const {
        const std::string bodies[] = {ssci, ahci, scie, esci};
        int i = 0;
        for (const JournalIndex index : enumAllCases<JournalIndex>()) {
            writeFile(fileFor(index), journalCatalogHeader + bodies[i++]);
        }
    }

    static std::filesystem::path fileFor(JournalIndex index) {
        return std::filesystem::path("JournalCatalog") /
               (std::string(JournalCatalogResourceLoader::resourceName(index)) + ".csv");
    }

    JournalCatalogResourceLoader loader() const {
        return JournalCatalogResourceLoader(ResourceLocator({sandbox()}));
    }
};

TEST_F(JournalCatalogResourceLoaderTest, BuildsEntriesFileByFileInRowOrder) {
    writeCatalog(
        "\"Economics, Applied\",0317-8471,1476-4687,  Elsevier ,English,Economics | Management|Economics||\n"
        "Second,,1476-4687,,,\n",
        "", "Nature,0028-0836,1476-4687,Springer Nature,English,Multidisciplinary Sciences\n",
        "Open Review,,2434-561x,,,\n");
    const auto payload = loader().load();
    ASSERT_EQ(payload.entries.size(), 4u);
    EXPECT_EQ(payload.rowCount, 4);

    const auto& first = payload.entries[0];
    EXPECT_EQ(first.id, "ssci:0317-8471");
    EXPECT_EQ(first.index, JournalIndex::ssci);
    EXPECT_EQ(first.title, "Economics, Applied");
    EXPECT_EQ(first.issn, "0317-8471");
    EXPECT_EQ(first.eissn, "1476-4687");
    EXPECT_EQ(first.publisherName, "Elsevier");
    EXPECT_EQ(first.languages, "English");
    EXPECT_EQ(first.categories, (std::vector<std::string>{"Economics", "Management"}));
    EXPECT_EQ(first.primaryIdentifier, "0317-8471");
    EXPECT_EQ(first.primaryIdentifierKind, JournalIdentifierKind::issn);

    const auto& second = payload.entries[1];
    EXPECT_EQ(second.id, "ssci:1476-4687");
    EXPECT_EQ(second.issn, std::nullopt);
    EXPECT_EQ(second.primaryIdentifierKind, JournalIdentifierKind::eissn);
    EXPECT_EQ(second.publisherName, std::nullopt);
    EXPECT_EQ(second.languages, std::nullopt);
    EXPECT_TRUE(second.categories.empty());

    // The same journal in another index is another entry.
    EXPECT_EQ(payload.entries[2].id, "scie:0028-0836");
    EXPECT_EQ(payload.entries[3].id, "esci:2434-561X");
    EXPECT_EQ(payload.entries[3].eissn, "2434-561X");
}

TEST_F(JournalCatalogResourceLoaderTest, RowsWithoutTitleOrIdentifierGiveNoEntry) {
    writeCatalog("No identifiers,,,Publisher,English,Economics\n"
                 "Broken ISSN,12-34,n/a,,,\n"
                 "   ,0317-8471,,,,\n"
                 "Short row\n"
                 "Kept,0317 8471,,,,\n"
                 "Falls back,not-an-issn-at-all,1476-4687,,,\n");
    const auto payload = loader().load();
    ASSERT_EQ(payload.entries.size(), 2u);
    EXPECT_EQ(payload.entries[0].title, "Kept");
    EXPECT_EQ(payload.entries[0].issn, "0317-8471");
    EXPECT_EQ(payload.entries[1].id, "ssci:1476-4687");
    EXPECT_EQ(payload.entries[1].issn, std::nullopt);
    EXPECT_EQ(payload.entries[1].primaryIdentifierKind, JournalIdentifierKind::eissn);
}

// A catalogue file placed by the user gave an ISSN holding a replacement
// character (or any eight characters), which became a journal's identifier.
TEST_F(JournalCatalogResourceLoaderTest, HostileISSNCellsAreNoIdentifiers) {
    writeCatalog("Replacement,0317-847\xEF\xBF\xBD,,,,\n"
                 "Broken byte,0317-847\xff,,,,\n"
                 "Full width,０３１７-８４７１,,,,\n"
                 "Check digit,0317-8472,,,,\n"
                 "Letters,ABCD-EFGH,,,,\n"
                 "Control,0317\x01"
                 "8471,,,,\n"
                 "Huge," +
                 std::string(100000, '0') +
                 ",,,,\n"
                 "Falls back to eISSN,0317-847\xEF\xBF\xBD,1476-4687,,,\n"
                 "Keeps its ISSN,0317-8471,1476-468\xEF\xBF\xBD,,,\n");
    const auto payload = loader().load();
    ASSERT_EQ(payload.entries.size(), 2u);
    EXPECT_EQ(payload.entries[0].title, "Falls back to eISSN");
    EXPECT_EQ(payload.entries[0].issn, std::nullopt);
    EXPECT_EQ(payload.entries[0].primaryIdentifier, "1476-4687");
    EXPECT_EQ(payload.entries[1].title, "Keeps its ISSN");
    EXPECT_EQ(payload.entries[1].primaryIdentifier, "0317-8471");
    EXPECT_EQ(payload.entries[1].eissn, std::nullopt);
    for (const auto& entry : payload.entries) {
        EXPECT_TRUE(ISSNParser::isValid(entry.primaryIdentifier)) << entry.primaryIdentifier;
    }
}

TEST_F(JournalCatalogResourceLoaderTest, RepeatedIdKeepsTheFirstRow) {
    writeCatalog("First,0317-8471,,,,\nRepeat,0317-8471,1476-4687,,,\nOther,0028-0836,,,,\n");
    const auto payload = loader().load();
    ASSERT_EQ(payload.entries.size(), 2u);
    EXPECT_EQ(payload.entries[0].title, "First");
    EXPECT_EQ(payload.entries[1].title, "Other");
    EXPECT_EQ(payload.rowCount, 2);
}

TEST_F(JournalCatalogResourceLoaderTest, HeaderWithByteOrderMarkAndOtherColumnOrder) {
    for (const JournalIndex index : enumAllCases<JournalIndex>()) {
        writeFile(fileFor(index), "\xEF\xBB\xBF"
                                  "eISSN,Extra,Journal title,Journal title\r\n"
                                  "1476-4687,x,Nature,Ignored\r\n");
    }
    const auto payload = loader().load();
    ASSERT_EQ(payload.entries.size(), 4u);
    // A repeated header name reads its first column.
    EXPECT_EQ(payload.entries[0].title, "Nature");
    EXPECT_EQ(payload.entries[0].id, "ssci:1476-4687");
}

TEST_F(JournalCatalogResourceLoaderTest, FingerprintCombinesTheFileDigestsInIndexOrder) {
    writeCatalog("A,0317-8471,,,,\n", "B,0028-0836,,,,\n");
    std::string parts;
    for (const JournalIndex index : enumAllCases<JournalIndex>()) {
        parts += (parts.empty() ? "" : "|") + std::string(enumText(index)) + ":" +
                 sha256Hex(test::readFileBytes(sandbox() / fileFor(index)));
    }
    const auto payload = loader().load();
    EXPECT_EQ(payload.fingerprint, sha256Hex(parts));
    EXPECT_EQ(payload.fingerprint.size(), 64u);
    EXPECT_EQ(loader().fingerprint(), payload.fingerprint);
    EXPECT_EQ(loader().load(), payload);
}

TEST_F(JournalCatalogResourceLoaderTest, AnyByteChangeChangesTheFingerprint) {
    writeCatalog("A,0317-8471,,,,\n");
    const auto before = loader().fingerprint();
    std::set<std::string> seen{before};
    for (const JournalIndex index : enumAllCases<JournalIndex>()) {
        SCOPED_TRACE(std::string(enumText(index)));
        const auto path = sandbox() / fileFor(index);
        const auto original = test::readFileBytes(path);
        writeFile(fileFor(index), original + " ");
        EXPECT_TRUE(seen.insert(loader().fingerprint()).second);
        writeFile(fileFor(index), original);
        EXPECT_EQ(loader().fingerprint(), before);
    }
    // Even a change that parses to the same rows.
    writeFile(fileFor(JournalIndex::ssci), std::string(journalCatalogHeader) + "A,0317-8471,,,,\r\n");
    EXPECT_NE(loader().fingerprint(), before);
}

TEST_F(JournalCatalogResourceLoaderTest, MissingFileNamesTheFile) {
    writeCatalog();
    std::filesystem::remove(sandbox() / fileFor(JournalIndex::scie));
    for (const auto& attempt : {+[](const JournalCatalogResourceLoader& l) { l.load(); },
                                +[](const JournalCatalogResourceLoader& l) { l.fingerprint(); }}) {
        try {
            attempt(loader());
            FAIL() << "expected a configuration error";
        } catch (const AppError& error) {
            EXPECT_EQ(error.kind(), AppError::Kind::configuration);
            EXPECT_EQ(error.message(), "找不到内置期刊目录文件：Science Citation Index Expanded (SCIE).csv");
        }
    }
}

TEST_F(JournalCatalogResourceLoaderTest, FindsFilesAtTheRootOrDeeperInTheResources) {
    writeCatalog("A,0317-8471,,,,\n");
    std::filesystem::rename(sandbox() / fileFor(JournalIndex::ssci),
                            sandbox() / JournalCatalogResourceLoader::resourceName(JournalIndex::ssci) +=
                            ".csv");
    std::filesystem::create_directories(sandbox() / "Nested/.hidden");
    std::filesystem::rename(
        sandbox() / fileFor(JournalIndex::esci),
        sandbox() / "Nested/.hidden" /
            (std::string(JournalCatalogResourceLoader::resourceName(JournalIndex::esci)) + ".csv"));
    const auto payload = loader().load();
    ASSERT_EQ(payload.entries.size(), 1u);
    EXPECT_EQ(payload.entries[0].id, "ssci:0317-8471");
}

TEST_F(JournalCatalogResourceLoaderTest, HeaderOnlyAndEmptyFilesGiveNoEntries) {
    writeCatalog();
    writeFile(fileFor(JournalIndex::ahci), "");
    const auto payload = loader().load();
    EXPECT_TRUE(payload.entries.empty());
    EXPECT_EQ(payload.rowCount, 0);
    EXPECT_EQ(payload.fingerprint.size(), 64u);
}

// The catalogue files shipped with the application: every row is a usable,
// correctly identified journal.
TEST(JournalCatalogResourceLoaderShippedTest, EveryShippedRowLoadsWithValidIdentifiers) {
    const ResourceLocator resources({VELLICOR_TEST_RESOURCES_DIR});
    const auto payload = JournalCatalogResourceLoader(resources).load();

    std::size_t dataRows = 0;
    for (const JournalIndex index : enumAllCases<JournalIndex>()) {
        SCOPED_TRACE(std::string(enumText(index)));
        const auto path = std::filesystem::path(VELLICOR_TEST_RESOURCES_DIR) / "JournalCatalog" /
                          (std::string(JournalCatalogResourceLoader::resourceName(index)) + ".csv");
        const auto rows = CSVParser::parse(test::readFileBytes(path));
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.front(), (std::vector<std::string>{"Journal title", "ISSN", "eISSN", "Publisher name",
                                                          "Languages", "Web of Science Categories"}));
        const std::size_t rowsOfIndex = rows.size() - 1;
        EXPECT_GE(rowsOfIndex, 50u);
        dataRows += rowsOfIndex;
        for (std::size_t i = 1; i < rows.size(); ++i) {
            SCOPED_TRACE(rows[i].front());
            ASSERT_EQ(rows[i].size(), rows.front().size());
            for (const auto& identifier : {rows[i][1], rows[i][2]}) {
                if (!identifier.empty()) {
                    EXPECT_TRUE(ISSNParser::isValid(identifier)) << identifier;
                    EXPECT_EQ(ISSNParser::normalized(identifier), identifier);
                }
            }
            EXPECT_FALSE(rows[i][3].empty());
            EXPECT_FALSE(rows[i][5].empty());
        }
    }
    // No row is dropped or repeated.
    EXPECT_EQ(payload.entries.size(), dataRows);
    EXPECT_EQ(payload.rowCount, static_cast<std::int64_t>(dataRows));
    std::set<std::string> ids;
    for (const auto& entry : payload.entries) {
        EXPECT_TRUE(ids.insert(entry.id).second) << entry.id;
        EXPECT_FALSE(entry.categories.empty()) << entry.id;
    }
    EXPECT_EQ(JournalCatalogResourceLoader(resources).fingerprint(), payload.fingerprint);
}

} // namespace
} // namespace vellicor
