#pragma once

#include "Platform/Clock.h"
#include "Storage/AppPaths.h"
#include "Storage/SQLiteDatabase.h"

#include <memory>
#include <mutex>

namespace vellicor {

// The application database's one connection and its lock, with the clock
// that stamps the rows and the file locations the records refer to. The
// record classes run their statements through it; AppDatabase opens it and
// holds it beneath them. Admits one caller at a time. Thread-safe.
class DatabaseConnection {
public:
    // Opens (creating when missing) the file at `paths.databasePath`.
    // Throws AppError::database when it cannot be opened.
    DatabaseConnection(AppPaths paths, NowFunction now);
    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;

    const AppPaths& paths() const { return m_paths; }
    // The injected clock.
    Date now() const { return m_now(); }

    // Runs `work(connection)` while holding the lock and returns its value;
    // what `work` throws passes through. `work` must not call back into the
    // database's operations (the lock is not recursive).
    template <class Work>
    auto withConnection(Work&& work);
    // The same inside BEGIN IMMEDIATE ... COMMIT: when `work` or the commit
    // throws, everything it wrote is rolled back.
    template <class Work>
    auto withTransaction(Work&& work);

private:
    AppPaths m_paths;
    NowFunction m_now;
    std::mutex m_mutex;
    std::unique_ptr<SQLiteDatabase> m_connection; // guarded by m_mutex
};

template <class Work>
auto DatabaseConnection::withConnection(Work&& work) {
    std::lock_guard lock(m_mutex);
    return work(*m_connection);
}

template <class Work>
auto DatabaseConnection::withTransaction(Work&& work) {
    std::lock_guard lock(m_mutex);
    return m_connection->transaction([&] { return work(*m_connection); });
}

} // namespace vellicor
