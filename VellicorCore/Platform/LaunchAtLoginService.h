#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vellicor {

// Starts the program when the user logs in, through an XDG autostart entry:
// the file `entryFileName` in the user's autostart folder, whose Exec line
// is the quoted absolute path of the installed program. Nothing else is
// stored here; the setting itself lives in the database. Immutable; blocks
// on the disk; any thread.
class LaunchAtLoginService {
public:
    static constexpr std::string_view entryFileName = "vellicor.desktop";
    // Every failure's message starts with this text.
    static constexpr std::string_view failurePrefix = "无法修改登录时启动设置：";

    // `autostartDirectory` is created when the entry is written;
    // `programPath` is the program the entry starts.
    LaunchAtLoginService(std::filesystem::path autostartDirectory, std::filesystem::path programPath);

    // The autostart folder of the XDG rules: <config home>/autostart, where
    // the config home is XDG_CONFIG_HOME when set (and absolute), else ~/.config.
    static std::filesystem::path autostartDirectory(const std::filesystem::path& home,
                                                    const std::optional<std::filesystem::path>& configHome);

    // Writes the entry (replacing it whole) or removes it; removing an entry
    // that is not there succeeds. Throws AppError::configuration with
    // `failurePrefix` followed by the system's description of the failure.
    void setEnabled(bool enabled) const;

    // Where the entry lives.
    std::filesystem::path entryPath() const { return m_autostartDirectory / entryFileName; }

    // The entry's text for `programPath`. Throws AppError::configuration (with
    // `failurePrefix`) for a path that is not absolute, not UTF-8, or holds a
    // control character: such a path cannot be written into an Exec line.
    static std::string desktopEntry(const std::filesystem::path& programPath);

private:
    std::filesystem::path m_autostartDirectory;
    std::filesystem::path m_programPath;
};

} // namespace vellicor
