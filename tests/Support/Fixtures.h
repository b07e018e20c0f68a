#pragma once

#include <filesystem>
#include <string>

namespace vellicor::test {

// A recorded response or document under tests/data (see its SOURCES.md).
std::filesystem::path fixturePath(const std::filesystem::path& relative);

// The fixture's bytes; fails the test when it is missing.
std::string readFixture(const std::filesystem::path& relative);

} // namespace vellicor::test
