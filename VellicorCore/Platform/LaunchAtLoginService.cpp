/*
 * Turns start at login on and off by writing or deleting one desktop entry file. Turning it on
 * builds the entry's text first and touches the disk after that, so a program path that cannot be
 * put into an Exec line leaves the folder as it was. File system errors are turned into an
 * AppError with a common prefix, so callers have a single error type to handle for them.
 */
#include "Platform/LaunchAtLoginService.h"

#include "Platform/AppError.h"
#include "Platform/AtomicFile.h"
#include "Platform/DesktopEntryExec.h"

#include <system_error>

namespace vellicor {

namespace {

[[noreturn]] void throwLaunchAtLoginFailure(const std::string& description) {
    throw AppError::configuration(std::string(LaunchAtLoginService::failurePrefix) + description);
}

} // namespace

LaunchAtLoginService::LaunchAtLoginService(std::filesystem::path autostartDirectory,
                                           std::filesystem::path programPath)
    : m_autostartDirectory(std::move(autostartDirectory))
    , m_programPath(std::move(programPath)) {}

std::filesystem::path
LaunchAtLoginService::autostartDirectory(const std::filesystem::path& home,
                                         const std::optional<std::filesystem::path>& configHome) {
    // A relative config home is ignored: "cfg" with the home /home/u gives
    // /home/u/.config/autostart, while "/cfg" gives /cfg/autostart.
    const auto base = configHome && configHome->is_absolute() ? *configHome : home / ".config";
    return base / "autostart";
}

std::string LaunchAtLoginService::desktopEntry(const std::filesystem::path& programPath) {
    const auto exec = desktopEntryExecValue(programPath);
    if (!exec) {
        throwLaunchAtLoginFailure("程序路径无法写入自启动项。");
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Mosswick\n"
           "Exec=" +
           *exec +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

void LaunchAtLoginService::setEnabled(bool enabled) const {
    if (!enabled) {
        std::error_code error;
        // The error_code form does not throw, so the outcome is judged below, where an entry that
        // is already gone counts as success.
        std::filesystem::remove(entryPath(), error);
        if (error && error != std::errc::no_such_file_or_directory) {
            throwLaunchAtLoginFailure(error.message());
        }
        return;
    }
    const auto entry = desktopEntry(m_programPath);
    try {
        std::filesystem::create_directories(m_autostartDirectory);
        // The folder must exist before this write. The mode passed is 0644: the owner may change
        // the entry, others may read it.
        writeUserFileAtomically(entryPath(), entry,
                                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                    std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    } catch (const std::filesystem::filesystem_error& error) {
        throwLaunchAtLoginFailure(error.code().message());
    }
}

} // namespace vellicor
