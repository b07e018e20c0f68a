/*
 * Creates a self-signed authority and a server certificate signed by it, then writes both
 * certificates and the server's key as PEM files. All the work happens in the constructor, and any
 * OpenSSL step that fails throws through check(). The authority's private key is never written
 * out: it is gone once the constructor returns, so no further certificate can be signed. The
 * deleters free the OpenSSL objects on the throwing paths too.
 */
#include "Support/TestCertificateAuthority.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace vellicor::test {

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct ExtensionDeleter {
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Certificate = std::unique_ptr<X509, CertificateDeleter>;

void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test certificate: ") + what);
    }
}

Key makeKey() {
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

// Builds the extension from OpenSSL's configuration syntax. The context supplies what the text
// only refers to: "hash" is computed from the certificate's public key, "keyid:always" is copied
// from the issuer's key identifier. Both must therefore be in place before the call.
void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtensionDeleter> extension(
        X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
    // X509_add_ext stores a copy, so the extension is still freed here.
    check(extension && X509_add_ext(certificate, extension.get(), -1) == 1, "extension");
}

// Returns an unsigned certificate without an issuer; the caller adds both. The certificate takes
// its own reference to the key, which the caller goes on owning.
Certificate makeCertificate(EVP_PKEY* key, const std::string& commonName, long serial) {
    Certificate certificate(X509_new());
    check(certificate != nullptr, "certificate");
    // Versions count from zero: 2 means X.509 v3, which extensions require.
    check(X509_set_version(certificate.get(), 2) == 1, "version");
    check(ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial) == 1, "serial");
    // Valid from an hour ago, so clock skew between the test's parts never matters.
    check(X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600) != nullptr, "not before");
    // Both times are relative to now, so the whole span is 25 hours.
    check(X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600) != nullptr, "not after");
    check(X509_set_pubkey(certificate.get(), key) == 1, "public key");
    X509_NAME* name = X509_get_subject_name(certificate.get());
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                                     0) == 1,
          "subject");
    return certificate;
}

// Writes whichever of the two is not null. The key is stored unencrypted, as no cipher is given.
void writePEM(const std::filesystem::path& path, X509* certificate, EVP_PKEY* key) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    check(file != nullptr, "open output");
    if (certificate) {
        check(PEM_write_X509(file.get(), certificate) == 1, "write certificate");
    }
    if (key) {
        check(PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "write key");
    }
}

} // namespace

std::vector<std::string> TestCertificateAuthority::defaultHostNames() {
    return {"localhost", "api.test", "publisher.example", "cdn.publisher.example", "other.example"};
}

// The paths build on m_directory, which must stay declared before them.
TestCertificateAuthority::TestCertificateAuthority(const std::vector<std::string>& hostNames)
    : m_caFile(m_directory.path() / "ca.pem")
    , m_certificateFile(m_directory.path() / "server.pem")
    , m_privateKeyFile(m_directory.path() / "server-key.pem") {
    const Key authorityKey = makeKey();
    const Certificate authority = makeCertificate(authorityKey.get(), "Mosswick Test CA", 1);
    // Issuer and subject are the same name, which makes this a root.
    check(X509_set_issuer_name(authority.get(), X509_get_subject_name(authority.get())) == 1, "issuer");
    addExtension(authority.get(), authority.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(authority.get(), authority.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(authority.get(), authority.get(), NID_subject_key_identifier, "hash");
    // Signing comes last: the signature covers names and extensions, and a later change would
    // invalidate it. X509_sign returns the signature's size, hence the comparison with zero.
    check(X509_sign(authority.get(), authorityKey.get(), EVP_sha256()) > 0, "sign authority");

    const Key serverKey = makeKey();
    // The serial differs from the authority's 1, since an issuer must not use a serial twice.
    const Certificate server =
        makeCertificate(serverKey.get(), hostNames.empty() ? "localhost" : hostNames.front(), 2);
    check(X509_set_issuer_name(server.get(), X509_get_subject_name(authority.get())) == 1, "issuer");
    std::string alternativeNames = "IP:127.0.0.1";
    for (const auto& host : hostNames) {
        alternativeNames += ",DNS:" + host;
    }
    addExtension(server.get(), authority.get(), NID_subject_alt_name, alternativeNames);
    addExtension(server.get(), authority.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(server.get(), authority.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(server.get(), authority.get(), NID_ext_key_usage, "serverAuth");
    addExtension(server.get(), authority.get(), NID_subject_key_identifier, "hash");
    // Works only because the authority got its own key identifier above.
    addExtension(server.get(), authority.get(), NID_authority_key_identifier, "keyid:always");
    check(X509_sign(server.get(), authorityKey.get(), EVP_sha256()) > 0, "sign server");

    writePEM(m_caFile, authority.get(), nullptr);
    writePEM(m_certificateFile, server.get(), nullptr);
    writePEM(m_privateKeyFile, nullptr, serverKey.get());
}

} // namespace vellicor::test
