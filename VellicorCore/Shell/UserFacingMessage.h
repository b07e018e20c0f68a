#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include <QString>

namespace vellicor {

// Turns the raw text of a failure (a storage error, a server's answer, a
// decoding failure) into what a page shows: a recognisable technical
// failure becomes one of four fixed messages, every other text is shown as
// it is. Only for errors: success and progress messages are shown as
// written, without passing through here. Pure; thread-safe.
class UserFacingMessage {
public:
    UserFacingMessage() = delete;

    static const QString busyDatabaseMessage;
    static const QString loginExpiredMessage;
    static const QString connectionMessage;
    static const QString genericMessage;

    // Longer texts (in user-perceived characters) are replaced by the generic message.
    static constexpr std::size_t maximumShownLength = 450;

    // Technical texts that must not reach the screen (markup, stack traces,
    // decoder names, credentials), lower case, tried in this order.
    static const std::array<std::string_view, 23> technicalMarkers;

    // The text to show for the raw error text. In order: a busy database,
    // an expired login ("401" as a status, not as part of a longer number,
    // or "unauthorized"), a failed connection, a technical marker, more than
    // `maximumShownLength` characters; otherwise the text itself, unchanged.
    // Matching ignores letter case.
    static QString error(const QString& rawText);
};

} // namespace vellicor
