#pragma once

#include "Platform/Clock.h"
#include "Storage/SQLiteValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellicor {

class SQLiteDatabase;

// Readers and writers of stored values that the storage layer's statements
// share. Pure, except `countRows`, which runs its statement.

// The wall clock's time in the stored form. Opening's machinery stamps its
// rows with it; record operations use the database's injected clock instead.
std::string currentTimestamp();

// The column's text by SQLiteValue::stringValue; nothing when the column is
// missing or NULL.
std::optional<std::string> textColumn(const SQLiteRow& row, std::string_view column);

// The `count` column of the statement's first row; 0 when there is no row or
// the value does not read as an integer. Throws AppError::database.
std::int64_t countRows(SQLiteDatabase& database, std::string_view sql, const SQLiteBindings& bindings = {});

// The stored timestamp form; NULL when absent.
SQLiteValue timestampValue(const std::optional<Date>& date);

} // namespace vellicor
