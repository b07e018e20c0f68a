/*
 * Fixes the error kind to errorStatus and keeps Notion's code beside the message.
 */
#include "Reports/NotionAPIError.h"

namespace vellicor {

NotionAPIError::NotionAPIError(int httpStatus, std::optional<std::string> code, std::string message)
    : HttpError(HttpErrorKind::errorStatus, httpStatus, std::move(message))
    , m_code(std::move(code)) {}

} // namespace vellicor
