#pragma once

#include "Support/TemporaryDirectory.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vellicor::test {

// A certificate authority made at test time (OpenSSL, EC P-256, valid for a
// day) and one server certificate it signed for a set of host names plus
// the address 127.0.0.1. Keys exist only in a temporary folder removed with
// the object; nothing is committed. Give `caFile()` to the HTTP client and
// the certificate and key to LoopbackServer.
class TestCertificateAuthority {
public:
    // "localhost", "api.test", "publisher.example", "cdn.publisher.example", "other.example".
    static std::vector<std::string> defaultHostNames();

    explicit TestCertificateAuthority(const std::vector<std::string>& hostNames = defaultHostNames());

    const std::filesystem::path& caFile() const { return m_caFile; }
    const std::filesystem::path& certificateFile() const { return m_certificateFile; }
    const std::filesystem::path& privateKeyFile() const { return m_privateKeyFile; }

private:
    TemporaryDirectory m_directory;
    std::filesystem::path m_caFile;
    std::filesystem::path m_certificateFile;
    std::filesystem::path m_privateKeyFile;
};

} // namespace vellicor::test
