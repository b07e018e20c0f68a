/*
 * Checks the JSON form of a stored credential record, which names the kind and the keychain
 * account.
 */
#include "Domain/SharedCredentialRecord.h"

#include "Platform/Json.h"
#include "Platform/Timestamp.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

TEST(SharedCredentialRecordTest, JSONRoundTripAndRequiredKeys) {
    // The time has milliseconds, so losing them in either direction would break the round trip.
    const SharedCredentialRecord record{
        {"notion_token"}, "shared.notion_token", *parseTimestamp("2024-05-01T08:30:15.123Z")};
    const auto json = toJSON(record);
    EXPECT_EQ(json, Json::parse(R"({"kind": "notion_token", "keychainAccount": "shared.notion_token",
                                    "updatedAt": "2024-05-01T08:30:15.123Z"})"));
    EXPECT_EQ(decodeJSONStrict<SharedCredentialRecord>(encodeJSON(record)), record);

    // Each pass erases one key from a fresh copy, so the decode error can only come from that key.
    for (const char* key : {"kind", "keychainAccount", "updatedAt"}) {
        SCOPED_TRACE(key);
        Json missing = json;
        missing.erase(key);
        EXPECT_THROW(jsonValue<SharedCredentialRecord>(missing), JSONDecodeError);
    }
}

} // namespace
} // namespace vellicor
