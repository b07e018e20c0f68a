/*
 * Turns an exception into one display sentence by testing its dynamic type: two types bring their
 * own text, three get a fixed sentence, and the what() of anything else is dropped.
 */
#include "Pipeline/RunFailureText.h"

#include "Platform/AppError.h"
#include "Platform/Json.h"

#include <filesystem>
#include <new>

namespace vellicor {

std::string runFailureText(const std::exception& error) {
    if (const auto* appError = dynamic_cast<const AppError*>(&error)) {
        return appError->message();
    }
    if (const auto* cancellation = dynamic_cast<const CancellationError*>(&error)) {
        return cancellation->what();
    }
    if (dynamic_cast<const JSONDecodeError*>(&error)) {
        return "未能读取数据，因为它的格式不正确。";
    }
    if (dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        return "无法读写所需的文件。";
    }
    if (dynamic_cast<const std::bad_alloc*>(&error)) {
        return "内存不足，无法完成操作。";
    }
    return "发生未知错误，请稍后再试。";
}

std::string currentRunFailureText() {
    try {
        // Rethrowing recovers the type of the exception in flight; with none in flight, a bare
        // throw calls std::terminate.
        throw;
    } catch (const std::exception& error) {
        return runFailureText(error);
    } catch (...) {
        return "发生未知错误，请稍后再试。";
    }
}

} // namespace vellicor
