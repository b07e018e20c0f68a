#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vellicor {

// The program's version information and the operating system's version
// text, as reported in the settings and in feedback diagnostics. A plain
// value; `live()` reads the build's values and the system once.
struct AppInfoProvider {
    // The program's version ("0.1.0"); blank means a development build.
    std::string shortVersion;
    // The build number the package was made with; blank when none was given.
    std::string buildVersion;
    // The system's own description ("Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64").
    std::string operatingSystemVersion;

    // "<short version> (<build>)", each trimmed and "development" when blank:
    // "1.4.0 (27)", or "development (development)" with neither.
    std::string combinedVersionString() const;

    // The version and build number this program was built with, and the
    // running system's description.
    static AppInfoProvider live();

    // PRETTY_NAME of the os-release file (else its NAME, else "Linux"),
    // followed by ", Linux " and the kernel release when one is given. The
    // file is read up to 64 KiB and a name over 256 bytes is ignored; a
    // missing or unreadable file counts as empty.
    static std::string operatingSystemVersionText(const std::filesystem::path& osReleaseFile,
                                                  std::string_view kernelRelease);

    bool operator==(const AppInfoProvider&) const = default;
};

} // namespace vellicor
