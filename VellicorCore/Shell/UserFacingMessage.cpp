/*
 * Turns raw error text into something fit to show a user. The text is lowercased once and tested
 * from the most specific cause to the least: busy database, expired login, failed connection, then
 * technical markers and excessive length, which both give the generic message. The first match
 * wins, and text that passes every test is returned unchanged.
 */
#include "Shell/UserFacingMessage.h"

#include "Platform/UnicodeText.h"

#include <string>

namespace vellicor {
namespace {

bool containsText(std::string_view text, std::string_view needle) {
    return text.find(needle) != std::string_view::npos;
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// "401" is a status only when it is a number of its own: no digit joins
// it, directly or across a decimal or grouping mark ("14013", "1,401",
// "401.5" are other numbers).
bool containsStatus401(std::string_view text) {
    // The search resumes one character on, so a rejected match does not hide a later one: in
    // "14013: 401" the first hit has digits on both sides and the second is accepted. A closing
    // full stop, as in "status 401.", is no obstacle because no digit follows it.
    for (std::size_t at = text.find("401"); at != std::string_view::npos; at = text.find("401", at + 1)) {
        const std::size_t end = at + 3;
        const bool digitBefore =
            at >= 1 && (isAsciiDigit(text[at - 1]) || ((text[at - 1] == '.' || text[at - 1] == ',') &&
                                                       at >= 2 && isAsciiDigit(text[at - 2])));
        const bool digitAfter = end < text.size() && (isAsciiDigit(text[end]) ||
                                                      ((text[end] == '.' || text[end] == ',') &&
                                                       end + 1 < text.size() && isAsciiDigit(text[end + 1])));
        if (!digitBefore && !digitAfter) {
            return true;
        }
    }
    return false;
}

} // namespace

const QString UserFacingMessage::busyDatabaseMessage =
    QStringLiteral("数据正在被使用，请稍后重试；若开着多个 Mosswick 窗口，请先关闭旧版本。");
const QString UserFacingMessage::loginExpiredMessage = QStringLiteral("登录已失效，请重新登录后再试。");
const QString UserFacingMessage::connectionMessage =
    QStringLiteral("连接未完成，请检查网络或服务地址后重试。");
const QString UserFacingMessage::genericMessage =
    QStringLiteral("操作未完成，请重试。若仍有问题，可通过“应用设置”发送反馈。");

// Entries must be lower case, since they are searched for in lowercased text; one with a capital
// would never match.
const std::array<std::string_view, 23> UserFacingMessage::technicalMarkers{
    "traceback",
    "sqlalchemy",
    "sqlite",
    "decodingerror",
    "keynotfound",
    "typemismatch",
    "datanotfound",
    "data corrupted",
    "jsondecode",
    "json decode",
    "codingkeys",
    "stack trace",
    "http/1.",
    "<!doctype",
    "<html",
    "{\"error\"",
    "{\"detail\"",
    "bearer ",
    "api_key=",
    "authorization:",
    "sk-",
    "errno",
    "nsinternalinconsistencyexception",
};

QString UserFacingMessage::error(const QString& rawText) {
    const QByteArray utf8 = rawText.toUtf8();
    // The view points into utf8's buffer, so utf8 has to stay alive and unmodified while raw is in
    // use.
    const std::string_view raw(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    const std::string lowered = lowercased(raw);

    // This has to run before the marker loop: "sqlite_busy" also contains the marker "sqlite" and
    // would otherwise end as the generic message.
    if (containsText(lowered, "database is locked") || containsText(lowered, "sqlite_busy")) {
        return busyDatabaseMessage;
    }
    // Also ahead of the markers, so a body such as {"error": 401} asks for a new login instead of
    // giving the generic text.
    if (containsStatus401(lowered) || containsText(lowered, "unauthorized")) {
        return loginExpiredMessage;
    }
    if (containsText(lowered, "timed out") || containsText(lowered, "nsurlerrordomain") ||
        containsText(lowered, "connection refused")) {
        return connectionMessage;
    }
    for (const auto marker : technicalMarkers) {
        if (containsText(lowered, marker)) {
            return genericMessage;
        }
    }
    // Measured on the original text, not the lowercased copy; a message of exactly
    // maximumShownLength is still shown.
    if (graphemeCount(raw) > maximumShownLength) {
        return genericMessage;
    }
    return rawText;
}

} // namespace vellicor
