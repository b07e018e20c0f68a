/*
 * Looks up a file by name in the locator's folders, trying two fixed places in a root before
 * walking its whole tree. Each root is finished before the next, so a deeply nested match in an
 * earlier root wins over a top-level one in a later root.
 */
#include "Platform/BrandAssetBundle.h"

#include <string>
#include <system_error>

namespace vellicor {
namespace {

std::optional<std::filesystem::path> findBrandFileBelow(const std::filesystem::path& root,
                                                        const std::string& fileName) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        return std::nullopt;
    }
    // Folders that may not be read are skipped; another error ends the walk, and this root then
    // counts as having no match.
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
    for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
        // Kept apart from `error`, so a failed type check passes over this entry without ending
        // the walk.
        std::error_code typeError;
        if (walk->path().filename() == fileName && walk->is_regular_file(typeError)) {
            return walk->path();
        }
    }
    return std::nullopt;
}

} // namespace

BrandAssetBundle::BrandAssetBundle()
    : m_locator(ResourceLocator::standard()) {}

BrandAssetBundle::BrandAssetBundle(ResourceLocator locator)
    : m_locator(std::move(locator)) {}

std::optional<std::filesystem::path> BrandAssetBundle::resourcePath(std::string_view name,
                                                                    std::string_view extension) const {
    // The dot is added here, so "logo" and "png" give "logo.png".
    const std::string fileName = std::string(name) + "." + std::string(extension);
    try {
        for (const auto& root : m_locator.roots()) {
            std::error_code typeError;
            if (const auto top = root / fileName; std::filesystem::is_regular_file(top, typeError)) {
                return top;
            }
            if (const auto brand = root / "Brand" / fileName;
                std::filesystem::is_regular_file(brand, typeError)) {
                return brand;
            }
            if (auto nested = findBrandFileBelow(root, fileName)) {
                return nested;
            }
        }
    } catch (const std::exception&) {
        // A path the file system cannot represent is a missing image.
    }
    return std::nullopt;
}

} // namespace vellicor
