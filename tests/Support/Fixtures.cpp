/*
 * Resolves fixture names against the directory compiled in as VELLICOR_FIXTURES_DIR and reads
 * their bytes.
 */
#include "Support/Fixtures.h"

#include "Support/TemporaryDirectory.h"

namespace vellicor::test {

std::filesystem::path fixturePath(const std::filesystem::path& relative) {
    // An absolute argument would replace the base directory, as path's operator/ does.
    return std::filesystem::path(VELLICOR_FIXTURES_DIR) / relative;
}

std::string readFixture(const std::filesystem::path& relative) {
    return readFileBytes(fixturePath(relative));
}

} // namespace vellicor::test
