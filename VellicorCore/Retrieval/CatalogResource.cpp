/*
 * Finds a catalogue file among the resource roots and reads it whole. Each root is finished before
 * the next, so a nested file in an earlier root wins over a direct hit in a later one. Trouble
 * while walking a tree counts as not found, whereas a failed read throws with the caller's
 * message.
 */
#include "Retrieval/CatalogResource.h"

#include "Platform/AppError.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace vellicor {
namespace {

std::optional<std::filesystem::path> findBelow(const std::filesystem::path& root, std::string_view fileName) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        return std::nullopt;
    }
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
    // An error while advancing ends the search below this root without throwing. Directory order
    // is unspecified, so of two files with the same name either may be found.
    for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
        std::error_code typeError;
        if (walk->path().filename() == fileName && walk->is_regular_file(typeError)) {
            return walk->path();
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::filesystem::path> locateCatalogResource(const ResourceLocator& locator,
                                                           std::string_view subdirectory,
                                                           std::string_view fileName) {
    for (const auto& root : locator.roots()) {
        // A locator made of this root alone keeps the direct lookup from running ahead to later
        // roots.
        if (auto direct = ResourceLocator({root}).locate(subdirectory, fileName)) {
            return direct;
        }
        if (auto nested = findBelow(root, fileName)) {
            return nested;
        }
    }
    return std::nullopt;
}

std::string readCatalogResource(const std::filesystem::path& path, const std::string& failureMessage) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw AppError::configuration(failureMessage);
    }
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        throw AppError::configuration(failureMessage);
    }
    return bytes;
}

} // namespace vellicor
