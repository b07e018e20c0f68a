#pragma once

#include "Storage/AppDatabase.h"
#include "Storage/CatalogSources.h"
#include "Storage/SQLiteDatabase.h"
#include "Support/TemporaryDirectory.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vellicor::test {

// Catalogues held in memory; counts how often they were parsed.
class FakeJournalCatalog : public JournalCatalogSource {
public:
    JournalCatalogSeedPayload payload;
    mutable std::atomic<int> loads{0};
    std::string fingerprint() const override { return payload.fingerprint; }
    JournalCatalogSeedPayload load() const override {
        ++loads;
        return payload;
    }
};

class FakeTopicCatalog : public TopicCatalogSource {
public:
    TopicCatalogSeedPayload payload;
    mutable std::atomic<int> loads{0};
    std::string fingerprint() const override { return payload.fingerprint; }
    TopicCatalogSeedPayload load() const override {
        ++loads;
        return payload;
    }
};

// The time of a stored timestamp text ("2024-05-01T08:00:00.000Z"); the text must parse.
Date at(const char* text);

// Two journals (one without categories, one without an ISSN) and two topics.
JournalCatalogSeedPayload sampleJournalCatalog();
TopicCatalogSeedPayload sampleTopicCatalog();

// A sandbox with application folders and small fake catalogues; opens the
// application database on demand.
class DatabaseTest : public SandboxTest {
protected:
    DatabaseTest();

    const AppPaths& paths() const { return m_paths; }
    CatalogSources catalogs() const { return {m_journals, m_topics}; }
    FakeJournalCatalog& journals() { return *m_journals; }
    FakeTopicCatalog& topics() { return *m_topics; }

    // Opens (migrating and seeding) the database file; throws like the application.
    std::unique_ptr<AppDatabase> openDatabase(NowFunction now = systemNow()) const;
    // A raw connection to the same file, for looking underneath the service.
    std::unique_ptr<SQLiteDatabase> rawConnection() const;

    // Every row of every table, as text, for comparing whole files.
    static std::map<std::string, std::vector<std::string>> dump(SQLiteDatabase& database);
    static std::int64_t count(SQLiteDatabase& database, const std::string& sql,
                              const SQLiteBindings& bindings = {});
    static std::optional<std::string> text(SQLiteDatabase& database, const std::string& sql,
                                           const SQLiteBindings& bindings = {});

private:
    AppPaths m_paths;
    std::shared_ptr<FakeJournalCatalog> m_journals;
    std::shared_ptr<FakeTopicCatalog> m_topics;
};

} // namespace vellicor::test
