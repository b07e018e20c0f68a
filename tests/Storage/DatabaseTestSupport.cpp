/*
 * Gives the storage tests a database in a sandbox, catalogues with known contents, and helpers to
 * read tables back. The constructor sets paths and payloads but opens nothing, so a test can still
 * change a payload before the first opening. openDatabase() runs the real AppDatabase on that
 * file, and rawConnection() reaches the same file for plain SQL. count(), text() and dump() work
 * on whichever connection they are given.
 */
#include "DatabaseTestSupport.h"

#include "Platform/Timestamp.h"
#include "Storage/Internal/DatabaseSchema.h"

#include <algorithm>

namespace vellicor::test {

// The text must be a valid timestamp, as the parsed result is dereferenced without a check.
Date at(const char* text) {
    return *parseTimestamp(text);
}

// Tests rely on the order and contents: the front entry has both numbers and two categories, the
// other only an eissn, a title with an umlaut and no categories. The final 2 must match the number
// of entries.
JournalCatalogSeedPayload sampleJournalCatalog() {
    JournalCatalogEntry nature;
    nature.id = "scie:0028-0836";
    nature.index = JournalIndex::scie;
    nature.title = "Nature";
    nature.issn = "0028-0836";
    nature.eissn = "1476-4687";
    nature.publisherName = "Springer Nature";
    nature.categories = {"Multidisciplinary Sciences", "Biology"};
    nature.primaryIdentifier = "0028-0836";
    nature.primaryIdentifierKind = JournalIdentifierKind::issn;

    JournalCatalogEntry online;
    online.id = "esci:2073-4441";
    online.index = JournalIndex::esci;
    online.title = "Ökologie Online";
    online.eissn = "2073-4441";
    online.primaryIdentifier = "2073-4441";
    online.primaryIdentifierKind = JournalIdentifierKind::eissn;
    return {{nature, online}, "journal-fingerprint-1", 2};
}

TopicCatalogSeedPayload sampleTopicCatalog() {
    TopicCatalogEntry first;
    first.id = first.topicID = "T10001";
    first.domainID = "3";
    first.domainName = "Physical Sciences";
    first.fieldID = "19";
    first.fieldName = "Earth and Planetary Sciences";
    first.subfieldID = "1908";
    first.subfieldName = "Geophysics";
    first.topicName = "Earthquake Dynamics";
    first.keywords = {"Seismic", "Faults"};
    first.worksCount = 120;
    first.citedByCount = 3400;
    // Starts as a copy, so domain, field, subfield and counts are shared. Only the second topic
    // has a description, and only the first has keywords.
    TopicCatalogEntry second = first;
    second.id = second.topicID = "T10002";
    second.topicName = "Volcanic Ash";
    second.keywords = {};
    second.topicDescription = "Ash clouds.";
    return {{first, second}, "topic-fingerprint-1", 2};
}

DatabaseTest::DatabaseTest()
    : m_journals(std::make_shared<FakeJournalCatalog>())
    , m_topics(std::make_shared<FakeTopicCatalog>()) {
    AppPathsEnvironment environment{sandbox() / "home", sandbox() / "data", sandbox() / "config"};
    m_paths = AppPaths::live(environment);
    m_journals->payload = sampleJournalCatalog();
    m_topics->payload = sampleTopicCatalog();
}

// Each call makes a new object on the same file, so calling it twice acts like restarting the
// program. The caller owns the result and closes the database by dropping it.
std::unique_ptr<AppDatabase> DatabaseTest::openDatabase(NowFunction now) const {
    return std::make_unique<AppDatabase>(m_paths, catalogs(), std::move(now));
}

std::unique_ptr<SQLiteDatabase> DatabaseTest::rawConnection() const {
    return std::make_unique<SQLiteDatabase>(m_paths.databasePath);
}

// Turns each table into sorted text lines, so two dumps compare equal whatever order rows and
// columns arrive in. A row reads like "id=1;name=<null>;".
std::map<std::string, std::vector<std::string>> DatabaseTest::dump(SQLiteDatabase& database) {
    std::map<std::string, std::vector<std::string>> tables;
    for (const auto& table : DatabaseSchema::existingTableNames(database)) {
        // Creates the entry before any row is read, so an empty table still appears, with an empty
        // list.
        auto& rows = tables[table];
        for (const auto& row : database.query("SELECT * FROM \"" + table + "\";")) {
            std::map<std::string, std::string> ordered;
            for (const auto& [column, value] : row) {
                ordered[column] = value.stringValue().value_or("<null>");
            }
            std::string line;
            for (const auto& [column, value] : ordered) {
                line += column + "=" + value + ";";
            }
            rows.push_back(line);
        }
        std::sort(rows.begin(), rows.end());
    }
    return tables;
}

// Meant for queries with one column, as it takes the first value of the first row. It returns -1
// for no row or a value that is not an integer, which keeps that apart from a real count of 0.
std::int64_t DatabaseTest::count(SQLiteDatabase& database, const std::string& sql,
                                 const SQLiteBindings& bindings) {
    const auto rows = database.query(sql, bindings);
    if (rows.empty() || rows.front().empty()) {
        return -1;
    }
    return rows.front().begin()->second.int64Value().value_or(-1);
}

// Returns no value both for a missing row and for NULL, so a test expecting NULL cannot tell the
// two apart by this call alone.
std::optional<std::string> DatabaseTest::text(SQLiteDatabase& database, const std::string& sql,
                                              const SQLiteBindings& bindings) {
    const auto rows = database.query(sql, bindings);
    if (rows.empty() || rows.front().empty()) {
        return std::nullopt;
    }
    return rows.front().begin()->second.stringValue();
}

} // namespace vellicor::test
