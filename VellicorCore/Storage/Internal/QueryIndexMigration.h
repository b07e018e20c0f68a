#pragma once

namespace vellicor {

class SQLiteDatabase;

namespace DatabaseSchema {

// The indexes of the paper browser's, the dashboard's and the report reads
// (additive, repeatable).
void migrateQueryIndexes(SQLiteDatabase& database); // 27

} // namespace DatabaseSchema

} // namespace vellicor
