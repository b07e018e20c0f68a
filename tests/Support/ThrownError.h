#pragma once

#include "Platform/AppError.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

namespace vellicor::test {

// The exception of type `Error` that `body` throws; nothing, and a test
// failure, when it throws none. Any other exception passes on to the test.
template <class Error, class Body>
std::optional<Error> thrownError(Body&& body) {
    try {
        std::forward<Body>(body)();
    } catch (const Error& error) {
        return error;
    }
    ADD_FAILURE() << "the expected exception was not thrown";
    return std::nullopt;
}

// The AppError `body` throws; when it throws none, a "busy" error saying so
// (a test that expects no error checks for it). Other exceptions pass on.
inline AppError thrownAppError(const std::function<void()>& body) {
    try {
        body();
    } catch (const AppError& error) {
        return error;
    }
    return AppError::busy("<nothing thrown>");
}

} // namespace vellicor::test
