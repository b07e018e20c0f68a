/*
 * Checks the order in which BrandAssetBundle looks for an image, given by name and extension,
 * through a list of roots. Each row lays out its own small folder tree, builds a bundle over it
 * and compares the path that is returned. A last test uses the default bundle on the project's own
 * images.
 */
#include "Platform/BrandAssetBundle.h"

#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {
namespace {

class BrandAssetBundleTest : public test::SandboxTest {};

// Two resource roots, "first" searched before "second"; each row places
// copies of "logo-mark.svg" and says which one is found.
TEST_F(BrandAssetBundleTest, EachRootIsSearchedAtItsTopThenInBrandThenBelow) {
    const struct {
        // Also the name of the row's folder in the sandbox, so it must be unique and usable as a
        // folder name; this keeps one row's files out of another's search.
        const char* name;
        std::vector<std::string> placed;
        // Relative to the row's folder; nullopt means that no image may be found.
        std::optional<std::string> found;
    } cases[] = {
        {"top before Brand", {"first/logo-mark.svg", "first/Brand/logo-mark.svg"}, "first/logo-mark.svg"},
        {"Brand alone", {"first/Brand/logo-mark.svg"}, "first/Brand/logo-mark.svg"},
        {"Brand before a nested copy",
         {"first/Assets/deep/logo-mark.svg", "first/Brand/logo-mark.svg"},
         "first/Brand/logo-mark.svg"},
        {"nested only", {"first/Assets/deep/logo-mark.svg"}, "first/Assets/deep/logo-mark.svg"},
        {"an earlier root's walk before a later root's top",
         {"first/x/logo-mark.svg", "second/logo-mark.svg"},
         "first/x/logo-mark.svg"},
        {"the later root when the first has none",
         {"second/Brand/logo-mark.svg"},
         "second/Brand/logo-mark.svg"},
        {"a folder of that name is not the image",
         {"first/logo-mark.svg/placeholder", "first/Brand/logo-mark.svg"},
         "first/Brand/logo-mark.svg"},
        {"another extension is another image", {"first/logo-mark.png"}, std::nullopt},
        {"nothing anywhere", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = sandbox() / c.name;
        for (const auto& relative : c.placed) {
            // The "placeholder" row turns logo-mark.svg into a folder, since it is the parent of
            // the file written here.
            writeFile(std::filesystem::path(c.name) / relative, "<svg/>");
        }
        // "first" exists in every row, "second" only where a row places something in it, and
        // "missing" in none, so absent roots must be passed over without an error.
        std::filesystem::create_directories(root / "first");
        const BrandAssetBundle bundle(ResourceLocator({root / "first", root / "second", root / "missing"}));

        const auto found = bundle.resourcePath("logo-mark", "svg");

        if (c.found) {
            // ASSERT leaves the test here, before an empty optional would be dereferenced.
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(*found, root / *c.found);
        } else {
            EXPECT_EQ(found, std::nullopt);
        }
    }
}

TEST_F(BrandAssetBundleTest, TheShippedImagesAreFoundInTheSourceTree) {
    const BrandAssetBundle bundle;
    for (const auto* name : {"app-icon-reference", "status-bar-icon-template", "logo-reference"}) {
        SCOPED_TRACE(name);
        // Only presence is checked, not which folder the image came from.
        EXPECT_TRUE(bundle.resourcePath(name, "png").has_value());
    }
}

} // namespace
} // namespace vellicor
