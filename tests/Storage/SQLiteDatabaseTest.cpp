/*
 * Exercises the SQLite connection wrapper on real database files: connection settings, binding and
 * reading values, error texts, transactions and file permissions. Tests reach the wrapper through
 * db(), which opens test.db and creates the items table on its first call, then keeps returning
 * that connection. Expected failures run inside messageOf, which turns an AppError into its
 * message so that the full text can be compared. Where a test needs a competing connection to
 * test.db, db() has to run first so that the table is set up before the lock is taken.
 */
#include "Storage/SQLiteDatabase.h"

#include "Platform/AppError.h"
#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <stdexcept>
#include <string>

namespace vellicor {
namespace {

class SQLiteDatabaseTest : public test::SandboxTest {
protected:
    // The table is created only when the file is first opened, because a second CREATE TABLE items
    // on it would fail. Tests that expect row id 1 rely on the table starting empty.
    SQLiteDatabase& db() {
        if (!m_db) {
            m_db = std::make_unique<SQLiteDatabase>(sandbox() / "test.db");
            m_db->execute("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, amount REAL, data BLOB);");
        }
        return *m_db;
    }

    // Only AppError is caught, so another exception type leaves the helper and fails the test
    // there. A body that throws nothing records a failure and yields an empty string, which lets
    // the rest of the test run.
    static std::string messageOf(const std::function<void()>& body) {
        try {
            body();
        } catch (const AppError& error) {
            // This must be EXPECT, since a fatal ASSERT returns without a value and does not
            // compile in a function that returns a string.
            EXPECT_EQ(error.kind(), AppError::Kind::database);
            return error.message();
        }
        ADD_FAILURE() << "no AppError thrown";
        return {};
    }

private:
    std::unique_ptr<SQLiteDatabase> m_db;
};

TEST_F(SQLiteDatabaseTest, OpensInWALModeWithForeignKeysOn) {
    auto rows = db().query("PRAGMA journal_mode;");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["journal_mode"], SQLiteValue("wal"));
    rows = db().query("PRAGMA foreign_keys;");
    EXPECT_EQ(rows[0]["foreign_keys"], SQLiteValue(1));
}

TEST_F(SQLiteDatabaseTest, WaitsForABusyDatabaseInsteadOfFailingAtOnce) {
    // SQLite reports this setting in milliseconds and names the column timeout, not busy_timeout.
    EXPECT_EQ(db().query("PRAGMA busy_timeout;").at(0).at("timeout"),
              SQLiteValue(static_cast<long long>(SQLiteDatabase::busyTimeout.count())));
    // The comparison above would also hold for a timeout of zero, so the constant needs its own
    // lower bound.
    EXPECT_GE(SQLiteDatabase::busyTimeout, std::chrono::seconds(1));
}

TEST_F(SQLiteDatabaseTest, TextWithANulCharacterIsStoredAndReadWhole) {
    using namespace std::string_literals;
    // The s suffix keeps the full length of each literal. As a plain C string, the first one would
    // end after the 6 characters of "before".
    const std::string texts[] = {
        "before\0after"s, "\0"s, "\0leading"s, "trailing\0"s, "中\0文\0\0"s, std::string(1000, '\0'),
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        db().execute("INSERT INTO items (name) VALUES (?);", {text});
        const auto id = db().lastInsertRowID();
        // length() on text stops at the first NUL and counts characters, so the cast to BLOB is
        // needed to get the stored bytes. The first text gives 12 bytes: 6, the NUL and 5.
        const auto rows =
            db().query("SELECT name, length(CAST(name AS BLOB)) AS bytes FROM items WHERE id = ?;",
                       {static_cast<long long>(id)});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].at("name"), SQLiteValue(text));
        EXPECT_EQ(rows[0].at("bytes"), SQLiteValue(static_cast<long long>(text.size())));
    }
}

TEST_F(SQLiteDatabaseTest, OpeningInsideMissingFolderFails) {
    // SQLite creates a missing database file but not its parent folder, so the open itself fails.
    EXPECT_EQ(messageOf([&] { SQLiteDatabase(sandbox() / "missing" / "x.db"); }), "无法打开 SQLite 数据库。");
}

TEST_F(SQLiteDatabaseTest, BindsAndReadsEveryValueKind) {
    db().execute("INSERT INTO items (name, amount, data) VALUES (?, ?, x'00ff');", {"论文/α", 2.5});
    EXPECT_EQ(db().lastInsertRowID(), 1);
    // A default SQLiteValue binds as NULL. The 7 is bound as an integer to see what the REAL
    // column makes of it.
    db().execute("INSERT INTO items (name, amount) VALUES (?, ?);", {SQLiteValue(), 7});
    EXPECT_EQ(db().lastInsertRowID(), 2);

    // The checks below go by position, and SQLite promises no row order without ORDER BY.
    const auto rows = db().query("SELECT id, name, amount, data FROM items ORDER BY id;");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("id"), SQLiteValue(1));
    EXPECT_EQ(rows[0].at("name"), SQLiteValue("论文/α"));
    EXPECT_EQ(rows[0].at("amount"), SQLiteValue(2.5));
    EXPECT_TRUE(rows[0].at("data").isNull()); // BLOB reads as NULL
    EXPECT_TRUE(rows[1].at("name").isNull());
    EXPECT_EQ(rows[1].at("amount"), SQLiteValue(7.0)); // REAL affinity
    EXPECT_TRUE(db().query("SELECT * FROM items WHERE id = ?;", {99}).empty());
}

TEST_F(SQLiteDatabaseTest, NumberInTextColumnReadsAsText) {
    // The value column has no declared type, so SQLite stores 42 as an integer, 3.0 as a real and
    // '0.60' as text without converting them. The change to text therefore happens in
    // stringValue(), and the quoted number keeps its trailing zero.
    db().execute("CREATE TABLE settings (key TEXT, value);");
    db().execute("INSERT INTO settings VALUES ('a', 42), ('b', 3.0), ('c', '0.60');");
    const auto rows = db().query("SELECT key, value FROM settings ORDER BY key;");
    EXPECT_EQ(rows[0].at("value").stringValue(), "42");
    EXPECT_EQ(rows[1].at("value").stringValue(), "3.0");
    EXPECT_EQ(rows[2].at("value").stringValue(), "0.60");
}

TEST_F(SQLiteDatabaseTest, LowerFollowsUnicodeRules) {
    // The built-in lower() folds only ASCII letters by default, so the accented capitals show that
    // this connection uses a Unicode-aware version.
    const auto rows =
        db().query("SELECT lower('Économie ÄRZTE Straße') AS a, lower('ABC') AS b, lower(NULL) AS c, "
                   "lower(12) AS d;");
    EXPECT_EQ(rows[0].at("a"), SQLiteValue("économie ärzte straße"));
    EXPECT_EQ(rows[0].at("b"), SQLiteValue("abc"));
    EXPECT_TRUE(rows[0].at("c").isNull());
    EXPECT_EQ(rows[0].at("d"), SQLiteValue("12"));
}

TEST_F(SQLiteDatabaseTest, DuplicateColumnNamesKeepTheLaterValue) {
    // A row stores values by column name, so both columns share one entry and 'two' replaces the
    // 1.
    const auto rows = db().query("SELECT 1 AS v, 'two' AS v;");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].size(), 1u);
    EXPECT_EQ(rows[0].at("v"), SQLiteValue("two"));
}

TEST_F(SQLiteDatabaseTest, RunsOnlyTheFirstStatementAndAcceptsSelectInExecute) {
    // Anything after the first statement is ignored without an error, so only 'one' is inserted.
    // Several statements need several calls.
    db().execute("INSERT INTO items (name) VALUES ('one'); INSERT INTO items (name) VALUES ('two');");
    EXPECT_EQ(db().query("SELECT COUNT(*) AS n FROM items;")[0].at("n"), SQLiteValue(1));
    EXPECT_NO_THROW(db().execute("SELECT * FROM items;"));
}

TEST_F(SQLiteDatabaseTest, ErrorTextsNameTheStatement) {
    // The message joins SQLite's own text with the failing SQL in brackets. A failed bind shows
    // the parameter number there instead, counted from 1.
    EXPECT_EQ(messageOf([&] { db().execute("INSERT INTO nowhere VALUES (1);"); }),
              "SQLite 执行失败: no such table: nowhere [INSERT INTO nowhere VALUES (1);]");
    EXPECT_EQ(messageOf([&] {
                  db().execute("SELECT ? + ?;", {1, 2, 3});
              }),
              "SQLite 执行失败: column index out of range [bind parameter 3]");
    // Blank text compiles to no statement while SQLite itself reports success, and "not an error"
    // is its text for the success code.
    EXPECT_EQ(messageOf([&] { db().query("   "); }), "SQLite 执行失败: not an error [   ]");
    db().execute("CREATE TABLE uniq (v TEXT UNIQUE);");
    db().execute("INSERT INTO uniq VALUES ('a');");
    EXPECT_EQ(messageOf([&] { db().execute("INSERT INTO uniq VALUES (?);", {"a"}); }),
              "SQLite 执行失败: UNIQUE constraint failed: uniq.v [INSERT INTO uniq VALUES (?);]");
    // The connection stays usable after failures.
    EXPECT_NO_THROW(db().execute("INSERT INTO uniq VALUES ('b');"));
    // The count belongs to the latest INSERT and is not a running total, as the table holds two
    // rows by now.
    EXPECT_EQ(db().changedRowCount(), 1);
}

TEST_F(SQLiteDatabaseTest, TransactionCommitsAndReturnsTheBodysValue) {
    const auto id = db().transaction([&] {
        db().execute("INSERT INTO items (name) VALUES ('kept');");
        return db().lastInsertRowID();
    });
    EXPECT_EQ(id, 1);
    EXPECT_EQ(db().query("SELECT name FROM items;").size(), 1u);
}

TEST_F(SQLiteDatabaseTest, ThrowingBodyRollsBackAndItsErrorReachesTheCaller) {
    EXPECT_THROW(db().transaction([&] {
        db().execute("INSERT INTO items (name) VALUES ('lost');");
        throw std::runtime_error("body failed");
    }),
                 std::runtime_error);
    EXPECT_TRUE(db().query("SELECT * FROM items;").empty());
    // A nested BEGIN is refused, and the outer work is rolled back as well.
    EXPECT_THROW(db().transaction([&] {
        // This row is written before the inner call throws, so the empty table below can only come
        // from rolling back the outer transaction.
        db().execute("INSERT INTO items (name) VALUES ('outer');");
        db().transaction([] {});
    }),
                 AppError);
    EXPECT_TRUE(db().query("SELECT * FROM items;").empty());
}

TEST_F(SQLiteDatabaseTest, FailingCommitRollsBackAndThrowsTheCommitError) {
    db().execute("CREATE TABLE parent (id INTEGER PRIMARY KEY);");
    // Deferring the constraint moves the foreign key check from the INSERT to the COMMIT, which is
    // the only way here to make the commit itself fail. It also needs foreign_keys to be on.
    db().execute(
        "CREATE TABLE child (parent_id INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);");
    const auto message = messageOf([&] {
        db().transaction([&] {
            db().execute("INSERT INTO items (name) VALUES ('lost');");
            db().execute("INSERT INTO child VALUES (42);");
        });
    });
    // COMMIT in the brackets shows that the rollback did not replace the original error.
    EXPECT_EQ(message, "SQLite 执行失败: FOREIGN KEY constraint failed [COMMIT;]");
    // SQLite keeps the transaction open after this kind of failed COMMIT, so without a rollback
    // this connection would still see both rows.
    EXPECT_TRUE(db().query("SELECT * FROM items;").empty());
    EXPECT_TRUE(db().query("SELECT * FROM child;").empty());
}

TEST_F(SQLiteDatabaseTest, AnotherWriterMakesBeginFailAtOnce) {
    // Creates the file and table before the other connection takes the write lock. Otherwise the
    // CREATE TABLE inside db() would meet the lock, and the message would name that statement.
    db();
    SQLiteDatabase other(sandbox() / "test.db");
    other.execute("BEGIN IMMEDIATE TRANSACTION;");
    const auto message = messageOf([&] { db().transaction([] {}); });
    EXPECT_EQ(message, "SQLite 执行失败: database is locked [BEGIN IMMEDIATE TRANSACTION;]");
    other.execute("ROLLBACK;");
}

// Masks off the file type bits that st_mode also carries. If stat fails, the zeroed struct gives
// mode 0, so the caller's comparison with 0600 fails as well.
unsigned fileMode(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// The database and its -wal and -shm files were made 0644, readable by every
// local user.
TEST_F(SQLiteDatabaseTest, DatabaseFilesAreReadableByTheOwnerOnly) {
    // With this umask, files made with ordinary permissions would be readable by others, so a
    // result of 0600 cannot come from the environment. The umask belongs to the whole process,
    // hence the saved value.
    const mode_t previous = ::umask(022);
    const auto path = sandbox() / "private.db";
    const std::array<std::filesystem::path, 3> files{path, path.string() + "-wal", path.string() + "-shm"};
    {
        SQLiteDatabase database(path);
        database.execute("CREATE TABLE t (x INTEGER);");
        // Writing in WAL mode brings the -wal and -shm files into being, so all three paths exist
        // for the checks.
        database.execute("INSERT INTO t VALUES (1);");
        for (const auto& file : files) {
            EXPECT_EQ(fileMode(file), 0600u) << file;
        }
        // Files an older version left open to others are tightened at the next open.
        for (const auto& file : files) {
            std::filesystem::permissions(file, std::filesystem::perms(0644));
        }
        // The first connection is still open on purpose: closing the last one normally deletes
        // -wal and -shm, and there would be nothing left to tighten.
        SQLiteDatabase reopened(path);
        for (const auto& file : files) {
            EXPECT_EQ(fileMode(file), 0600u) << file;
        }
        EXPECT_EQ(reopened.query("SELECT x FROM t;").size(), 1u);
    }
    ::umask(previous);
}

} // namespace
} // namespace vellicor
