#include "Zotero/ZoteroLocalDataDirectory.h"

#include "Platform/UnicodeText.h"
#include "Storage/AppPaths.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

namespace vellicor {
namespace {

// Both files are small; anything larger is not what Zotero writes.
constexpr std::uintmax_t zoteroSettingsFileLimit = 16 * 1024 * 1024;

// The file as UTF-8 text; nothing when it is missing, unreadable, too large
// or not UTF-8.
std::optional<std::string> readZoteroSettingsFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > zoteroSettingsFileLimit) {
        return std::nullopt;
    }
    std::ifstream input(path, std::ios::binary);
    std::ostringstream contents;
    if (!input.is_open() || !(contents << input.rdbuf())) {
        // An empty file makes the stream report failure; it is still readable.
        if (!input.is_open() || size != 0) {
            return std::nullopt;
        }
    }
    std::string text = contents.str();
    if (!isValidUTF8(text)) {
        return std::nullopt;
    }
    return text;
}

// Lines split at line feed, carriage return and the other Unicode line
// separators (VT, FF, NEL, LS, PS).
std::vector<std::string_view> profileListLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = 0;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            length = 1;
        } else if (text.substr(i, 2) == "\xC2\x85") {
            length = 2;
        } else if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") {
            length = 3;
        }
        if (length == 0) {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        i += length;
        start = i;
    }
    lines.push_back(text.substr(start));
    return lines;
}

bool isPrefsWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The value of the first `user_pref("<name>",<whitespace>"<value>");` whose
// value is one or more characters without a double quote.
std::optional<std::string> quotedPreference(std::string_view text, std::string_view name) {
    const std::string opening = "user_pref(\"" + std::string(name) + "\",";
    for (auto match = text.find(opening); match != std::string_view::npos;
         match = text.find(opening, match + 1)) {
        auto position = match + opening.size();
        while (position < text.size() && isPrefsWhitespace(text[position])) {
            ++position;
        }
        if (position >= text.size() || text[position] != '"') {
            continue;
        }
        const auto close = text.find('"', position + 1);
        if (close == std::string_view::npos || close == position + 1 || text.substr(close + 1, 2) != ");") {
            continue;
        }
        return std::string(text.substr(position + 1, close - position - 1));
    }
    return std::nullopt;
}

// True when the last `user_pref("<name>", false);` setting of the name is false.
bool preferenceSwitchedOff(std::string_view text, std::string_view name) {
    const std::string opening = "user_pref(\"" + std::string(name) + "\",";
    std::optional<bool> value;
    for (auto match = text.find(opening); match != std::string_view::npos;
         match = text.find(opening, match + 1)) {
        auto position = match + opening.size();
        while (position < text.size() && isPrefsWhitespace(text[position])) {
            ++position;
        }
        for (const bool candidate : {true, false}) {
            const std::string_view word = candidate ? "true" : "false";
            auto after = position + word.size();
            if (text.substr(position, word.size()) != word) {
                continue;
            }
            while (after < text.size() && isPrefsWhitespace(text[after])) {
                ++after;
            }
            if (text.substr(after, 2) == ");") {
                value = candidate;
            }
        }
    }
    return value == false;
}

} // namespace

std::filesystem::path ZoteroLocalDataDirectory::profilesDirectory(const std::filesystem::path& home) {
    return home / ".zotero" / "zotero";
}

std::optional<std::filesystem::path> ZoteroLocalDataDirectory::defaultDirectory() {
    return defaultDirectory(AppPathsEnvironment::fromProcess().home);
}

std::optional<std::filesystem::path>
ZoteroLocalDataDirectory::defaultDirectory(const std::filesystem::path& home) {
    const auto profiles = profilesDirectory(home);
    if (const auto profile = defaultProfilePath(profiles)) {
        if (auto configured = configuredDirectory(profiles, *profile)) {
            return configured; // not checked: the caller copies into it only when it can
        }
    }
    const auto fallback = home / "Zotero";
    std::error_code error;
    if (std::filesystem::exists(fallback, error)) {
        return fallback;
    }
    return std::nullopt;
}

std::optional<std::string>
ZoteroLocalDataDirectory::defaultProfilePath(const std::filesystem::path& profilesDirectory) {
    const auto text = readZoteroSettingsFile(profilesDirectory / "profiles.ini");
    if (!text) {
        return std::nullopt;
    }
    std::map<std::string, std::string> section;
    std::optional<std::string> firstPath;
    // Ends one section: its path when it is the default profile.
    const auto flushCurrentSection = [&]() -> std::optional<std::string> {
        const auto it = section.find("Path");
        auto path = it == section.end() ? std::nullopt : trimmedOrNil(it->second);
        // A NUL would end the path early when it is opened: another folder.
        if (path && path->find('\0') != std::string::npos) {
            path.reset();
        }
        if (!path) {
            return std::nullopt;
        }
        if (!firstPath) {
            firstPath = path;
        }
        const auto isDefault = section.find("Default");
        if (isDefault != section.end() && isDefault->second == "1") {
            return path;
        }
        return std::nullopt;
    };

    for (const auto rawLine : profileListLines(*text)) {
        const std::string line = trimmed(rawLine);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            if (auto path = flushCurrentSection()) {
                return path;
            }
            section.clear();
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        section[trimmed(std::string_view(line).substr(0, equals))] =
            trimmed(std::string_view(line).substr(equals + 1));
    }
    if (auto path = flushCurrentSection()) {
        return path;
    }
    return firstPath;
}

std::optional<std::filesystem::path>
ZoteroLocalDataDirectory::configuredDirectory(const std::filesystem::path& profilesDirectory,
                                              const std::string& profilePath) {
    const std::filesystem::path profile = !profilePath.empty() && profilePath.front() == '/'
                                              ? std::filesystem::path(profilePath)
                                              : profilesDirectory / profilePath;
    const auto text = readZoteroSettingsFile(profile / "prefs.js");
    if (!text) {
        return std::nullopt;
    }
    auto value = quotedPreference(*text, "extensions.zotero.dataDir");
    // Zotero keeps the last custom folder after the user returns to the
    // default one, and then says so with useDataDir false.
    if (!value || preferenceSwitchedOff(*text, "extensions.zotero.useDataDir")) {
        return std::nullopt;
    }
    std::string unescaped;
    for (std::size_t i = 0; i < value->size(); ++i) {
        unescaped += (*value)[i];
        if ((*value)[i] == '\\' && i + 1 < value->size() && (*value)[i + 1] == '\\') {
            ++i; // a pair of backslashes is one backslash
        }
    }
    auto directory = trimmedOrNil(unescaped);
    if (!directory || directory->find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return std::filesystem::path(*directory);
}

} // namespace vellicor
