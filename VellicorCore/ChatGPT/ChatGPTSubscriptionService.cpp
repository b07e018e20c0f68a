#include "ChatGPT/ChatGPTSubscriptionService.h"

#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"

namespace vellicor {

std::string ChatGPTSubscriptionService::validatedAccessToken(std::string_view token) {
    std::string result = trimmed(token);
    // Counting characters is needed only when the bytes could exceed the
    // limit: a character is at least one byte.
    const bool tooLong =
        result.size() > maximumAccessTokenLength && graphemeCount(result) > maximumAccessTokenLength;
    if (result.empty() || tooLong || containsWhitespace(result) || result.starts_with(apiKeyPrefix)) {
        throw AppError::configuration("请输入 Sign in with ChatGPT 授权产生的 Access Token。");
    }
    return result;
}

} // namespace vellicor
