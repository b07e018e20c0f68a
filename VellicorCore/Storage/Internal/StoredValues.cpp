/*
 * Turns stored column values into C++ ones and times into stored text, with both timestamp writers
 * sharing formatTimestamp so their output has one form.
 */
#include "Storage/Internal/StoredValues.h"

#include "Platform/Timestamp.h"
#include "Storage/SQLiteDatabase.h"
#include "Storage/SQLiteRowReader.h"

#include <chrono>

namespace vellicor {

std::string currentTimestamp() {
    return formatTimestamp(std::chrono::system_clock::now());
}

std::optional<std::string> textColumn(const SQLiteRow& row, std::string_view column) {
    return SQLiteRowReader(row, "").text(column);
}

std::int64_t countRows(SQLiteDatabase& database, std::string_view sql, const SQLiteBindings& bindings) {
    const auto rows = database.query(sql, bindings);
    // The value is looked up by name, so the SQL must alias it, as in SELECT COUNT(*) AS count.
    return rows.empty() ? 0 : SQLiteRowReader(rows.front(), "").integer("count").value_or(0);
}

SQLiteValue timestampValue(const std::optional<Date>& date) {
    return date ? SQLiteValue(formatTimestamp(*date)) : SQLiteValue();
}

} // namespace vellicor
