/*
 * Pins down small helpers with fixed inputs and exact results: error values, digests, hexadecimal
 * and percent escapes, host keys, random identifiers, number text and resource lookup. The tests
 * share no state and can run in any order. Only the resource lookup writes to the disk, in
 * temporary folders of its own.
 */
#include "Platform/AppError.h"
#include "Platform/Crypto.h"
#include "Platform/HexText.h"
#include "Platform/NumberText.h"
#include "Platform/ResourceLocator.h"
#include "Platform/URLComponents.h"
#include "Platform/Uuid.h"

#include "Support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <regex>
#include <set>

namespace vellicor {
namespace {

TEST(AppErrorTest, DescriptionIsExactlyTheMessage) {
    const auto error = AppError::busy("当前暂时不能检查更新，请稍后再试。");
    EXPECT_EQ(error.kind(), AppError::Kind::busy);
    EXPECT_EQ(error.errorDescription(), "当前暂时不能检查更新，请稍后再试。");
    EXPECT_STREQ(error.what(), "当前暂时不能检查更新，请稍后再试。");
    // The message is the same and only the kind differs, so equality must look at more than the
    // text.
    EXPECT_NE(AppError::database("x"), AppError::configuration("x"));
}

TEST(CryptoTest, Sha256HexOfKnownInputs) {
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(CryptoTest, Md5HexOfKnownInputs) {
    // RFC 1321, appendix A.5.
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // These 80 digits are longer than one 64-byte MD5 block, so the digest has to carry its state
    // from one block to the next.
    EXPECT_EQ(md5Hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
              "57edf4a22be3c955ac49da2e2107b67a");
}

TEST(HexTextTest, BytesAsDigitsAndEscapes) {
    // The explicit length of 4 keeps the leading NUL; without it the string would end before its
    // first byte.
    EXPECT_EQ(hexEncoded(std::string("\x00\x1a\x7f\xff", 4)), "001a7fff");
    EXPECT_EQ(hexEncoded(std::string("\x00\x1a\x7f\xff", 4), HexCase::upper), "001A7FFF");
    EXPECT_EQ(hexEncoded(""), "");
    EXPECT_EQ(percentEscape('/'), "%2F");
    // A byte above 0x7F and, below, a zero byte must both give exactly two digits.
    EXPECT_EQ(percentEscape(0xE6), "%E6");
    EXPECT_EQ(percentEscape(0x00), "%00");
}

TEST(HostKeyTest, TrimsAndLowerCases) {
    struct Row {
        const char* host;
        const char* key;
    };
    // A host of white space only gives an empty key, and a punycode host is lower-cased like any
    // other.
    const std::array rows{Row{"Example.ORG", "example.org"}, Row{"  www.PNAS.org\n", "www.pnas.org"},
                          Row{"", ""}, Row{" \t ", ""},
                          Row{"xn--BCHER-kva.example", "xn--bcher-kva.example"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.host);
        EXPECT_EQ(hostKey(row.host), row.key);
    }
}

TEST(UuidTest, IsUpperCaseVersionFourAndUnique) {
    // The 4 that opens the third group is the version, and the 8, 9, A or B that opens the fourth
    // is the variant.
    const std::regex form("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const auto id = makeUUIDString();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    // The set drops repeats, so any two equal identifiers would leave fewer than 100.
    EXPECT_EQ(seen.size(), 100u);
}

TEST(NumberTextTest, ShortestRoundTripInTheSystemsForm) {
    struct Case {
        double value;
        const char* text;
    };
    // The text is the shortest that reads back as the same double, so 0.1 + 0.2 needs all of
    // 0.30000000000000004. Whole numbers keep ".0". The exponent form is in use at 0.00001 but not
    // at 0.0001, and at 1e16 but not at 100000, with at least two exponent digits.
    const Case cases[] = {
        {0.6, "0.6"},
        {1.0, "1.0"},
        {3.0, "3.0"},
        {-3.25, "-3.25"},
        {0.1 + 0.2, "0.30000000000000004"},
        {100000, "100000.0"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1e16, "1e+16"},
        {1.5e300, "1.5e+300"},
        {0.0, "0.0"},
        {123.456, "123.456"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatReal(c.value), c.text);
    }
}

TEST(ResourceLocatorTest, SearchesSubdirectoryThenRootInRootOrder) {
    test::TemporaryDirectory first;
    test::TemporaryDirectory second;
    std::filesystem::create_directories(second.path() / "ModelCatalog");
    std::ofstream(second.path() / "ModelCatalog" / "model_catalog.json") << "{}";
    std::ofstream(first.path() / "model_catalog.json") << "{}";
    // This file lies only at the top of the second root, so finding it means that the first root
    // and the missing subdirectory were passed over.
    std::ofstream(second.path() / "flat.csv") << "x";

    const ResourceLocator locator({first.path(), second.path()});
    // The first root wins even though only its root holds the file.
    EXPECT_EQ(locator.locate("ModelCatalog", "model_catalog.json"), first.path() / "model_catalog.json");
    EXPECT_EQ(locator.locate("JournalCatalog", "flat.csv"), second.path() / "flat.csv");
    EXPECT_FALSE(locator.locate("JournalCatalog", "missing.csv"));
    EXPECT_FALSE(locator.locate("ModelCatalog", "ModelCatalog")); // folders are not files

    // A user's own root comes before the built-in ones.
    const auto withUser = ResourceLocator::standard(first.path());
    EXPECT_EQ(withUser.roots().front(), first.path());
    // Exactly one more root than without a user folder, so the built-in ones are all still there.
    EXPECT_EQ(withUser.roots().size(), ResourceLocator::standard().roots().size() + 1);
}

} // namespace
} // namespace vellicor
