#include "ChatGPT/ChatGPTIDToken.h"

#include "Platform/AppError.h"
#include "Platform/Base64.h"
#include "Platform/Crypto.h"
#include "Platform/Json.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

namespace vellicor {

namespace {

// RS256 keys below 2048 bits are refused (RFC 7518 section 3.3).
constexpr std::size_t smallestModulusBytes = 256;
// A token may say it becomes valid this little in the future: the issuer's
// clock may run ahead of ours.
constexpr double notBeforeAllowanceSeconds = 30;

[[noreturn]] void signatureFailure() {
    throw AppError::configuration("ChatGPT 账户签名无效，请重新登录。");
}

[[noreturn]] void claimFailure() {
    throw AppError::configuration("ChatGPT 账户身份或登录请求不匹配，请重新登录。");
}

// JSON whose top level is an object or an array; anything else is the JSON
// reader's failure, as a bare number or text at the top is not a document.
Json idTokenJSONDocument(std::string_view bytes) {
    auto parsed = parseJSON(bytes);
    if (!parsed || !(parsed->is_object() || parsed->is_array())) {
        throw JSONDecodeError("not a JSON document");
    }
    return std::move(*parsed);
}

bool idTokenHasText(const Json& object, std::string_view key, std::string_view expected) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() && it->get_ref<const std::string&>() == expected;
}

const std::string* idTokenText(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

std::vector<std::string> audienceList(const Json& payload) {
    const auto it = payload.find("aud");
    if (it == payload.end()) {
        return {};
    }
    if (it->is_string()) {
        return {it->get<std::string>()};
    }
    if (!it->is_array()) {
        return {};
    }
    std::vector<std::string> audiences;
    for (const auto& element : *it) {
        if (!element.is_string()) {
            return {}; // a list holding anything but text names nobody
        }
        audiences.push_back(element.get<std::string>());
    }
    return audiences;
}

std::optional<double> idTokenNumber(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) {
        return std::nullopt;
    }
    return it->get<double>();
}

} // namespace

ChatGPTIdentity ChatGPTIDToken::verify(std::string_view idToken, std::string_view clientID,
                                       std::string_view nonce, std::string_view jwks, Date now,
                                       std::string_view issuer) {
    // 1. Three segments, empty ones kept.
    std::array<std::string_view, 3> segments;
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const auto dot = idToken.find('.', start);
        if (count == segments.size()) {
            signatureFailure();
        }
        segments[count++] =
            idToken.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    if (count != segments.size()) {
        signatureFailure();
    }

    // 2. Every segment decodes before anything is looked at.
    const auto headerBytes = base64URLDecoded(segments[0]);
    const auto payloadBytes = base64URLDecoded(segments[1]);
    const auto signature = base64URLDecoded(segments[2]);
    if (!headerBytes || !payloadBytes || !signature) {
        signatureFailure();
    }

    // 3. Header: RS256 and a key id. "none" and the HMAC algorithms are never
    // accepted, whatever the key set holds.
    const Json header = idTokenJSONDocument(*headerBytes);
    if (!header.is_object() || !idTokenHasText(header, "alg", "RS256")) {
        signatureFailure();
    }
    const std::string* keyID = idTokenText(header, "kid");
    if (keyID == nullptr) {
        signatureFailure();
    }

    // 4. The first RSA key with that id.
    const Json keySet = idTokenJSONDocument(jwks);
    if (!keySet.is_object()) {
        signatureFailure();
    }
    const auto keys = keySet.find("keys");
    if (keys == keySet.end() || !keys->is_array() ||
        !std::all_of(keys->begin(), keys->end(), [](const Json& key) { return key.is_object(); })) {
        signatureFailure();
    }
    const auto key = std::find_if(keys->begin(), keys->end(), [&](const Json& candidate) {
        return idTokenHasText(candidate, "kid", *keyID) && idTokenHasText(candidate, "kty", "RSA");
    });
    if (key == keys->end()) {
        signatureFailure();
    }

    // 5. What the key says of itself, and its numbers.
    if ((key->contains("alg") && !idTokenHasText(*key, "alg", "RS256")) ||
        (key->contains("use") && !idTokenHasText(*key, "use", "sig"))) {
        signatureFailure();
    }
    const std::string* modulusText = idTokenText(*key, "n");
    const std::string* exponentText = idTokenText(*key, "e");
    if (modulusText == nullptr || exponentText == nullptr) {
        signatureFailure();
    }
    const auto modulus = base64URLDecoded(*modulusText);
    const auto exponent = base64URLDecoded(*exponentText);
    if (!modulus || modulus->size() < smallestModulusBytes || !exponent) {
        signatureFailure();
    }

    // 6 and 7. The signature over the first two segments exactly as written.
    const std::string_view signingInput = idToken.substr(0, segments[0].size() + 1 + segments[1].size());
    if (!verifyRSASHA256Signature(*modulus, *exponent, signingInput, *signature)) {
        signatureFailure();
    }

    // 8. The claims.
    const Json payload = idTokenJSONDocument(*payloadBytes);
    if (!payload.is_object()) {
        signatureFailure();
    }
    const std::vector<std::string> audiences = audienceList(payload);
    if (!idTokenHasText(payload, "iss", issuer)) {
        claimFailure();
    }
    if (std::find(audiences.begin(), audiences.end(), clientID) == audiences.end()) {
        claimFailure();
    }
    if (audiences.size() >= 2 && !idTokenHasText(payload, "azp", clientID)) {
        claimFailure();
    }
    const double nowSeconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    const auto expiry = idTokenNumber(payload, "exp");
    if (!expiry || !(*expiry > nowSeconds)) {
        claimFailure();
    }
    if (idTokenNumber(payload, "nbf").value_or(0) > nowSeconds + notBeforeAllowanceSeconds) {
        claimFailure();
    }
    if (!idTokenHasText(payload, "nonce", nonce)) {
        claimFailure();
    }
    const std::string* subject = idTokenText(payload, "sub");
    if (subject == nullptr || subject->empty()) {
        claimFailure();
    }

    ChatGPTIdentity identity;
    identity.subject = *subject;
    if (const std::string* email = idTokenText(payload, "email")) {
        identity.email = *email;
    }
    return identity;
}

} // namespace vellicor
