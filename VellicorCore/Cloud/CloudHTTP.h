#pragma once

#include "Platform/JsonFwd.h"

#include <string>
#include <string_view>

namespace vellicor {

// What every cloud request shares.

// Compact JSON text of a request body. Throws AppError::configuration when a
// text in it is not valid UTF-8, so nothing half-encoded is ever sent.
std::string cloudRequestJSON(const Json& body);

// True for a status line an HTTP server can send; anything else is not an
// HTTP reply.
bool isHTTPStatus(int status);

// The message of a refused cloud request, first match wins: the reply's
// "detail" member when it is text, its "message" member when it is text,
// and, when `readsValidationList` is set, the text "msg" of the first
// element of a non-empty "detail" list when that element is an object with
// one; otherwise `fallback`. A body that is not JSON or not an object gives
// the fallback. The service's text is quoted as its serverTextExcerpt.
std::string cloudRefusalMessage(std::string_view body, std::string fallback,
                                bool readsValidationList = false);

} // namespace vellicor
