/*
 * Gives each test a folder of its own on disk and helpers to write and read files. The folder
 * lives exactly as long as its TemporaryDirectory object.
 */
#include "Support/TemporaryDirectory.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vellicor::test {

TemporaryDirectory::TemporaryDirectory() {
    // mkdtemp replaces the six X in place, so the string must be writable and holds the real path
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "vellicor-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    // Errors go into a code, as an exception leaving a destructor would end the program.
    std::error_code error;
    // Tests may leave folders without write permission behind.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // A folder gets its permissions back before the increment steps into it.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
    }
    std::filesystem::remove_all(m_path, error);
}

std::filesystem::path SandboxTest::writeFile(const std::filesystem::path& relative,
                                             std::string_view contents) const {
    // The path must really be relative: joining an absolute one would drop the sandbox part. An
    // existing file is overwritten.
    const auto target = sandbox() / relative;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream output(target, std::ios::binary);
    output.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    return target;
}

std::string readFileBytes(const std::filesystem::path& path) {
    std::ifstream input(path, std::ios::binary);
    if (!input) {
        // The test goes on with an empty string after this failure; an empty file gives the same
        // string without one.
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    std::ostringstream buffer;
    buffer << input.rdbuf();
    return buffer.str();
}

} // namespace vellicor::test
