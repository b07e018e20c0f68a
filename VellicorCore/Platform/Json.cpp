#include "Platform/Json.h"

namespace vellicor {

namespace json_detail {
void fail(std::string_view what) {
    throw JSONDecodeError(std::string(what));
}
} // namespace json_detail

namespace {

// Whether every real in the tree is finite and the tree nests no deeper than
// `depthLimit`. Walks with its own stack, so a deep tree cannot overflow ours.
bool isEncodableTree(const Json& root, int depthLimit) {
    std::vector<std::pair<const Json*, int>> pending{{&root, 1}};
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        switch (value->type()) {
        case Json::value_t::number_float:
            if (!std::isfinite(value->get<double>())) {
                return false;
            }
            break;
        case Json::value_t::array:
        case Json::value_t::object:
            if (depth > depthLimit) {
                return false;
            }
            for (const auto& element : *value) {
                pending.emplace_back(&element, depth + 1);
            }
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace

std::string encodeJSON(const Json& value) {
    if (!isEncodableTree(value, 2 * maximumJSONDepth)) {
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
    // The callback hears of every array and object as it opens, with the
    // number of containers around it; one too deep is dropped unbuilt and
    // marks the whole text as refused. The parser itself keeps no recursion.
    bool tooDeep = false;
    const Json::parser_callback_t limitDepth = [&tooDeep](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= maximumJSONDepth) {
            tooDeep = true;
            return false;
        }
        return true;
    };
    try {
        Json parsed = Json::parse(text.begin(), text.end(), limitDepth, false);
        if (tooDeep || parsed.is_discarded()) {
            return std::nullopt;
        }
        return parsed;
    } catch (...) {
        return std::nullopt; // only memory exhaustion can get here
    }
}

} // namespace vellicor
