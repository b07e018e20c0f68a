#include "Zotero/ZoteroLocalDataDirectory.h"

#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

class ZoteroLocalDataDirectoryTest : public test::SandboxTest {
protected:
    const std::filesystem::path& home() const { return sandbox(); }
    std::filesystem::path profiles() const { return ZoteroLocalDataDirectory::profilesDirectory(home()); }

    void writeProfiles(std::string_view text) const { writeFile(".zotero/zotero/profiles.ini", text); }
    void writePrefs(const std::string& profile, std::string_view text) const {
        writeFile(".zotero/zotero/" + profile + "/prefs.js", text);
    }
    std::optional<std::filesystem::path> dataDirectory() const {
        return ZoteroLocalDataDirectory::defaultDirectory(home());
    }
};

TEST_F(ZoteroLocalDataDirectoryTest, LinuxProfilesLiveUnderDotZotero) {
    EXPECT_EQ(profiles(), home() / ".zotero" / "zotero");
}

TEST_F(ZoteroLocalDataDirectoryTest, DefaultProfileOfSeveral) {
    const struct {
        const char* name;
        std::string profiles;
        std::optional<std::string> expected;
    } cases[] = {
        {"the second section is the default",
         "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=old\nIsRelative=1\nPath=aaaa.old\n\n"
         "[Profile1]\nName=default\nIsRelative=1\nPath=bbbb.default\nDefault=1\n",
         "bbbb.default"},
        {"no default: the first section with a path",
         "[Profile0]\nName=a\nPath=  \n[Profile1]\nPath=cccc.first\n[Profile2]\nPath=dddd.second\n",
         "cccc.first"},
        {"a default section without a path is ignored", "[Profile0]\nDefault=1\n[Profile1]\nPath=eeee.only\n",
         "eeee.only"},
        {"Default with spaces counts, true does not",
         "[Profile0]\nPath=p0\nDefault=true\n[Profile1]\nPath = p1 \nDefault =  1  \n", "p1"},
        {"lines before the first header form a section", "Path=top\nDefault=1\n[Profile0]\nPath=p0\n", "top"},
        {"a later line of the same name wins", "[Profile0]\nPath=x\nPath=y\nDefault=1\n", "y"},
        {"CR LF and other line separators", "[Profile0]\r\nPath=p0\r\n[Profile1]\u2028Path=p1\u2029Default=1",
         "p1"},
        {"no usable section", "[General]\n; comment\nStartWithLastProfile=1\n", std::nullopt},
        {"invalid UTF-8", "[Profile0]\nPath=\xC3\x28\nDefault=1\n", std::nullopt},
        {"a path holding a NUL is no path",
         std::string("[Profile0]\nPath=good\n[Profile1]\nPath=evil\0.default\nDefault=1\n", 61), "good"},
        {"the only path holds a NUL", std::string("[Profile0]\nPath=\0\nDefault=1\n", 28), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeProfiles(c.profiles);
        EXPECT_EQ(ZoteroLocalDataDirectory::defaultProfilePath(profiles()), c.expected);
    }
    std::filesystem::remove(profiles() / "profiles.ini");
    EXPECT_EQ(ZoteroLocalDataDirectory::defaultProfilePath(profiles()), std::nullopt);
}

TEST_F(ZoteroLocalDataDirectoryTest, CustomDataDirectoryFromPrefs) {
    const struct {
        const char* name;
        std::string prefs;
        std::optional<std::filesystem::path> expected;
    } cases[] = {
        {"the usual line",
         "// Mozilla User Preferences\nuser_pref(\"extensions.zotero.firstRun2\", false);\n"
         "user_pref(\"extensions.zotero.dataDir\", \"/data/Zotero Library\");\n"
         "user_pref(\"extensions.zotero.useDataDir\", true);\n",
         "/data/Zotero Library"},
        {"whitespace and a line break before the value",
         "user_pref(\"extensions.zotero.dataDir\",\n\t \"/d\");", "/d"},
        {"doubled backslashes", R"(user_pref("extensions.zotero.dataDir", "C:\\Users\\me\\Zotero");)",
         R"(C:\Users\me\Zotero)"},
        {"the value is trimmed", "user_pref(\"extensions.zotero.dataDir\", \"  /d  \");", "/d"},
        {"a blank value", "user_pref(\"extensions.zotero.dataDir\", \"   \");", std::nullopt},
        {"an empty value does not match", "user_pref(\"extensions.zotero.dataDir\", \"\");", std::nullopt},
        {"the first well-formed line counts",
         "user_pref(\"extensions.zotero.dataDir\", \"/broken\")\nuser_pref(\"extensions.zotero.dataDir\", "
         "\"/ok\");",
         "/ok"},
        {"switched off by useDataDir false",
         "user_pref(\"extensions.zotero.dataDir\", \"/old\");\nuser_pref(\"extensions.zotero.useDataDir\", "
         "false);\n",
         std::nullopt},
        {"another preference", "user_pref(\"extensions.zotero.lastDataDir\", \"/x\");", std::nullopt},
        {"a value holding a NUL", std::string("user_pref(\"extensions.zotero.dataDir\", \"/d\0/e\");", 48),
         std::nullopt},
    };
    writeProfiles("[Profile0]\nPath=abcd.default\nDefault=1\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writePrefs("abcd.default", c.prefs);
        EXPECT_EQ(ZoteroLocalDataDirectory::configuredDirectory(profiles(), "abcd.default"), c.expected);
    }
}

TEST_F(ZoteroLocalDataDirectoryTest, DataDirectoryOrTheFallback) {
    // Nothing at all.
    EXPECT_EQ(dataDirectory(), std::nullopt);

    // The fallback only when it exists.
    std::filesystem::create_directories(home() / "Zotero");
    EXPECT_EQ(dataDirectory(), home() / "Zotero");

    // A configured folder wins, even one that no longer exists.
    writeProfiles("[Profile0]\nPath=abcd.default\nDefault=1\n");
    writePrefs("abcd.default", "user_pref(\"extensions.zotero.dataDir\", \"/nonexistent/ZoteroData\");\n");
    EXPECT_EQ(dataDirectory(), std::filesystem::path("/nonexistent/ZoteroData"));

    // An absolute profile path is used as it is.
    const auto elsewhere = home() / "elsewhere" / "profile";
    writeProfiles("[Profile0]\nIsRelative=0\nPath=" + elsewhere.string() + "\nDefault=1\n");
    writeFile("elsewhere/profile/prefs.js", "user_pref(\"extensions.zotero.dataDir\", \"/abs/Zotero\");\n");
    EXPECT_EQ(dataDirectory(), std::filesystem::path("/abs/Zotero"));

    // Preferences without the entry fall back.
    writeFile("elsewhere/profile/prefs.js", "user_pref(\"browser.startup\", 1);\n");
    EXPECT_EQ(dataDirectory(), home() / "Zotero");
    std::filesystem::remove(home() / "Zotero");
    EXPECT_EQ(dataDirectory(), std::nullopt);
}

} // namespace
} // namespace vellicor
