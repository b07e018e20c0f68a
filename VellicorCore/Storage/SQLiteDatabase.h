#pragma once

#include "Storage/SQLiteValue.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vellicor {

// The only door to SQLite: one connection to one file, in WAL mode with
// foreign keys on, waiting up to `busyTimeout` for a lock another connection
// holds. Texts are bound and read by their byte length, so a U+0000 inside
// one is kept. Every statement is compiled, bound, stepped and finalized
// within its call; nothing is cached. Every failure is AppError::database
// with the text "SQLite 执行失败: <message> [<statement>]". The connection
// is opened in serialized mode, but callers use it one at a time (AppDatabase
// serialises every call), since lastInsertRowID and changedRowCount describe
// the connection's most recent statement.
class SQLiteDatabase {
public:
    static constexpr std::chrono::milliseconds busyTimeout{5000};

    // Opens or creates the file, which with its -wal and -shm files only the
    // owner may read or write (0600, existing ones tightened); throws AppError::database
    // ("无法打开 SQLite 数据库。" when SQLite refuses the path).
    explicit SQLiteDatabase(const std::filesystem::path& path);
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    // Runs the first statement of `sql` with positional bindings and returns
    // every row. Throws AppError::database.
    std::vector<SQLiteRow> query(std::string_view sql, const SQLiteBindings& bindings = {});

    // Runs the first statement of `sql` for one step; a statement that yields
    // rows is accepted. Throws AppError::database.
    void execute(std::string_view sql, const SQLiteBindings& bindings = {});

    // Runs `body` inside BEGIN IMMEDIATE ... COMMIT and returns its value.
    // When the body or the commit throws, the work is rolled back (a failing
    // rollback is ignored) and that error is rethrown. Transactions do not nest.
    template <class Body>
    std::invoke_result_t<Body&> transaction(Body&& body);

    // Row id of the most recent successful insert; 0 before any.
    std::int64_t lastInsertRowID() const;
    // Rows changed by the most recent statement.
    std::int64_t changedRowCount() const;

private:
    void rollbackQuietly() noexcept;

    struct Connection;
    std::unique_ptr<Connection> m_connection;
};

template <class Body>
std::invoke_result_t<Body&> SQLiteDatabase::transaction(Body&& body) {
    execute("BEGIN IMMEDIATE TRANSACTION;");
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
            body();
            execute("COMMIT;");
        } else {
            auto result = body();
            execute("COMMIT;");
            return result;
        }
    } catch (...) {
        rollbackQuietly();
        throw;
    }
}

} // namespace vellicor
