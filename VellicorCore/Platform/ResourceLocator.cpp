/*
 * Keeps an ordered list of root folders and answers a lookup with the first regular file found, so
 * an earlier root overrides a later one.
 */
#include "Platform/ResourceLocator.h"

#include <system_error>

namespace vellicor {

ResourceLocator::ResourceLocator(std::vector<std::filesystem::path> roots)
    : m_roots(std::move(roots)) {}

ResourceLocator ResourceLocator::standard() {
    std::vector<std::filesystem::path> roots;
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        // Two steps up drop the program's name and its folder: /opt/app/bin/tool gives
        // /opt/app/share/vellicor/Resources.
        roots.push_back(executable.parent_path().parent_path() / "share" / "vellicor" / "Resources");
    }
    roots.emplace_back(VELLICOR_INSTALLED_RESOURCES_DIR);
    roots.emplace_back(VELLICOR_SOURCE_RESOURCES_DIR);
    return ResourceLocator(std::move(roots));
}

ResourceLocator ResourceLocator::standard(const std::filesystem::path& userRoot) {
    std::vector<std::filesystem::path> roots{userRoot};
    const auto builtIn = standard();
    roots.insert(roots.end(), builtIn.roots().begin(), builtIn.roots().end());
    return ResourceLocator(std::move(roots));
}

std::optional<std::filesystem::path> ResourceLocator::locate(std::string_view subdirectory,
                                                             std::string_view fileName) const {
    for (const auto& root : m_roots) {
        // Both places in one root are tried before the next root, so a file directly in the user's
        // root wins over a built-in one in the named subdirectory.
        for (const auto& candidate : {root / subdirectory / fileName, root / fileName}) {
            std::error_code error;
            // With the error code passed in, a candidate that is missing or cannot be examined
            // counts as no match instead of throwing.
            if (std::filesystem::is_regular_file(candidate, error)) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

} // namespace vellicor
