#include "Storage/SQLiteDatabase.h"

#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"

#include <string>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellicor {

namespace {

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// SQLite's own lower() maps only ASCII letters, so a search lower-cased with
// Unicode rules would miss titles with capitals such as "É". The connection
// replaces it with the root locale's full mapping (ASCII text keeps the fast path).
void unicodeLower(sqlite3_context* context, int, sqlite3_value** arguments) {
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const int length = sqlite3_value_bytes(arguments[0]);
    if (!text) {
        sqlite3_result_null(context);
        return;
    }
    std::string_view input(text, static_cast<size_t>(length));
    std::string result;
    bool ascii = true;
    for (const char c : input) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    if (ascii) {
        result = asciiLowercased(input);
    } else {
        result = lowercased(repairUTF8(input));
    }
    sqlite3_result_text(context, result.data(), static_cast<int>(result.size()), SQLITE_TRANSIENT);
}

// The database holds the user's research data: only its owner may read it.
// SQLite makes the -wal and -shm files with the mode of the database file,
// so a new database is made 0600 before SQLite opens it, and files an older
// version left readable by others are tightened. Failures here are left to
// SQLite's own open to report.
void keepDatabaseFilesPrivate(const std::filesystem::path& path) {
    const int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (created >= 0) {
        ::close(created);
    }
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string file = path.string() + suffix;
        struct stat status {};
        if (::lstat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
            (status.st_mode & 0077) != 0) {
            ::chmod(file.c_str(), status.st_mode & 0600);
        }
    }
}

} // namespace

struct SQLiteDatabase::Connection {
    sqlite3* handle = nullptr;
    ~Connection() {
        if (handle) {
            sqlite3_close_v2(handle);
        }
    }

    std::string errorText(std::string_view statementPart) const {
        std::string text = "SQLite 执行失败: ";
        if (handle) {
            text += sqlite3_errmsg(handle);
            text += " [";
        } else {
            text = "SQLite 执行失败: 数据库已关闭 [";
        }
        text += statementPart;
        text += "]";
        return text;
    }

    Statement prepare(std::string_view sql, const SQLiteBindings& bindings) const {
        if (!handle) {
            throw AppError::database("SQLite 数据库已关闭。");
        }
        const std::string text(sql);
        sqlite3_stmt* raw = nullptr;
        const int result = sqlite3_prepare_v2(handle, text.c_str(), -1, &raw, nullptr);
        Statement statement(raw);
        if (result != SQLITE_OK || !statement) {
            throw AppError::database(errorText(sql));
        }
        int index = 1;
        for (const auto& value : bindings) {
            int bound = SQLITE_OK;
            const auto& storage = value.storage();
            if (const auto* integer = std::get_if<std::int64_t>(&storage)) {
                bound = sqlite3_bind_int64(statement.get(), index, *integer);
            } else if (const auto* real = std::get_if<double>(&storage)) {
                bound = sqlite3_bind_double(statement.get(), index, *real);
            } else if (const auto* string = std::get_if<std::string>(&storage)) {
                // Bound by length: a text may hold U+0000, which a C string would end at.
                bound = sqlite3_bind_text64(statement.get(), index, string->data(), string->size(),
                                            SQLITE_TRANSIENT, SQLITE_UTF8);
            } else {
                bound = sqlite3_bind_null(statement.get(), index);
            }
            if (bound != SQLITE_OK) {
                throw AppError::database(errorText("bind parameter " + std::to_string(index)));
            }
            ++index;
        }
        return statement;
    }
};

SQLiteDatabase::SQLiteDatabase(const std::filesystem::path& path)
    : m_connection(std::make_unique<Connection>()) {
    keepDatabaseFilesPrivate(path);
    sqlite3* handle = nullptr;
    const int result = sqlite3_open_v2(
        path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (result != SQLITE_OK) {
        if (handle) {
            sqlite3_close(handle);
        }
        throw AppError::database("无法打开 SQLite 数据库。");
    }
    if (!handle) {
        throw AppError::database("SQLite 数据库句柄为空。");
    }
    m_connection->handle = handle;
    // Another process (a second copy of the program, a backup tool) may hold
    // the write lock for a moment: wait for it instead of failing at once.
    sqlite3_busy_timeout(handle, static_cast<int>(busyTimeout.count()));
    sqlite3_create_function_v2(handle, "lower", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, unicodeLower,
                               nullptr, nullptr, nullptr);
    // A failure below destroys m_connection, which closes the handle.
    for (const char* pragma : {"PRAGMA journal_mode=WAL;", "PRAGMA foreign_keys=ON;"}) {
        auto statement = m_connection->prepare(pragma, {});
        const int step = sqlite3_step(statement.get());
        if (step != SQLITE_ROW && step != SQLITE_DONE) {
            throw AppError::database(m_connection->errorText(pragma));
        }
    }
}

SQLiteDatabase::~SQLiteDatabase() = default;

std::vector<SQLiteRow> SQLiteDatabase::query(std::string_view sql, const SQLiteBindings& bindings) {
    auto statement = m_connection->prepare(sql, bindings);
    std::vector<SQLiteRow> rows;
    while (true) {
        const int step = sqlite3_step(statement.get());
        if (step == SQLITE_DONE) {
            return rows;
        }
        if (step != SQLITE_ROW) {
            throw AppError::database(m_connection->errorText(sql));
        }
        SQLiteRow row;
        const int columns = sqlite3_column_count(statement.get());
        for (int column = 0; column < columns; ++column) {
            const char* name = sqlite3_column_name(statement.get(), column);
            if (!name) {
                continue;
            }
            SQLiteValue value;
            switch (sqlite3_column_type(statement.get(), column)) {
            case SQLITE_INTEGER:
                value = SQLiteValue(static_cast<long long>(sqlite3_column_int64(statement.get(), column)));
                break;
            case SQLITE_FLOAT:
                value = SQLiteValue(sqlite3_column_double(statement.get(), column));
                break;
            case SQLITE_TEXT: {
                const auto* text =
                    reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), column));
                // The length is asked after the text, as SQLite documents; it
                // counts every byte, a stored U+0000 included.
                const int length = sqlite3_column_bytes(statement.get(), column);
                if (text) {
                    value = SQLiteValue(repairUTF8(std::string_view(text, static_cast<std::size_t>(length))));
                }
                break;
            }
            default:
                break;
            }
            row.insert_or_assign(name, std::move(value));
        }
        rows.push_back(std::move(row));
    }
}

void SQLiteDatabase::execute(std::string_view sql, const SQLiteBindings& bindings) {
    auto statement = m_connection->prepare(sql, bindings);
    const int step = sqlite3_step(statement.get());
    if (step != SQLITE_ROW && step != SQLITE_DONE) {
        throw AppError::database(m_connection->errorText(sql));
    }
}

std::int64_t SQLiteDatabase::lastInsertRowID() const {
    return m_connection->handle ? sqlite3_last_insert_rowid(m_connection->handle) : 0;
}

std::int64_t SQLiteDatabase::changedRowCount() const {
    return m_connection->handle ? sqlite3_changes64(m_connection->handle) : 0;
}

void SQLiteDatabase::rollbackQuietly() noexcept {
    try {
        execute("ROLLBACK;");
    } catch (...) {
        // The body's or the commit's error is the one the caller must see.
    }
}

} // namespace vellicor
