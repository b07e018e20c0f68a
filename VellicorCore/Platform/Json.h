#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/JsonFwd.h"

namespace vellicor {

// nlohmann's default object keeps keys in a std::map, so every encoded
// object has its keys in ascending byte order (Json is declared in
// Platform/JsonFwd.h).

// Raised by the strict readers: a required key is missing, a value has the
// wrong type, or an enumeration text matches no case. A record read from
// JSON either decodes whole or fails with this error.
class JSONDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace json_detail {
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class T, class C, class A>
struct IsStringMap<std::map<std::string, T, C, A>> : std::true_type {};

[[noreturn]] void fail(std::string_view what);
} // namespace json_detail

// Strict conversion of one JSON value. Booleans, integers, reals and texts
// must have exactly their JSON type (an integer may be written as a whole
// real); lists, optionals and text-keyed maps convert element by element;
// records and enumerations use their own `from_json(const Json&, T&)`.
template <class T>
T jsonValue(const Json& value) {
    if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) {
            json_detail::fail("expected a boolean");
        }
        return value.get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        if (value.is_number_integer() && !value.is_number_unsigned()) {
            const auto v = value.get<std::int64_t>();
            if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                (v > 0 && static_cast<std::uint64_t>(v) > std::numeric_limits<T>::max())) {
                json_detail::fail("integer out of range");
            }
            return static_cast<T>(v);
        }
        if (value.is_number_unsigned()) {
            const auto v = value.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
                json_detail::fail("integer out of range");
            }
            return static_cast<T>(v);
        }
        if (value.is_number_float()) {
            const double d = value.get<double>();
            if (std::trunc(d) != d || d < static_cast<double>(std::numeric_limits<T>::min()) ||
                d >= static_cast<double>(std::numeric_limits<T>::max())) {
                json_detail::fail("expected an integer");
            }
            return static_cast<T>(d);
        }
        json_detail::fail("expected an integer");
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!value.is_number()) {
            json_detail::fail("expected a number");
        }
        return value.get<T>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) {
            json_detail::fail("expected a string");
        }
        return value.get<std::string>();
    } else if constexpr (json_detail::IsOptional<T>::value) {
        if (value.is_null()) {
            return std::nullopt;
        }
        return jsonValue<typename T::value_type>(value);
    } else if constexpr (json_detail::IsVector<T>::value) {
        if (!value.is_array()) {
            json_detail::fail("expected an array");
        }
        T result;
        result.reserve(value.size());
        for (const auto& element : value) {
            result.push_back(jsonValue<typename T::value_type>(element));
        }
        return result;
    } else if constexpr (json_detail::IsStringMap<T>::value) {
        if (!value.is_object()) {
            json_detail::fail("expected an object");
        }
        T result;
        for (auto it = value.begin(); it != value.end(); ++it) {
            result.emplace(it.key(), jsonValue<typename T::mapped_type>(it.value()));
        }
        return result;
    } else if constexpr (std::is_same_v<T, Json>) {
        return value;
    } else {
        T result{};
        from_json(value, result);
        return result;
    }
}

// A required key of an object: missing, null or mistyped fails the record.
template <class T>
T jsonRequired(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        json_detail::fail("expected an object");
    }
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        json_detail::fail(std::string("missing key ") + std::string(key));
    }
    try {
        return jsonValue<T>(*it);
    } catch (const JSONDecodeError& error) {
        json_detail::fail(std::string(key) + ": " + error.what());
    }
}

// An optional key: missing or null gives nothing; a present value of the
// wrong type still fails the record.
template <class T>
std::optional<T> jsonOptional(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        json_detail::fail("expected an object");
    }
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    try {
        return jsonValue<T>(*it);
    } catch (const JSONDecodeError& error) {
        json_detail::fail(std::string(key) + ": " + error.what());
    }
}

// A key with a documented default for when it is missing or null.
template <class T>
T jsonOptional(const Json& object, std::string_view key, T fallback) {
    auto value = jsonOptional<T>(object, key);
    return value ? std::move(*value) : std::move(fallback);
}

// The JSON value of anything with a JSON form; records and enumerations use
// their own `to_json(Json&, const T&)`.
template <class T>
Json toJSON(const T& value) {
    if constexpr (std::is_same_v<T, bool> || std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
        return Json(value);
    } else if constexpr (json_detail::IsOptional<T>::value) {
        return value ? toJSON(*value) : Json(nullptr);
    } else if constexpr (json_detail::IsVector<T>::value) {
        Json array = Json::array();
        for (const auto& element : value) {
            array.push_back(toJSON(element));
        }
        return array;
    } else if constexpr (json_detail::IsStringMap<T>::value) {
        Json object = Json::object();
        for (const auto& [key, element] : value) {
            object[key] = toJSON(element);
        }
        return object;
    } else if constexpr (std::is_same_v<T, Json>) {
        return value;
    } else {
        Json result;
        to_json(result, value);
        return result;
    }
}

// Writes an optional member only when it is present.
template <class T>
void jsonSetOptional(Json& object, const std::string& key, const std::optional<T>& value) {
    if (value) {
        object[key] = toJSON(*value);
    }
}

// The deepest nesting of arrays and objects parseJSON accepts. Outside
// text nested deeper is "not JSON": the library copies and compares trees
// recursively, so a reply of ten thousand "[" would otherwise exhaust the stack.
inline constexpr int maximumJSONDepth = 256;

// Compact JSON text with sorted keys, "/" written as "\/" and non-ASCII text
// unescaped. A non-finite real, invalid UTF-8 or nesting deeper than twice
// maximumJSONDepth (room for a parsed value wrapped by code) makes encoding
// fail, and the result is then "{}". Never throws.
std::string encodeJSON(const Json& value);

template <class T>
std::string encodeJSON(const T& value) {
    try {
        return encodeJSON(toJSON(value));
    } catch (...) {
        return "{}";
    }
}

// The one parser of outside JSON (replies, stored columns, files): nothing
// when the text is not JSON or nests deeper than maximumJSONDepth. Never
// throws. Code never calls Json::parse directly.
std::optional<Json> parseJSON(std::string_view text);

// Strict decoding of a whole text; throws JSONDecodeError.
template <class T>
T decodeJSONStrict(std::string_view text) {
    auto parsed = parseJSON(text);
    if (!parsed) {
        throw JSONDecodeError("not JSON");
    }
    return jsonValue<T>(*parsed);
}

// The tolerant reader of stored JSON columns: the value, or nothing when the
// text is empty, is not JSON or does not match the type. Never throws.
template <class T>
std::optional<T> decodeJSON(std::string_view text) {
    try {
        return decodeJSONStrict<T>(text);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace vellicor
