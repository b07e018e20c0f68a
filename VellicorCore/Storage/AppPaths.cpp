#include "Storage/AppPaths.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellicor {

namespace {

std::optional<std::filesystem::path> absoluteEnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) {
        return std::nullopt;
    }
    std::filesystem::path path(value);
    if (!path.is_absolute()) {
        return std::nullopt;
    }
    return path;
}

// Reads XDG_DOCUMENTS_DIR="..." from a user-dirs.dirs file. Values are either
// "$HOME/relative" or absolute; "$HOME" alone means the folder is disabled.
std::optional<std::filesystem::path> userDocumentsDirectory(const std::filesystem::path& file,
                                                            const std::filesystem::path& home) {
    std::ifstream input(file);
    std::string line;
    while (std::getline(input, line)) {
        constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
        if (line.rfind(key, 0) != 0) {
            continue;
        }
        std::string value = line.substr(key.size());
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
            return std::nullopt;
        }
        value = value.substr(1, value.size() - 2);
        if (value == "$HOME" || value == "$HOME/") {
            return std::nullopt;
        }
        if (value.rfind("$HOME/", 0) == 0) {
            return home / value.substr(6);
        }
        if (!value.empty() && value.front() == '/') {
            return std::filesystem::path(value);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// The application folder holds the user's research data (the database, the
// cached PDFs, the model settings): only its owner may enter it. The folder
// is made with that mode, and one an older version made open to everyone is
// closed at start. A failure to tighten (a file system without modes) is no
// reason to refuse to start.
void createPrivateFolder(const std::filesystem::path& folder) {
    if (folder.has_parent_path()) {
        std::filesystem::create_directories(folder.parent_path());
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::filesystem::filesystem_error("cannot create folder", folder,
                                                std::error_code(errno, std::generic_category()));
    }
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
        (status.st_mode & 0077) != 0) {
        ::chmod(folder.c_str(), status.st_mode & 0700);
    }
}

} // namespace

AppPathsEnvironment AppPathsEnvironment::fromProcess() {
    AppPathsEnvironment environment;
    if (auto home = absoluteEnvironmentPath("HOME")) {
        environment.home = *home;
    } else if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
        environment.home = entry->pw_dir;
    } else {
        environment.home = "/";
    }
    environment.dataHome = absoluteEnvironmentPath("XDG_DATA_HOME");
    environment.configHome = absoluteEnvironmentPath("XDG_CONFIG_HOME");
    return environment;
}

std::filesystem::path AppPaths::documentsDirectory(const AppPathsEnvironment& environment) {
    const auto configHome = environment.configHome.value_or(environment.home / ".config");
    if (auto documents = userDocumentsDirectory(configHome / "user-dirs.dirs", environment.home)) {
        return *documents;
    }
    return environment.home / "Documents";
}

AppPaths AppPaths::live(const AppPathsEnvironment& environment) {
    const auto dataHome = environment.dataHome.value_or(environment.home / ".local" / "share");
    AppPaths paths;
    paths.appSupportDirectory = dataHome / "Vellicor";
    paths.reportsDirectory = documentsDirectory(environment) / "Vellicor Reports";
    paths.paperPDFCacheDirectory = paths.appSupportDirectory / "PaperPDFCache";
    for (const auto* folder :
         {&paths.appSupportDirectory, &paths.reportsDirectory, &paths.paperPDFCacheDirectory}) {
        // The reports folder is the user's to share as they like.
        if (folder == &paths.reportsDirectory) {
            std::filesystem::create_directories(*folder);
        } else {
            createPrivateFolder(*folder);
        }
        if (!std::filesystem::is_directory(*folder)) {
            throw std::filesystem::filesystem_error("not a folder", *folder,
                                                    std::make_error_code(std::errc::not_a_directory));
        }
    }
    paths.databasePath = paths.appSupportDirectory / "app.db";
    return paths;
}

} // namespace vellicor
