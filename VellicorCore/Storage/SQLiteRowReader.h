#pragma once

#include "Platform/AppError.h"
#include "Platform/Clock.h"
#include "Platform/EnumText.h"
#include "Platform/Json.h"
#include "Storage/SQLiteValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellicor {

// Reads the columns of one result row by the stored-value rules every record
// decoder shares. A missing column and NULL are the same. The optional reads
// never fail; each required read throws AppError::database with the record's
// fixed message when its rule yields nothing. Borrows the row; keeps no state.
class SQLiteRowReader {
public:
    SQLiteRowReader(const SQLiteRow& row, std::string incompleteMessage);

    // Text as is; integers in decimal; reals in shortest form ("3.0").
    std::optional<std::string> text(std::string_view column) const;
    // SQLiteValue::int64Value: integers, reals truncated, plain signed decimal texts.
    std::optional<std::int64_t> integer(std::string_view column) const;
    // SQLiteValue::doubleValue.
    std::optional<double> real(std::string_view column) const;
    // True exactly when the integer rule yields 1; false otherwise, never absent.
    bool flag(std::string_view column) const;
    // The stored timestamp form (fractional seconds required); nothing when it does not parse.
    std::optional<Date> timestamp(std::string_view column) const;

    // The case whose stored text equals the column's text exactly.
    template <TextEnum E>
    std::optional<E> enumeration(std::string_view column) const {
        const auto value = text(column);
        return value ? enumFromText<E>(*value) : std::nullopt;
    }

    // The column's text (the empty text when absent) read by decodeJSON; nothing when it does not decode.
    template <class T>
    std::optional<T> json(std::string_view column) const {
        return decodeJSON<T>(text(column).value_or(""));
    }

    std::string requiredText(std::string_view column) const;
    // A required text that must not be empty either.
    std::string requiredNonEmptyText(std::string_view column) const;
    std::int64_t requiredInteger(std::string_view column) const;
    Date requiredTimestamp(std::string_view column) const;

    template <TextEnum E>
    E requiredEnumeration(std::string_view column) const {
        if (const auto value = enumeration<E>(column)) {
            return *value;
        }
        fail();
    }

    // Throws the record's AppError::database.
    [[noreturn]] void fail() const;

    const std::string& incompleteMessage() const { return m_message; }

private:
    const SQLiteValue* find(std::string_view column) const;

    const SQLiteRow& m_row;
    std::string m_message;
};

} // namespace vellicor
