#pragma once

#include <string_view>

namespace vellicor {

class SQLiteDatabase;

// The base tables and indexes of the current layout. Every function runs on
// the connection it is given and throws AppError::database for a rejected
// statement.
namespace DatabaseSchema {

// Creates every base table and index that is missing (never inside a
// transaction). A failing statement stops the run; the next opening
// repeats it from the start.
void createCurrentSchema(SQLiteDatabase& database);

// Creates one base table or index by name (IF NOT EXISTS).
void createTable(SQLiteDatabase& database, std::string_view table);
void createIndex(SQLiteDatabase& database, std::string_view index);

// Keeps exactly one of the two Zotero sync indexes: the collection form
// when zotero_library_syncs has collection_key, else the older form.
void ensureZoteroLibrarySyncIndexes(SQLiteDatabase& database);

} // namespace DatabaseSchema

} // namespace vellicor
