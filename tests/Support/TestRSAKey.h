#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vellicor::test {

// An RSA key pair made at test time (OpenSSL), for signing tokens the code
// under test verifies. Nothing is written to disk. Making a 2048-bit key
// takes a moment, so tests share one through `shared()`. Thread-safe.
class TestRSAKey {
public:
    explicit TestRSAKey(int bits = 2048);
    ~TestRSAKey();
    TestRSAKey(const TestRSAKey&) = delete;
    TestRSAKey& operator=(const TestRSAKey&) = delete;

    // One 2048-bit key for the whole test binary.
    static const TestRSAKey& shared();

    // RSASSA-PKCS1-v1_5 with SHA-256 (RS256) of the message.
    std::string sign(std::string_view message) const;
    // The public modulus and exponent as unsigned big-endian bytes.
    std::string modulus() const;
    std::string exponent() const;

private:
    struct Key;
    std::unique_ptr<Key> m_key;
};

} // namespace vellicor::test
