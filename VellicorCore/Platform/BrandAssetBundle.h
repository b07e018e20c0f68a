#pragma once

#include "Platform/ResourceLocator.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace vellicor {

// Finds the built-in brand images (logo, lockup, icons). Immutable;
// thread-safe.
class BrandAssetBundle {
public:
    // The program's resource folders (`ResourceLocator::standard()`).
    BrandAssetBundle();
    explicit BrandAssetBundle(ResourceLocator locator);

    // The file `name.extension`. Root by root, in the locator's order: at
    // the root, then in its "Brand" folder, then the first regular file of
    // that name anywhere below the root, so a packager that flattens or nests
    // the resources still finds it. Nothing when no root has it; never throws.
    // Nothing is cached: every call looks again.
    std::optional<std::filesystem::path> resourcePath(std::string_view name,
                                                      std::string_view extension) const;

private:
    ResourceLocator m_locator;
};

} // namespace vellicor
