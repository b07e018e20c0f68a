/*
 * Assembles the program's version text and a one-line description of the running system. The live
 * snapshot takes the version values from build-time macros, asks the kernel for its release and
 * picks an os-release file; the text builder then reads that file up to a limit, looks up a name
 * and appends the release. Failures on the system side shorten the text or select a fallback
 * instead of throwing an error of their own.
 */
#include "Platform/AppInfoProvider.h"

#include "Platform/UnicodeText.h"

#include <fstream>
#include <optional>
#include <sstream>

#include <sys/utsname.h>

#ifndef VELLICOR_BUILD_NUMBER
#define VELLICOR_BUILD_NUMBER ""
#endif

namespace vellicor {

namespace {

constexpr std::size_t maximumOSReleaseBytes = 64 * 1024;
// A system's name is short; a longer value is not one.
constexpr std::size_t maximumOSNameBytes = 256;

std::string versionPart(std::string_view text) {
    return trimmedOrNil(text).value_or("development");
}

// One os-release value: unquoted, or in double or single quotes with
// backslash escapes (the shell-like form the file's format allows).
std::string osReleaseValue(std::string_view raw) {
    // The size test keeps a lone quote character from counting as both its opening and closing
    // quote.
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front()) {
        raw = raw.substr(1, raw.size() - 2);
    }
    std::string value;
    for (std::size_t index = 0; index < raw.size(); ++index) {
        // A backslash yields the character after it, so a\"b becomes a"b; one at the very end
        // stays as text.
        if (raw[index] == '\\' && index + 1 < raw.size()) {
            ++index;
        }
        value += raw[index];
    }
    return value;
}

std::optional<std::string> osReleaseField(const std::string& contents, std::string_view key) {
    std::istringstream lines(contents);
    std::string line;
    while (std::getline(lines, line)) {
        // The match starts at column zero and needs '=' right after the key, so NAME does not
        // match a PRETTY_NAME line.
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=') {
            auto value = trimmedOrNil(osReleaseValue(trimmed(std::string_view(line).substr(key.size() + 1))));
            // The first matching line decides: a blank or overlong value ends the search, and the
            // caller moves on to its next fallback.
            if (value && value->size() > maximumOSNameBytes) {
                return std::nullopt;
            }
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

std::string AppInfoProvider::combinedVersionString() const {
    return versionPart(shortVersion) + " (" + versionPart(buildVersion) + ")";
}

AppInfoProvider AppInfoProvider::live() {
    struct utsname system {};
    std::string kernelRelease;
    // If the call fails the release stays empty, and the text then leaves out its kernel part.
    if (::uname(&system) == 0) {
        kernelRelease = system.release;
    }
    auto osRelease = std::filesystem::path("/etc/os-release");
    std::error_code error;
    if (!std::filesystem::exists(osRelease, error)) {
        osRelease = "/usr/lib/os-release";
    }
    return {VELLICOR_VERSION, VELLICOR_BUILD_NUMBER, operatingSystemVersionText(osRelease, kernelRelease)};
}

std::string AppInfoProvider::operatingSystemVersionText(const std::filesystem::path& osReleaseFile,
                                                        std::string_view kernelRelease) {
    std::string contents;
    std::ifstream file(osReleaseFile, std::ios::binary);
    if (file.is_open()) {
        contents.resize(maximumOSReleaseBytes);
        file.read(contents.data(), static_cast<std::streamsize>(contents.size()));
        // Cuts the buffer to the bytes really read, dropping the zero padding of a shorter file.
        contents.resize(static_cast<std::size_t>(file.gcount()));
    }
    contents = repairUTF8(contents);
    auto text =
        osReleaseField(contents, "PRETTY_NAME").value_or(osReleaseField(contents, "NAME").value_or("Linux"));
    const auto release = trimmed(repairUTF8(kernelRelease));
    if (!release.empty()) {
        text += ", Linux " + release;
    }
    return text;
}

} // namespace vellicor
