#pragma once

#include <exception>
#include <string>

namespace vellicor {

// The one error type every layer throws. The kind only says where the
// failure arose; the message is the complete Simplified Chinese text shown
// to the user, unchanged, by banners and alerts.
class AppError : public std::exception {
public:
    // Declaration order is part of the contract (stored and compared by case).
    enum class Kind { configuration, database, network, llm, rendering, print, zotero, busy };

    AppError(Kind kind, std::string message);

    static AppError configuration(std::string message) { return {Kind::configuration, std::move(message)}; }
    static AppError database(std::string message) { return {Kind::database, std::move(message)}; }
    static AppError network(std::string message) { return {Kind::network, std::move(message)}; }
    static AppError llm(std::string message) { return {Kind::llm, std::move(message)}; }
    static AppError rendering(std::string message) { return {Kind::rendering, std::move(message)}; }
    static AppError print(std::string message) { return {Kind::print, std::move(message)}; }
    static AppError zotero(std::string message) { return {Kind::zotero, std::move(message)}; }
    static AppError busy(std::string message) { return {Kind::busy, std::move(message)}; }

    Kind kind() const noexcept { return m_kind; }
    const std::string& message() const noexcept { return m_message; }
    // The description shown to the user: always exactly the message.
    const std::string& errorDescription() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

    bool operator==(const AppError& other) const {
        return m_kind == other.m_kind && m_message == other.m_message;
    }

private:
    Kind m_kind;
    std::string m_message;
};

// Thrown when a long operation stops because its stop token was triggered.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override;
};

} // namespace vellicor
