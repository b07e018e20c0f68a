#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace vellicor {

// Finds the small helper programs built with the application (such as the
// PDF reader). Each folder is searched in order. Immutable; thread-safe.
class HelperProgramLocator {
public:
    // Searches exactly these folders, in order.
    explicit HelperProgramLocator(std::vector<std::filesystem::path> folders);

    // The running program's own folder, "../libexec/vellicor" beside it, then
    // the installed libexec folder. Never a folder of the build tree: tests,
    // benchmarks and the program run from there find the build's helpers in
    // "../libexec/vellicor" beside them.
    static HelperProgramLocator standard();

    // The first regular, executable file of that name.
    std::optional<std::filesystem::path> locate(std::string_view programName) const;

    const std::vector<std::filesystem::path>& folders() const { return m_folders; }

private:
    std::vector<std::filesystem::path> m_folders;
};

} // namespace vellicor
