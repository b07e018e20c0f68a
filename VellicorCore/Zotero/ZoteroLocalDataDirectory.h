#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vellicor {

// Where the Zotero desktop application keeps its data folder, read from its
// profile on this machine. Read only; nothing here fails (nothing instead).
class ZoteroLocalDataDirectory {
public:
    ZoteroLocalDataDirectory() = delete;

    // The data folder of the desktop application: the one the default
    // profile's preferences name, else ~/Zotero when it exists, else nothing.
    static std::optional<std::filesystem::path> defaultDirectory();
    // The same for the given home folder.
    static std::optional<std::filesystem::path> defaultDirectory(const std::filesystem::path& home);
    // Where the desktop application keeps "profiles.ini" and its profiles:
    // ~/.zotero/zotero.
    static std::filesystem::path profilesDirectory(const std::filesystem::path& home);
    // The "Path" of the section with "Default=1" in "profiles.ini", else the
    // first section's non-empty "Path", else nothing.
    static std::optional<std::string> defaultProfilePath(const std::filesystem::path& profilesDirectory);
    // "extensions.zotero.dataDir" of the profile's "prefs.js" (a relative
    // profile path lies inside `profilesDirectory`); nothing when absent,
    // blank, or switched off by "extensions.zotero.useDataDir" false.
    static std::optional<std::filesystem::path>
    configuredDirectory(const std::filesystem::path& profilesDirectory, const std::string& profilePath);
};

} // namespace vellicor
