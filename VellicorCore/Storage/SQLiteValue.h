#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace vellicor {

// One value crossing the SQLite boundary in either direction: a 64-bit
// integer, a real, a UTF-8 text or NULL (BLOB columns also read as NULL).
class SQLiteValue {
public:
    SQLiteValue() = default; // NULL
    SQLiteValue(std::nullptr_t) {}
    SQLiteValue(int value)
        : m_value(static_cast<std::int64_t>(value)) {}
    SQLiteValue(long value)
        : m_value(static_cast<std::int64_t>(value)) {}
    SQLiteValue(long long value)
        : m_value(static_cast<std::int64_t>(value)) {}
    SQLiteValue(double value)
        : m_value(value) {}
    SQLiteValue(std::string value)
        : m_value(std::move(value)) {}
    SQLiteValue(std::string_view value)
        : m_value(std::string(value)) {}
    SQLiteValue(const char* value)
        : m_value(std::string(value)) {}
    // Booleans are stored as INTEGER 0 or 1; named to avoid silent conversions.
    static SQLiteValue boolean(bool value) { return SQLiteValue(value ? 1 : 0); }
    // NULL when absent.
    static SQLiteValue optional(const std::optional<std::string>& value);
    static SQLiteValue optional(const std::optional<std::int64_t>& value);
    static SQLiteValue optional(const std::optional<double>& value);

    bool isInteger() const { return std::holds_alternative<std::int64_t>(m_value); }
    bool isReal() const { return std::holds_alternative<double>(m_value); }
    bool isText() const { return std::holds_alternative<std::string>(m_value); }
    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }

    // Integer as is; text only when it is an optional sign and decimal digits
    // within range; real rounded toward zero; NULL gives nothing.
    std::optional<std::int64_t> int64Value() const;
    // Real as is; integer converted; text only when all of it parses in the C locale.
    std::optional<double> doubleValue() const;
    // Text as is; integer in decimal; real in its shortest round-trip form
    // ("3.0"); NULL gives nothing. Every row reader takes text through this view.
    std::optional<std::string> stringValue() const;

    // Same case and equal payload; a NaN real equals nothing.
    bool operator==(const SQLiteValue& other) const = default;

    const std::variant<std::monostate, std::int64_t, double, std::string>& storage() const { return m_value; }

private:
    std::variant<std::monostate, std::int64_t, double, std::string> m_value;
};

// One result row: column name to value. Of two columns with one name the later wins.
using SQLiteRow = std::unordered_map<std::string, SQLiteValue>;
using SQLiteBindings = std::vector<SQLiteValue>;

} // namespace vellicor
