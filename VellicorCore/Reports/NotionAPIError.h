#pragma once

#include "Platform/HttpError.h"

#include <optional>
#include <string>

namespace vellicor {

// Notion answered a request with a status outside 200 to 299. The message is
// the Chinese text shown to the user; rules decide by `httpStatus()` and by
// the error `code()` of Notion's error object ("object_not_found",
// "unauthorized", ...), never by the message.
class NotionAPIError : public HttpError {
public:
    NotionAPIError(int httpStatus, std::optional<std::string> code, std::string message);

    // Notion's error code, when the answer was Notion's error object.
    const std::optional<std::string>& code() const noexcept { return m_code; }

private:
    std::optional<std::string> m_code;
};

} // namespace vellicor
