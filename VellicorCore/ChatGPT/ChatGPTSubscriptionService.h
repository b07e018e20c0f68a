#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellicor {

// The client of the ChatGPT subscription's model API, used with the access
// token of a signed-in account (or one the user pasted) instead of an API
// key. For now it holds the check every such token passes before it is
// stored or leaves the machine.
class ChatGPTSubscriptionService {
public:
    // OpenAI's API secret keys begin so; such a value is a key, not a token.
    static constexpr std::string_view apiKeyPrefix = "sk-";
    // Longest access token accepted, in user-perceived characters.
    static constexpr std::size_t maximumAccessTokenLength = 16384;

    // The token trimmed of white space and line breaks. Throws
    // AppError::configuration "请输入 Sign in with ChatGPT 授权产生的 Access
    // Token。" when it is then empty, longer than the limit, has white space
    // or a line break inside, or begins with the API-key prefix. Pure; the
    // message never quotes the token.
    static std::string validatedAccessToken(std::string_view token);
};

} // namespace vellicor
