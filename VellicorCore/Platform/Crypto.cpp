/*
 * Wraps OpenSSL for digests, random bytes and the check of RSA signatures. Digests go through one
 * helper that returns raw bytes, which the hex variants then encode. The signature check builds a
 * temporary public key from its two numbers, runs the verification and empties the thread's error
 * queue before it returns. Digests and random bytes report failure by throwing, whereas the
 * signature check answers false. No state is kept between calls.
 */
#include "Platform/Crypto.h"

#include "Platform/HexText.h"

#include <memory>
#include <stdexcept>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

namespace vellicor {

namespace {

// These deleters let unique_ptr own the OpenSSL objects, so the early returns below release
// whatever was already built.
struct BignumFree {
    void operator()(BIGNUM* number) const { BN_free(number); }
};
struct ParamBuilderFree {
    void operator()(OSSL_PARAM_BLD* builder) const { OSSL_PARAM_BLD_free(builder); }
};
struct ParamsFree {
    void operator()(OSSL_PARAM* params) const { OSSL_PARAM_free(params); }
};
struct PKeyContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct PKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

using Bignum = std::unique_ptr<BIGNUM, BignumFree>;

// The bytes are read as an unsigned big-endian number, so leading zero bytes do not change it. The
// cast to int relies on the length limit in verifyRSASHA256Signature.
Bignum bignumFromBytes(std::string_view bytes) {
    return Bignum(BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()), nullptr));
}

// Returns null when OpenSSL refuses any step; the reasons stay on the error queue until the caller
// clears it. The builder only refers to n and e, so both must live until the parameters are made.
std::unique_ptr<EVP_PKEY, PKeyFree> rsaPublicKey(std::string_view modulus, std::string_view exponent) {
    const Bignum n = bignumFromBytes(modulus);
    const Bignum e = bignumFromBytes(exponent);
    std::unique_ptr<OSSL_PARAM_BLD, ParamBuilderFree> builder(OSSL_PARAM_BLD_new());
    if (!n || !e || !builder || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1) {
        return nullptr;
    }
    std::unique_ptr<OSSL_PARAM, ParamsFree> params(OSSL_PARAM_BLD_to_param(builder.get()));
    std::unique_ptr<EVP_PKEY_CTX, PKeyContextFree> context(
        EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1) {
        return nullptr;
    }
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
        return nullptr;
    }
    return std::unique_ptr<EVP_PKEY, PKeyFree>(key);
}

} // namespace

namespace {

// The buffer fits the longest digest OpenSSL has; length then tells how much of it was used, 32
// bytes for SHA-256 and 16 for MD5.
std::string cryptoDigest(std::string_view bytes, const EVP_MD* algorithm, const char* failure) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, algorithm, nullptr) != 1) {
        throw std::runtime_error(failure);
    }
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string cryptoHex(const std::string& digest) {
    return hexEncoded(digest);
}

} // namespace

std::string sha256Hex(std::string_view bytes) {
    return cryptoHex(sha256Digest(bytes));
}

std::string sha256Digest(std::string_view bytes) {
    return cryptoDigest(bytes, EVP_sha256(), "SHA-256 failed");
}

std::string md5Hex(std::string_view bytes) {
    return cryptoHex(cryptoDigest(bytes, EVP_md5(), "MD5 failed"));
}

std::string secureRandomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    // Anything but 1 means the buffer cannot be used, so the call throws instead of returning the
    // zeros it was filled with.
    if (count > 0 &&
        RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
        throw std::runtime_error("secure random generator unavailable");
    }
    return bytes;
}

bool verifyRSASHA256Signature(std::string_view modulus, std::string_view exponent, std::string_view message,
                              std::string_view signature) {
    // There is a single way out, so the clearing of the error queue below also runs after a
    // refusal.
    bool verified = false;
    // OpenSSL's int lengths; nothing this long is a key or a signature.
    constexpr std::size_t lengthLimit = 1 << 24;
    if (modulus.size() < lengthLimit && exponent.size() < lengthLimit && signature.size() < lengthLimit) {
        const auto key = rsaPublicKey(modulus, exponent);
        // OpenSSL reports a mismatch as 0 and some errors as negative numbers, so each result is
        // compared with 1; a plain truth test would accept the negative ones.
        std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
        // Default RSA padding of a digest signature is PKCS #1 v1.5.
        verified = key && context &&
                   EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
                   EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                    signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                                    message.size()) == 1;
    }
    // A refused key or signature leaves its reasons on this thread's error
    // queue, where the TLS code of the HTTP transport would find them.
    ERR_clear_error();
    return verified;
}

} // namespace vellicor
