#pragma once

#include <string>

namespace vellicor {

// What a checked sign-in callback yields for the code exchange. A plain value.
struct ChatGPTCallbackGrant {
    std::string code;     // the authorization code
    std::string clientID; // the OAuth client the code belongs to: the account id

    bool operator==(const ChatGPTCallbackGrant&) const = default;
};

} // namespace vellicor
