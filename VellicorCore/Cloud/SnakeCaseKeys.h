#pragma once

#include "Platform/AppError.h"
#include "Platform/Json.h"

#include <string>
#include <string_view>

namespace vellicor {

// The cloud service writes its reply keys in snake case ("next_cursor");
// records read their field names ("nextCursor"). Replies are converted
// before they are decoded, the way every account, pool and tracking reply is
// read.

// One key: leading and trailing underscores are kept; a key without an
// inner underscore is unchanged (so a key already written as the field name
// matches too); otherwise the first word is lower-cased and every further
// word gets an upper-case first letter and lower-case rest ("balance_note"
// becomes "balanceNote"). Case mapping touches ASCII letters only.
std::string camelCaseKey(std::string_view key);

// The value with the keys of every object, at any depth, converted. When two
// keys of one object convert to the same name, the one that sorts first is
// kept. Throws JSONDecodeError for a value nested more deeply than
// `maximumJSONDepth` (the parser's own limit, so every parsed reply
// converts), so hostile values cannot exhaust the stack.
Json snakeCaseKeysConverted(const Json& value);

// Parses a reply body, converts its keys and decodes it strictly as T.
// Throws JSONDecodeError when the body is not JSON (an empty body included)
// or does not match T.
template <class T>
T decodeSnakeCaseReply(std::string_view body) {
    const auto parsed = parseJSON(body);
    if (!parsed) {
        throw JSONDecodeError("not JSON");
    }
    return jsonValue<T>(snakeCaseKeysConverted(*parsed));
}

// As decodeSnakeCaseReply, for a service's boundary: a body that does not
// decode throws `unreadable`, whose Chinese text a banner can show, instead
// of the decoder's English.
template <class T>
T decodeSnakeCaseReplyOr(std::string_view body, const AppError& unreadable) {
    try {
        return decodeSnakeCaseReply<T>(body);
    } catch (const JSONDecodeError&) {
        throw unreadable;
    }
}

} // namespace vellicor
