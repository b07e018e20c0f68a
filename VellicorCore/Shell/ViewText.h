#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QString>

namespace vellicor {

// The state keeps UTF-8 std::string; widgets show QString. Every page and
// presenter converts through these, so a text reaches the screen the
// same way everywhere (invalid UTF-8 becomes U+FFFD, never a crash).
inline QString viewText(const std::string& text) {
    return QString::fromStdString(text);
}

// Enumeration texts and labels the state hands out as views into constant text.
inline QString viewText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// An absent text shows as empty.
inline QString viewText(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QString();
}

// What the user typed, back into the state's UTF-8.
inline std::string stateText(const QString& text) {
    return text.toStdString();
}

} // namespace vellicor
