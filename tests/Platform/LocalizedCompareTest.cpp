/*
 * Checks localizedStandardCompare in two ways: pair by pair against an expected
 * std::weak_ordering, and as the predicate of a stable sort. Both rest on the result being a weak
 * order, in which names that differ only in case are equivalent although their bytes differ.
 */
#include "Platform/LocalizedCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vellicor {
namespace {

TEST(LocalizedCompareTest, NamesSortAsAFileBrowserListsThem) {
    const struct {
        const char* left;
        const char* right;
        std::weak_ordering expected;
    } cases[] = {
        {"b", "A", std::weak_ordering::greater},
        {"apple", "Banana", std::weak_ordering::less},
        {"Lab 2", "Lab 10", std::weak_ordering::less},
        {"file9.pdf", "file10.pdf", std::weak_ordering::less},
        {"Reading", "reading", std::weak_ordering::equivalent},
        {"resume", "résumé", std::weak_ordering::less},
        {"", "a", std::weak_ordering::less},
        {"\xFF", "\xFE", std::weak_ordering::equivalent}, // both are U+FFFD
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " / " + c.right);
        EXPECT_EQ(localizedStandardCompare(c.left, c.right), c.expected);
    }
}

TEST(LocalizedCompareTest, StableSortKeepsTheOrderOfEquivalentNames) {
    std::vector<std::string> names{"lab 10", "Lab 2", "LAB 2", "lab 2", "Archive"};
    std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
        // The sort needs a strict "comes before", so equivalent must give false in both
        // directions. The three spellings of "lab 2" then keep their input order, and "lab 10"
        // moves last because 10 is greater than 2.
        return localizedStandardCompare(a, b) == std::weak_ordering::less;
    });
    EXPECT_EQ(names, (std::vector<std::string>{"Archive", "Lab 2", "LAB 2", "lab 2", "lab 10"}));
}

} // namespace
} // namespace vellicor
