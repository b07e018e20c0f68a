/*
 * Generates an RSA key pair in memory, signs messages with it and hands out the public numbers, so
 * a test can play the signing side and give a verifier the matching key. Signatures and numbers
 * are returned as raw bytes, not as text. Every OpenSSL failure becomes an exception.
 */
#include "Support/TestRSAKey.h"

#include <stdexcept>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

namespace vellicor::test {

struct TestRSAKey::Key {
    EVP_PKEY* key = nullptr;
    ~Key() { EVP_PKEY_free(key); }
};

namespace {

// The bytes are big-endian without leading zeros: the exponent 65537 becomes the three bytes 01 00
// 01.
std::string rsaKeyNumber(EVP_PKEY* key, const char* name) {
    // Must start as null, which makes OpenSSL allocate the number; it is freed below.
    BIGNUM* number = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &number) != 1) {
        throw std::runtime_error("test RSA key: parameter");
    }
    std::string bytes(static_cast<std::size_t>(BN_num_bytes(number)), '\0');
    BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(number);
    return bytes;
}

} // namespace

TestRSAKey::TestRSAKey(int bits)
    : m_key(std::make_unique<Key>()) {
    m_key->key = EVP_RSA_gen(static_cast<unsigned int>(bits));
    if (m_key->key == nullptr) {
        throw std::runtime_error("test RSA key: generation");
    }
}

// Defined here because destroying m_key needs the complete Key type.
TestRSAKey::~TestRSAKey() = default;

const TestRSAKey& TestRSAKey::shared() {
    // Generated on the first call and kept until the program ends, so tests that share it pay for
    // key generation once.
    static const TestRSAKey key;
    return key;
}

// Signs with SHA-256 and OpenSSL's default RSA padding, PKCS #1 v1.5. The first EVP_DigestSign has
// no buffer and only reports the size needed, 256 bytes for a 2048-bit key; the second fills the
// resized string.
std::string TestRSAKey::sign(std::string_view message) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::size_t length = 0;
    std::string signature;
    const bool signedOK =
        context != nullptr && EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, m_key->key) == 1 &&
        EVP_DigestSign(context, nullptr, &length, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) == 1 &&
        (signature.resize(length), true) &&
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    // Freed before the check, so that the throwing path releases it as well.
    EVP_MD_CTX_free(context);
    if (!signedOK) {
        throw std::runtime_error("test RSA key: signing");
    }
    // The second call sets length to the bytes really written, which may be fewer than first
    // reported.
    signature.resize(length);
    return signature;
}

std::string TestRSAKey::modulus() const {
    return rsaKeyNumber(m_key->key, OSSL_PKEY_PARAM_RSA_N);
}

std::string TestRSAKey::exponent() const {
    return rsaKeyNumber(m_key->key, OSSL_PKEY_PARAM_RSA_E);
}

} // namespace vellicor::test
