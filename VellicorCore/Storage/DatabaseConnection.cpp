/*
 * Opens the application database's connection and stores its clock and paths.
 */
#include "Storage/DatabaseConnection.h"

namespace vellicor {

// m_connection reads m_paths, not `paths`, which is already moved from; m_paths must stay declared
// before it.
DatabaseConnection::DatabaseConnection(AppPaths paths, NowFunction now)
    : m_paths(std::move(paths))
    , m_now(std::move(now))
    , m_connection(std::make_unique<SQLiteDatabase>(m_paths.databasePath)) {}

} // namespace vellicor
