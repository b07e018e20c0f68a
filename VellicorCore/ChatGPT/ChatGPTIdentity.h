#pragma once

#include <optional>
#include <string>

namespace vellicor {

// Who a verified ID token names. A plain value.
struct ChatGPTIdentity {
    std::string subject;              // the "sub" claim, never empty
    std::optional<std::string> email; // the "email" claim, when it is text

    bool operator==(const ChatGPTIdentity&) const = default;
};

} // namespace vellicor
