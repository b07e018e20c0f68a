#pragma once

#include "Platform/ResourceLocator.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vellicor {

// Finds a built-in catalogue file. Root by root, in the locator's order: the
// file at the root or in `subdirectory` (as `ResourceLocator::locate` looks),
// else the first regular file of that name anywhere below the root (hidden
// folders included), so a packager that flattens or nests the resources
// still ships a working catalogue. Nothing when no root has it.
std::optional<std::filesystem::path> locateCatalogResource(const ResourceLocator& locator,
                                                           std::string_view subdirectory,
                                                           std::string_view fileName);

// The whole file as bytes. Throws AppError::configuration(failureMessage)
// when it cannot be opened or read.
std::string readCatalogResource(const std::filesystem::path& path, const std::string& failureMessage);

} // namespace vellicor
