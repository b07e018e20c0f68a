/*
 * Turns the loosely typed columns of one result row into typed values. Each read looks its column
 * up through one shared helper and leaves the conversion to SQLiteValue; timestamps are then
 * parsed from the text view. The required reads build on the optional ones and add only the throw
 * through fail(). The row is held by reference, so it must outlive the reader.
 */
#include "Storage/SQLiteRowReader.h"

#include "Platform/Timestamp.h"

namespace vellicor {

SQLiteRowReader::SQLiteRowReader(const SQLiteRow& row, std::string incompleteMessage)
    : m_row(row)
    , m_message(std::move(incompleteMessage)) {}

// The pointer aims into the borrowed row. A stored NULL still gives a non-null pointer and turns
// into nothing only in the conversion that follows.
const SQLiteValue* SQLiteRowReader::find(std::string_view column) const {
    const auto it = m_row.find(std::string(column));
    return it == m_row.end() ? nullptr : &it->second;
}

std::optional<std::string> SQLiteRowReader::text(std::string_view column) const {
    const auto* value = find(column);
    return value ? value->stringValue() : std::nullopt;
}

std::optional<std::int64_t> SQLiteRowReader::integer(std::string_view column) const {
    const auto* value = find(column);
    return value ? value->int64Value() : std::nullopt;
}

std::optional<double> SQLiteRowReader::real(std::string_view column) const {
    const auto* value = find(column);
    return value ? value->doubleValue() : std::nullopt;
}

bool SQLiteRowReader::flag(std::string_view column) const {
    // An absent integer compares unequal to 1, so NULL and 2 read as false, while the text "1"
    // reads as true.
    return integer(column) == 1;
}

std::optional<Date> SQLiteRowReader::timestamp(std::string_view column) const {
    const auto value = text(column);
    return value ? parseTimestamp(*value) : std::nullopt;
}

std::string SQLiteRowReader::requiredText(std::string_view column) const {
    auto value = text(column);
    if (!value) {
        // fail() never returns, so the dereference below is reached only with a value.
        fail();
    }
    return std::move(*value);
}

std::string SQLiteRowReader::requiredNonEmptyText(std::string_view column) const {
    auto value = requiredText(column);
    if (value.empty()) {
        fail();
    }
    return value;
}

std::int64_t SQLiteRowReader::requiredInteger(std::string_view column) const {
    const auto value = integer(column);
    if (!value) {
        fail();
    }
    return *value;
}

Date SQLiteRowReader::requiredTimestamp(std::string_view column) const {
    const auto value = timestamp(column);
    if (!value) {
        fail();
    }
    return *value;
}

void SQLiteRowReader::fail() const {
    throw AppError::database(m_message);
}

} // namespace vellicor
