/*
 * Checks the raw SHA-256 digest and the verification of RSA signatures made with a test key. One
 * genuine set of modulus, exponent, message and signature must pass; every refused row starts from
 * it and spoils a part. Malformed numbers have to give false like a wrong signature does, not an
 * exception.
 */
#include "Platform/Crypto.h"

#include "Support/TestRSAKey.h"

#include <gtest/gtest.h>

#include <string>

namespace vellicor {
namespace {

TEST(CryptoTest, Sha256DigestIsTheRawFormOfTheHex) {
    const std::string digest = sha256Digest("abc");
    ASSERT_EQ(digest.size(), 32u);
    // The digest of "abc" begins with BA and ends with AD. The casts matter where char is signed,
    // as 0xBA would otherwise compare as a negative number.
    EXPECT_EQ(static_cast<unsigned char>(digest.front()), 0xBA);
    EXPECT_EQ(static_cast<unsigned char>(digest.back()), 0xAD);
}

TEST(CryptoTest, RS256SignatureVerifiesOnlyForItsKeyAndMessage) {
    const auto& key = test::TestRSAKey::shared();
    const std::string message = "eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiIxIn0";
    const std::string signature = key.sign(message);
    EXPECT_TRUE(verifyRSASHA256Signature(key.modulus(), key.exponent(), message, signature));
    // Leading zero bytes of the numbers change nothing.
    EXPECT_TRUE(verifyRSASHA256Signature(std::string(1, '\0') + key.modulus(),
                                         std::string(2, '\0') + key.exponent(), message, signature));

    std::string flipped = signature;
    // Flipping one bit changes the byte whatever its value was, and keeps the length right, unlike
    // the shortened row.
    flipped[10] = static_cast<char>(flipped[10] ^ 0x01);
    const test::TestRSAKey other;
    // The even exponent is 0x010000, or 65536, one below the common 65537. The absurd modulus has
    // 4096 bytes, which is 32768 bits.
    const struct {
        const char* name;
        std::string modulus;
        std::string exponent;
        std::string message;
        std::string signature;
    } refused[] = {
        {"another message", key.modulus(), key.exponent(), message + "x", signature},
        {"a changed signature", key.modulus(), key.exponent(), message, flipped},
        {"a shortened signature", key.modulus(), key.exponent(), message, signature.substr(1)},
        {"no signature", key.modulus(), key.exponent(), message, ""},
        {"another key", other.modulus(), other.exponent(), message, signature},
        {"an empty modulus", "", key.exponent(), message, signature},
        {"an empty exponent", key.modulus(), "", message, signature},
        {"an even exponent", key.modulus(), std::string("\x01\x00\x00", 3), message, signature},
        {"an absurd modulus", std::string(4096, '\xFF'), key.exponent(), message, signature},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(verifyRSASHA256Signature(c.modulus, c.exponent, c.message, c.signature));
    }
}

} // namespace
} // namespace vellicor
