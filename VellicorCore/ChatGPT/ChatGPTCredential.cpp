/*
 * Turns a credential into its JSON record and back. Both directions share one reference date and
 * the same five keys, so changing one side alone misreads expiries or rejects records already
 * stored.
 */
#include "ChatGPT/ChatGPTCredential.h"

#include "Platform/Json.h"

#include <chrono>
#include <cmath>

namespace vellicor {

namespace {

// Dates hold nanoseconds in 64 bits (about 292 years either side of 1970);
// a stored expiry beyond this many seconds from 2001 cannot be one.
constexpr double storedExpiryLimitSeconds = 8.0e9;

} // namespace

Date chatGPTCredentialReferenceDate() {
    return Date(std::chrono::seconds(978'307'200));
}

void to_json(Json& json, const ChatGPTCredential& credential) {
    json = Json::object();
    json["accessToken"] = credential.accessToken;
    json["refreshToken"] = credential.refreshToken;
    json["idToken"] = credential.idToken;
    // An expiry at Unix second 978307260 is written as 60.0. Doubles near 8e8 are about 0.1
    // microsecond apart, so a reloaded expiry may not compare equal to the saved one.
    json["expiresAt"] =
        std::chrono::duration<double>(credential.expiresAt - chatGPTCredentialReferenceDate()).count();
    json["scopes"] = toJSON(credential.scopes);
}

void from_json(const Json& json, ChatGPTCredential& credential) {
    credential.accessToken = jsonRequired<std::string>(json, "accessToken");
    credential.refreshToken = jsonRequired<std::string>(json, "refreshToken");
    credential.idToken = jsonRequired<std::string>(json, "idToken");
    const double seconds = jsonRequired<double>(json, "expiresAt");
    // Must precede the cast, since converting an unrepresentable double to an integer is
    // undefined. NaN needs its own test because it compares false with the limit.
    if (!std::isfinite(seconds) || std::fabs(seconds) > storedExpiryLimitSeconds) {
        throw JSONDecodeError("expiresAt: out of range");
    }
    credential.expiresAt = chatGPTCredentialReferenceDate() +
                           std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
    credential.scopes = jsonRequired<std::vector<std::string>>(json, "scopes");
}

} // namespace vellicor
