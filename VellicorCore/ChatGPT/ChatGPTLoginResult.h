#pragma once

#include "ChatGPT/ChatGPTOAuthAttempt.h"

#include <string>

namespace vellicor {

// What the browser brought back: the attempt it answers and the full
// callback address, for ChatGPTAuthService::complete. A plain value.
struct ChatGPTLoginResult {
    ChatGPTOAuthAttempt attempt;
    std::string callbackURL; // absolute, "http://127.0.0.1:<port>/auth/callback?..."

    bool operator==(const ChatGPTLoginResult&) const = default;
};

} // namespace vellicor
