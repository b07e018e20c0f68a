#pragma once

#include "Platform/AppError.h"

#include <functional>
#include <optional>
#include <string>

namespace vellicor::test {

// The AppError `body` throws, or nothing when it throws none (other
// exceptions pass through).
std::optional<AppError> thrownAppError(const std::function<void()>& body);

// The message of the AppError `body` throws, or "(no AppError)".
std::string thrownMessage(const std::function<void()>& body);

} // namespace vellicor::test
