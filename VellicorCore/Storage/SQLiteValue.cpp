/*
 * Converts values on their way into and out of SQLite by fixed rules instead of SQLite's own
 * coercions. The optional() factories turn absence into NULL for binding. The integer, real and
 * text views each test the variant's alternatives in turn and give nothing for NULL or for a value
 * that does not convert. No view changes the stored value, so one column can be read through
 * several of them.
 */
#include "Storage/SQLiteValue.h"

#include "Platform/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vellicor {

SQLiteValue SQLiteValue::optional(const std::optional<std::string>& value) {
    return value ? SQLiteValue(*value) : SQLiteValue();
}

SQLiteValue SQLiteValue::optional(const std::optional<std::int64_t>& value) {
    return value ? SQLiteValue(static_cast<long long>(*value)) : SQLiteValue();
}

SQLiteValue SQLiteValue::optional(const std::optional<double>& value) {
    return value ? SQLiteValue(*value) : SQLiteValue();
}

std::optional<std::int64_t> SQLiteValue::int64Value() const {
    if (const auto* integer = std::get_if<std::int64_t>(&m_value)) {
        return *integer;
    }
    if (const auto* real = std::get_if<double>(&m_value)) {
        // Non-finite or out-of-range reals have no integer value.
        if (!std::isfinite(*real) || *real >= 9223372036854775808.0 || *real < -9223372036854775808.0) {
            return std::nullopt;
        }
        // The bounds above are 2^63 and -2^63. The upper one is excluded because INT64_MAX is one
        // less, the lower one allowed because it is INT64_MIN exactly. Without them this cast
        // would be undefined for large reals. 2.7 gives 2 and -2.7 gives -2.
        return static_cast<std::int64_t>(std::trunc(*real));
    }
    if (const auto* text = std::get_if<std::string>(&m_value)) {
        std::string_view digits = *text;
        bool negative = false;
        if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
            negative = digits.front() == '-';
            digits.remove_prefix(1);
        }
        // An empty text or a lone sign is refused here; the loop below would otherwise read it as
        // 0.
        if (digits.empty()) {
            return std::nullopt;
        }
        std::uint64_t magnitude = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
            // Tested before multiplying, since unsigned arithmetic would wrap silently. With
            // magnitude 1844674407370955161 the digit 5 still fits and gives UINT64_MAX, while 6
            // is refused.
            if (magnitude > (UINT64_MAX - digit) / 10) {
                return std::nullopt;
            }
            magnitude = magnitude * 10 + digit;
        }
        constexpr std::uint64_t maxPositive = static_cast<std::uint64_t>(INT64_MAX);
        if (!negative && magnitude > maxPositive) {
            return std::nullopt;
        }
        // The negative side reaches one further: 9223372036854775808 is accepted only with a minus
        // sign.
        if (negative && magnitude > maxPositive + 1) {
            return std::nullopt;
        }
        if (negative) {
            // The magnitude of INT64_MIN does not fit a positive int64_t, so that value is
            // returned directly and not by negation.
            return magnitude == maxPositive + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
        }
        return static_cast<std::int64_t>(magnitude);
    }
    return std::nullopt;
}

std::optional<double> SQLiteValue::doubleValue() const {
    if (const auto* real = std::get_if<double>(&m_value)) {
        return *real;
    }
    if (const auto* integer = std::get_if<std::int64_t>(&m_value)) {
        return static_cast<double>(*integer);
    }
    if (const auto* text = std::get_if<std::string>(&m_value)) {
        if (text->empty() || text->find('\0') != std::string::npos) {
            return std::nullopt;
        }
        const char* begin = text->c_str();
        const char first = text->front();
        // strtod would skip leading blanks; a text starting with one is refused.
        if (first == ' ' || first == '\t' || first == '\n' || first == '\r' || first == '\f' ||
            first == '\v') {
            return std::nullopt;
        }
        // std::from_chars always uses the C locale's conventions.
        std::string_view view = *text;
        // from_chars accepts no leading plus, so it is dropped first. "+-1" would then parse as -1
        // and has to be refused here; "++1" fails in from_chars itself.
        if (!view.empty() && view.front() == '+') {
            view.remove_prefix(1);
            if (!view.empty() && view.front() == '-') {
                return std::nullopt;
            }
        }
        double value = 0;
        const auto result = std::from_chars(view.data(), view.data() + view.size(), value);
        // Requiring the end pointer to reach the end of the text refuses trailing characters, as
        // in "1.5x". This also covers out-of-range numbers, so only a fully matched text gets past
        // this point.
        if (result.ec == std::errc::invalid_argument || result.ptr != view.data() + view.size()) {
            return std::nullopt;
        }
        // from_chars leaves value unmodified in this case, so returning it would give 0 for
        // "1e400".
        if (result.ec == std::errc::result_out_of_range) {
            // strtod semantics: overflow gives infinity, underflow a tiny value.
            return std::strtod(begin, nullptr);
        }
        return value;
    }
    return std::nullopt;
}

std::optional<std::string> SQLiteValue::stringValue() const {
    if (const auto* text = std::get_if<std::string>(&m_value)) {
        return *text;
    }
    if (const auto* integer = std::get_if<std::int64_t>(&m_value)) {
        return std::to_string(*integer);
    }
    if (const auto* real = std::get_if<double>(&m_value)) {
        return formatReal(*real);
    }
    return std::nullopt;
}

} // namespace vellicor
