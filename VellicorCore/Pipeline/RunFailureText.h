#pragma once

#include <exception>
#include <string>

namespace vellicor {

// The user-facing text of an error that ends a run or one part of it, as a
// run row, a paper row or a banner shows it: an AppError's message (HTTP
// failures included), the cancellation text, and a Chinese sentence for
// anything else. Never carries more than those texts, so nothing of a
// request (an address, a key) reaches a stored message. Never throws.
std::string runFailureText(const std::exception& error);

// The same for whatever is in flight (any exception, also one not derived
// from std::exception). Call only inside a handler.
std::string currentRunFailureText();

} // namespace vellicor
