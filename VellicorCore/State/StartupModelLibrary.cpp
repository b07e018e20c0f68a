/*
 * Chooses between the cached model library and the built-in one: the cache is read under a size
 * limit, decoded, validated and compared by version, and a step that fails leads back to the
 * built-in copy.
 */
#include "State/StartupModelLibrary.h"

#include "LLM/ModelLibraryService.h"
#include "Platform/Json.h"

#include <fstream>
#include <optional>
#include <string>

namespace vellicor {

namespace {

// The file's bytes; nothing when it cannot be read or is larger than a
// downloaded library may be.
std::optional<std::string> readCachedLibrary(const std::filesystem::path& cacheFile) {
    std::ifstream file(cacheFile, std::ios::binary);
    if (!file.is_open()) {
        return std::nullopt;
    }
    // The extra byte exposes an oversized file: with a limit of 10, a 12-byte file fills 11 and is
    // refused.
    std::string bytes(ModelLibraryService::maximumDocumentBytes + 1, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer sets the fail bit too, so only bad() counts as a read error.
    if (file.bad() || static_cast<std::uint64_t>(file.gcount()) > ModelLibraryService::maximumDocumentBytes) {
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

} // namespace

ModelLibraryDocument startupModelLibrary(const ModelLibraryDocument& builtIn,
                                         const std::filesystem::path& cacheFile) {
    const auto bytes = readCachedLibrary(cacheFile);
    if (!bytes) {
        return builtIn;
    }
    const auto cached = decodeJSON<ModelLibraryDocument>(*bytes);
    if (!cached) {
        return builtIn;
    }
    try {
        auto validated = cached->validated();
        // On equal versions the cached copy wins.
        return validated.version >= builtIn.version ? validated : builtIn;
    } catch (const std::exception&) {
        return builtIn;
    }
}

} // namespace vellicor
