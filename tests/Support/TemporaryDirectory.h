#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace vellicor::test {

// A fresh folder under the system's temporary directory, removed with
// everything in it when the object goes away.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Base fixture of every test that touches files: each test gets its own folder.
class SandboxTest : public ::testing::Test {
protected:
    const std::filesystem::path& sandbox() const { return m_sandbox.path(); }
    // Writes `contents` to `relative` inside the sandbox (creating folders).
    std::filesystem::path writeFile(const std::filesystem::path& relative, std::string_view contents) const;

private:
    TemporaryDirectory m_sandbox;
};

// Whole file as bytes; fails the test when it cannot be read.
std::string readFileBytes(const std::filesystem::path& path);

} // namespace vellicor::test
