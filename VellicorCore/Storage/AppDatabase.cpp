#include "Storage/AppDatabase.h"

#include "Platform/Timestamp.h"
#include "Storage/SQLiteDatabase.h"

namespace vellicor {

AppDatabase::AppDatabase(AppPaths paths, const CatalogSources& catalogs, NowFunction now)
    : m_paths(std::move(paths))
    , m_now(std::move(now))
    , m_database(std::make_unique<SQLiteDatabase>(m_paths.databaseURL)) {
    // Each step commits its own work and is repeatable, so a failure here
    // leaves a file the next opening completes.
    migrate(*m_database, m_paths);
    seedDefaultsIfNeeded(*m_database, m_paths);
    seedJournalCatalogIfNeeded(*m_database, *catalogs.journals);
    seedTopicCatalogIfNeeded(*m_database, *catalogs.topics);
}

AppDatabase::~AppDatabase() = default;

std::string AppDatabase::timestamp() const {
    return formatTimestamp(m_now());
}

} // namespace vellicor
