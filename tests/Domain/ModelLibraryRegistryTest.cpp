#include "Domain/ModelLibraryRegistry.h"

#include "ScopedModelLibrary.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vellicor {
namespace {

TEST(ModelLibraryRegistryTest, StartsWithTheShippedLibrary) {
    // Other tests restore what they replace, so the first state is still visible.
    EXPECT_EQ(ModelLibraryRegistry::snapshot(), ModelLibraryDocument::bundled());
}

TEST(ModelLibraryRegistryTest, ReplacementIsSeenByEveryReader) {
    const ModelLibraryDocument replacement{1, 9, "x", {test::sampleLibraryProvider("only")}};
    test::ScopedModelLibrary scoped(replacement);
    EXPECT_EQ(ModelLibraryRegistry::snapshot(), replacement);
    EXPECT_EQ(ModelLibraryRegistry::providers(), replacement.providers);

    // Readers on other threads copy whole documents while one is being replaced.
    const ModelLibraryDocument other{
        1, 10, "y", {test::sampleLibraryProvider("a"), test::sampleLibraryProvider("b")}};
    std::vector<std::jthread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            for (int n = 0; n < 200; ++n) {
                const auto seen = ModelLibraryRegistry::snapshot();
                EXPECT_TRUE(seen == replacement || seen == other);
            }
        });
    }
    for (int n = 0; n < 200; ++n) {
        ModelLibraryRegistry::replace(n % 2 == 0 ? other : replacement);
    }
}

} // namespace
} // namespace vellicor
