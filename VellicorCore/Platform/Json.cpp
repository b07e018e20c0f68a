#include "Platform/Json.h"

namespace vellicor {

namespace json_detail {
void fail(std::string_view what) {
    throw JSONDecodeError(std::string(what));
}
} // namespace json_detail

namespace {

bool allFinite(const Json& value) {
    switch (value.type()) {
    case Json::value_t::number_float:
        return std::isfinite(value.get<double>());
    case Json::value_t::array:
    case Json::value_t::object:
        for (const auto& element : value) {
            if (!allFinite(element)) {
                return false;
            }
        }
        return true;
    default:
        return true;
    }
}

} // namespace

std::string encodeJSON(const Json& value) {
    if (!allFinite(value)) {
        return "{}";
    }
    std::string text;
    try {
        text = value.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (...) {
        return "{}";
    }
    // A slash can only occur inside a string in JSON text, so escaping every
    // one of them matches the stored form older files were written in.
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (c == '/') {
            escaped += "\\/";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::optional<Json> parseJSON(std::string_view text) {
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded()) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace vellicor
