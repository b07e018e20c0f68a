#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include <QImage>

namespace vellicor {

// The Zotero desktop application's own icon, for the Zotero actions. Looked
// up once per process, on first use, and kept: installing or removing
// Zotero shows only after the next launch. GUI thread (the theme's icons
// are read through the GUI).
class ZoteroIconSource {
public:
    ZoteroIconSource() = delete;

    // The application's registered desktop entries.
    static constexpr const char* applicationID = "org.zotero.zotero";
    // Side of the icon kept, in pixels; the views scale it to their frames.
    static constexpr int side = 256;

    // Where the application is looked for: the XDG data folders, whose
    // "applications" hold its desktop entry, then the icon of the usual
    // install folder.
    struct Locations {
        std::vector<std::filesystem::path> dataDirectories;
        std::filesystem::path installedIcon;

        // XDG_DATA_HOME (else ~/.local/share) then XDG_DATA_DIRS (else
        // /usr/local/share and /usr/share), and /opt/zotero.
        static Locations fromProcess();
    };

    // The icon found through the first of "org.zotero.zotero.desktop" and
    // "zotero.desktop" in the data folders (its Icon: a file, else a theme
    // icon), else the installed icon file, sized to side × side; nothing
    // when Zotero cannot be found. Reads the disk on every call.
    static std::optional<QImage> lookUp(const Locations& locations);

    // lookUp over the process's locations, done once; later calls (from any
    // thread) get the same result.
    static const std::optional<QImage>& image();
};

} // namespace vellicor
