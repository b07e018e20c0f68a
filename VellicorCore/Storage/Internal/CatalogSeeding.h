#pragma once

namespace vellicor {

class JournalCatalogSource;
class SQLiteDatabase;
class TopicCatalogSource;

// The import of the built-in catalogues at opening. Each import replaces its
// catalogue's rows in one transaction; an unchanged catalogue is recognised
// without parsing its files. Throws the source's or the database's AppError.
namespace CatalogSeeding {

// Imports the journal catalogue unless the stored fingerprint matches and
// the table has rows.
void seedJournalCatalogIfNeeded(SQLiteDatabase& database, const JournalCatalogSource& source);
// Imports the topic catalogue unless the fingerprint and both row counts match.
void seedTopicCatalogIfNeeded(SQLiteDatabase& database, const TopicCatalogSource& source);

} // namespace CatalogSeeding

} // namespace vellicor
