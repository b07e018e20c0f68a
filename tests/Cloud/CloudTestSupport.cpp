/*
 * Runs a callable and hands back the AppError it threw as a value that tests can compare, or just
 * its message.
 */
#include "CloudTestSupport.h"

namespace vellicor::test {

std::optional<AppError> thrownAppError(const std::function<void()>& body) {
    try {
        body();
    } catch (const AppError& error) {
        return error;
    }
    return std::nullopt;
}

std::string thrownMessage(const std::function<void()>& body) {
    const auto error = thrownAppError(body);
    return error ? error->message() : "(no AppError)";
}

} // namespace vellicor::test
