/*
 * Builds the application error from its kind and text; cancellation has one fixed text.
 */
#include "Platform/AppError.h"

namespace vellicor {

AppError::AppError(Kind kind, std::string message)
    : m_kind(kind)
    , m_message(std::move(message)) {}

const char* CancellationError::what() const noexcept {
    return "操作已取消。";
}

} // namespace vellicor
