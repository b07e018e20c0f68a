#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace vellicor {

// Finds the built-in resource files (catalogues, model library, images).
// Each root is searched in order, first in the named subdirectory, then at
// the root itself. Immutable; thread-safe.
class ResourceLocator {
public:
    // Searches exactly these roots, in order (tests pass one explicit root).
    explicit ResourceLocator(std::vector<std::filesystem::path> roots);

    // The installed program's resources ("../share/vellicor/Resources" beside
    // the executable, then the install prefix), then the source tree's
    // Resources folder for development builds.
    static ResourceLocator standard();
    // The same roots after `userRoot`, where a user may place complete
    // files that replace the built-in ones of the same names.
    static ResourceLocator standard(const std::filesystem::path& userRoot);

    // The first existing regular file `subdirectory/fileName` or `fileName`.
    std::optional<std::filesystem::path> locate(std::string_view subdirectory,
                                                std::string_view fileName) const;

    const std::vector<std::filesystem::path>& roots() const { return m_roots; }

private:
    std::vector<std::filesystem::path> m_roots;
};

} // namespace vellicor
