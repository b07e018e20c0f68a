/*
 * Checks how UserFacingMessage::error turns a raw failure text into what a user gets to read. A
 * text is either replaced by one of four fixed messages (busy database, expired login, failed
 * connection, or generic for other technical or overlong text) or comes back unchanged. The tables
 * pair raw texts with the expected outcome, and SCOPED_TRACE names the row that fails. Further
 * tests cover the marker list, the length limit and malformed text.
 */
#include "Shell/UserFacingMessage.h"

#include <array>

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// The count is of whole units, not of UTF-16 code units, so a unit built from several code points
// is still repeated as one user-perceived character. A count of zero gives an empty text.
QString repeatedText(const QString& unit, int count) {
    QString text;
    for (int index = 0; index < count; ++index) {
        text += unit;
    }
    return text;
}

TEST(UserFacingMessageTest, MapsTechnicalFailuresAndKeepsEverythingElse) {
    const QString& busy = UserFacingMessage::busyDatabaseMessage;
    const QString& login = UserFacingMessage::loginExpiredMessage;
    const QString& connection = UserFacingMessage::connectionMessage;
    const QString& generic = UserFacingMessage::genericMessage;
    struct Case {
        QString raw;
        QString expected;
    };
    // The rows also fix where 401 ends. A dot or comma with digits on both sides ties it to a
    // longer number, as in 1,401 or 401.5, while a comma followed by a space or a Chinese full
    // stop leaves it a status. The words are matched without regard to case, so "UnAuthorized" and
    // "Connection Refused" count too.
    const std::array cases{
        // A busy database, also inside the storage failure text that would
        // otherwise count as technical.
        Case{"database is locked", busy},
        Case{"SQLite 执行失败: database is locked [UPDATE papers SET status = ?]", busy},
        Case{"step failed: SQLITE_BUSY", busy},
        // An expired login: 401 as a status, or the word in any case.
        Case{"HTTP 401", login},
        Case{"服务器返回了错误状态 401。", login},
        Case{"status=401, body empty", login},
        Case{"401", login},
        Case{"Request was UnAuthorized", login},
        // 401 inside a longer number is no status.
        Case{"本次抓取 14013 篇文献", "本次抓取 14013 篇文献"},
        Case{"共 1,401 条记录", "共 1,401 条记录"},
        Case{"额度 401.5 元", "额度 401.5 元"},
        Case{"第 4010 页", "第 4010 页"},
        Case{"模型库版本 2.401", "模型库版本 2.401"},
        // A failed connection.
        Case{"The request timed out.", connection},
        Case{"Error Domain=NSURLErrorDomain Code=-1004", connection},
        Case{"connect(): Connection Refused", connection},
        // Technical texts never reach the screen.
        Case{"SQLite 执行失败: no such table: papers [SELECT * FROM papers]", generic},
        Case{"<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>", generic},
        Case{"<HTML><HEAD><TITLE>Error</TITLE></HEAD></HTML>", generic},
        Case{"Traceback (most recent call last):\n  File \"app.py\", line 3", generic},
        Case{"request failed: Authorization: Bearer eyJhbGciOi", generic},
        Case{"https://api.example.org/v1?api_key=1234", generic},
        Case{"invalid key sk-proj-AbC123", generic},
        Case{"{\"error\":{\"message\":\"quota\"}}", generic},
        Case{"{\"detail\":\"Not found\"}", generic},
        Case{"HTTP/1.1 500 Internal Server Error", generic},
        Case{"keyNotFound(CodingKeys(stringValue: \"id\"))", generic},
        Case{"write failed (errno 28)", generic},
        // Everything else comes back exactly as given.
        Case{"", ""},
        Case{" 报告 Mixed Case 未找到\n", " 报告 Mixed Case 未找到\n"},
        Case{"已有抓取任务在运行，请等待其完成后再试。", "已有抓取任务在运行，请等待其完成后再试。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw.toStdString());
        EXPECT_EQ(UserFacingMessage::error(c.raw), c.expected);
    }
}

// Walks the marker list itself, so a marker added later is covered without a new row. Each one is
// upper-cased and put between harmless Chinese words, which proves that it is found inside a text
// and in another case. A marker that also met the busy, login or connection rule would fail here,
// because only the generic message is accepted.
TEST(UserFacingMessageTest, EveryTechnicalMarkerCountsInAnyLetterCase) {
    for (const auto marker : UserFacingMessage::technicalMarkers) {
        const QString embedded =
            QStringLiteral("失败：") +
            QString::fromUtf8(marker.data(), static_cast<qsizetype>(marker.size())).toUpper() +
            QStringLiteral(" 详情");
        SCOPED_TRACE(embedded.toStdString());
        EXPECT_EQ(UserFacingMessage::error(embedded), UserFacingMessage::genericMessage);
    }
}

TEST(UserFacingMessageTest, CountsUserPerceivedCharactersUpTo450) {
    struct Case {
        const char* name;
        QString raw;
        bool shownAsIs;
    };
    // The rows tell characters from other units of length. 200 Chinese characters take 600 bytes
    // in UTF-8 and would break a limit of 450 bytes. One family emoji is five code points, or
    // eight UTF-16 units, so 450 of them are 3,600 units and still pass. The 451 row is the first
    // length that is replaced.
    const std::array cases{
        Case{"450 Chinese characters", repeatedText(QStringLiteral("中"), 450), true},
        Case{"451 Chinese characters", repeatedText(QStringLiteral("中"), 451), false},
        Case{"200 Chinese characters, 600 bytes", repeatedText(QStringLiteral("文"), 200), true},
        // 900 code points, 450 characters.
        Case{"450 letters with combining accents", repeatedText(QStringLiteral("e\u0301"), 450), true},
        Case{"450 family emoji",
             repeatedText(QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 450), true},
        Case{"a megabyte of letters", repeatedText(QStringLiteral("a"), 1 << 20), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UserFacingMessage::error(c.raw), c.shownAsIs ? c.raw : UserFacingMessage::genericMessage);
    }
}

TEST(UserFacingMessageTest, BrokenTextComesBackUnchanged) {
    // A lone surrogate (broken UTF-16 from outside) is matched after repair
    // but returned exactly as it came.
    QString broken = QStringLiteral("结果 ");
    // Appended as a QChar because a string literal cannot name a lone surrogate.
    broken += QChar(0xD800);
    broken += QStringLiteral(" 未完成");
    EXPECT_EQ(UserFacingMessage::error(broken), broken);

    // QString compares by its stored length, so a result cut off at the null character would hold
    // one character instead of three and fail.
    QString withNull = QStringLiteral("前");
    withNull += QChar(u'\0');
    withNull += QStringLiteral("后");
    EXPECT_EQ(UserFacingMessage::error(withNull), withNull);
}

} // namespace
} // namespace vellicor
