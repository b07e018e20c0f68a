#include "Platform/HelperProgramLocator.h"

#include <system_error>

#include <unistd.h>

namespace vellicor {

HelperProgramLocator::HelperProgramLocator(std::vector<std::filesystem::path> folders)
    : m_folders(std::move(folders)) {}

HelperProgramLocator HelperProgramLocator::standard() {
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const auto folder = executable.parent_path();
        folders.push_back(folder);
        folders.push_back(folder.parent_path() / "libexec" / "vellicor");
    }
    // No folder of the build tree: an installed library must never run a
    // program it finds where it was built. Programs run from the build tree
    // find the helpers beside them ("../libexec/vellicor").
    folders.emplace_back(VELLICOR_INSTALLED_HELPERS_DIR);
    return HelperProgramLocator(std::move(folders));
}

std::optional<std::filesystem::path> HelperProgramLocator::locate(std::string_view programName) const {
    for (const auto& folder : m_folders) {
        const auto candidate = folder / programName;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace vellicor
