#pragma once

#include "ChatGPT/ChatGPTIdentity.h"
#include "Platform/Clock.h"

#include <string_view>

namespace vellicor {

// The check of the OpenID Connect ID token the ChatGPT issuer returns with a
// sign-in. Keeps no state; may run on any thread. Nothing here ever logs a
// value or puts one into a message.
class ChatGPTIDToken {
public:
    ChatGPTIDToken() = delete;

    // Verifies an ID token (JWS compact form, RS256 only) against the
    // issuer's key set `jwks` and returns whom it names. The token must be
    // issued by `issuer`, addressed to `clientID` (and authorised for it
    // when it names several audiences), not expired at `now` (no allowance),
    // not valid only more than 30 seconds from now, and carry `nonce` and a
    // subject. Throws AppError::configuration "ChatGPT 账户签名无效，请重新登
    // 录。" for a malformed token, header, key set or key, no matching key,
    // a modulus under 2048 bits, a bad signature or a payload that is not an
    // object; "ChatGPT 账户身份或登录请求不匹配，请重新登录。" for a failing
    // claim; JSONDecodeError for a segment or key set that is not JSON with
    // an object or array at its top. Pure.
    static ChatGPTIdentity verify(std::string_view idToken, std::string_view clientID, std::string_view nonce,
                                  std::string_view jwks, Date now, std::string_view issuer);
};

} // namespace vellicor
