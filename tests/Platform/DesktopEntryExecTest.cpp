#include "Platform/DesktopEntryExec.h"

#include "Platform/ChildProcess.h"
#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace vellicor {
namespace {

// What a desktop reads from an Exec value that holds one quoted argument:
// the string-value escapes undone, then "%%", then the quoting rule.
// Nothing when the value breaks a rule (an unescaped '"', '`', '$' or '\'
// inside the quotes, a lone '%', text outside the quotes).
std::optional<std::string> programOfExecValue(std::string_view value) {
    std::string unescaped;
    for (std::size_t index = 0; index < value.size(); ++index) {
        if (value[index] != '\\') {
            unescaped += value[index];
            continue;
        }
        if (++index == value.size()) {
            return std::nullopt;
        }
        switch (value[index]) {
        case '\\':
            unescaped += '\\';
            break;
        case 's':
            unescaped += ' ';
            break;
        case 'n':
            unescaped += '\n';
            break;
        case 't':
            unescaped += '\t';
            break;
        case 'r':
            unescaped += '\r';
            break;
        default:
            // Not a string-value escape: the backslash stays for the quoting rule.
            unescaped += '\\';
            unescaped += value[index];
        }
    }
    if (unescaped.size() < 2 || unescaped.front() != '"' || unescaped.back() != '"') {
        return std::nullopt;
    }
    std::string argument;
    for (std::size_t index = 1; index + 1 < unescaped.size(); ++index) {
        const char c = unescaped[index];
        if (c == '%') {
            if (index + 2 >= unescaped.size() || unescaped[index + 1] != '%') {
                return std::nullopt;
            }
            argument += '%';
            ++index;
        } else if (c == '\\') {
            const char next = index + 2 < unescaped.size() ? unescaped[index + 1] : '\0';
            if (next != '"' && next != '`' && next != '$' && next != '\\') {
                return std::nullopt;
            }
            argument += next;
            ++index;
        } else if (c == '"' || c == '`' || c == '$') {
            return std::nullopt;
        } else {
            argument += c;
        }
    }
    return argument;
}

constexpr std::array<std::string_view, 8> hostileProgramPaths{
    "/usr/bin/VellicorApp",
    "/opt/My Apps/bin/VellicorApp",
    R"(/opt/a"b/bin/VellicorApp)",
    "/opt/$HOME/bin/VellicorApp",
    "/opt/`id`/bin/VellicorApp",
    R"(/opt/back\slash\\/bin/VellicorApp)",
    "/opt/100%u %% %/bin/VellicorApp",
    R"(/opt/李 "$`\%'/bin/VellicorApp)",
};

TEST(DesktopEntryExecTest, ADesktopReadsBackTheProgramPathWhateverItHolds) {
    for (const auto path : hostileProgramPaths) {
        SCOPED_TRACE(path);
        const auto value = desktopEntryExecValue(std::string(path));
        ASSERT_TRUE(value);
        EXPECT_EQ(programOfExecValue(*value), std::string(path)) << *value;
    }
}

#ifdef VELLICOR_DESKTOP_ENTRY_TOOL
// The installed menu entry took the install prefix into its Exec line
// unescaped, so a prefix with a space, quote, '$', '`', '\' or '%' gave an
// entry that started nothing or something else.
TEST(DesktopEntryExecTest, InstalledMenuEntryQuotesAnyInstallPrefix) {
    const test::TemporaryDirectory folder;
    for (const auto path : hostileProgramPaths) {
        SCOPED_TRACE(path);
        const auto output = folder.path() / "vellicor.desktop";
        ChildProcess::Options options;
        options.executable = VELLICOR_DESKTOP_ENTRY_TOOL;
        options.arguments = {VELLICOR_DESKTOP_ENTRY_TEMPLATE, output.string(), std::string(path)};
        const auto result = ChildProcess::run(options);
        ASSERT_TRUE(result.succeeded()) << result.standardError;

        std::istringstream entry(test::readFileBytes(output));
        std::string line;
        std::optional<std::string> exec;
        bool named = false;
        while (std::getline(entry, line)) {
            if (line.starts_with("Exec=")) {
                EXPECT_FALSE(exec) << "one Exec line";
                exec = line.substr(5);
            }
            named = named || line == "Name=Mosswick";
        }
        EXPECT_TRUE(named);
        ASSERT_TRUE(exec);
        EXPECT_EQ(programOfExecValue(*exec), std::string(path)) << *exec;
    }

    // A path no Exec line can carry stops the build instead of writing a broken entry.
    ChildProcess::Options options;
    options.executable = VELLICOR_DESKTOP_ENTRY_TOOL;
    options.arguments = {VELLICOR_DESKTOP_ENTRY_TEMPLATE, (folder.path() / "refused.desktop").string(),
                         "/opt/a\nExec=/bin/sh/VellicorApp"};
    EXPECT_FALSE(ChildProcess::run(options).succeeded());
}
#endif

} // namespace
} // namespace vellicor
