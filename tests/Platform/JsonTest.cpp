/*
 * Checks the JSON helpers by sending small records through encodeJSON and decodeJSON, and the text
 * tables that give enum values their stored form. Sample and Paint supply to_json and from_json,
 * which the helpers find through argument-dependent lookup. Encoding reports failure as "{}" and
 * decoding as an empty optional, while decodeJSONStrict throws. The depth tests build trees and
 * texts just inside and just beyond the limits, because recursion over very deep input could
 * exhaust the stack.
 */
#include "Platform/Json.h"
#include "Platform/EnumText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vellicor {
namespace {

struct Sample {
    std::string name;
    std::int64_t count = 0;
    std::optional<double> ratio;
    std::vector<std::string> tags;

    // Memberwise equality compares ratio exactly, so the round-trip test notices any digit lost in
    // the text.
    bool operator==(const Sample&) const = default;
};

// Both conversions must stay in the same namespace as Sample, or the lookup by argument type would
// miss them.
void to_json(Json& json, const Sample& sample) {
    json = Json::object();
    json["name"] = sample.name;
    json["count"] = sample.count;
    // An empty ratio leaves the key out instead of writing null.
    jsonSetOptional(json, "ratio", sample.ratio);
    json["tags"] = toJSON(sample.tags);
}

// A required key that is missing, null or of the wrong type fails the whole record. For ratio,
// missing and null both mean absent, but a wrong type still fails.
void from_json(const Json& json, Sample& sample) {
    sample.name = jsonRequired<std::string>(json, "name");
    sample.count = jsonRequired<std::int64_t>(json, "count");
    sample.ratio = jsonOptional<double>(json, "ratio");
    sample.tags = jsonRequired<std::vector<std::string>>(json, "tags");
}

TEST(JsonTest, EncodesSortedKeysWithoutWhitespaceAndEscapedSlash) {
    const Sample sample{"a/b 中文", 3, std::nullopt, {"x"}};
    EXPECT_EQ(encodeJSON(sample), R"({"count":3,"name":"a\/b 中文","tags":["x"]})");
    EXPECT_EQ(encodeJSON(std::vector<std::string>{}), "[]");
    // Keys sort by byte value, so "B" (0x42) comes before "a" (0x61).
    Json keys = {{"b", 1}, {"a", 2}, {"B", 3}};
    EXPECT_EQ(encodeJSON(keys), R"({"B":3,"a":2,"b":1})");
}

TEST(JsonTest, EncodingFailureGivesEmptyObject) {
    // JSON has no notation for NaN or infinity.
    EXPECT_EQ(encodeJSON(Sample{"x", 1, std::numeric_limits<double>::quiet_NaN(), {}}), "{}");
    EXPECT_EQ(encodeJSON(Sample{"x", 1, std::numeric_limits<double>::infinity(), {}}), "{}");
    // 0xC3 opens a two-byte UTF-8 sequence, but a space follows it, so the string is not valid
    // UTF-8.
    EXPECT_EQ(encodeJSON(Sample{"bad \xC3 utf8", 1, std::nullopt, {}}), "{}");
    // "{}" read as a list is no value.
    EXPECT_FALSE(decodeJSON<std::vector<std::string>>("{}"));
}

TEST(JsonTest, RoundTripLeavesAbsentOptionalOut) {
    const Sample withRatio{"n", -4, 0.6, {"a", "b"}};
    const Sample withoutRatio{"n", 7, std::nullopt, {}};
    for (const auto& sample : {withRatio, withoutRatio}) {
        const auto text = encodeJSON(sample);
        EXPECT_EQ(decodeJSON<Sample>(text), sample) << text;
    }
    EXPECT_EQ(encodeJSON(withoutRatio).find("ratio"), std::string::npos);
    EXPECT_NE(encodeJSON(withRatio).find("\"ratio\":0.6"), std::string::npos);
}

TEST(JsonTest, StrictReaderRefusesWrongTypesAndMissingKeys) {
    struct Case {
        const char* text;
        bool readable;
    };
    // Conversions are strict with one allowance: 2.0 is taken as an integer because no fraction is
    // lost, while 1.5 is refused.
    const Case cases[] = {
        {R"({"name":"n","count":1,"tags":[]})", true},
        {R"({"name":"n","count":1,"tags":[],"extra":true})", true},   // unknown keys ignored
        {R"({"name":"n","count":1,"tags":[],"ratio":null})", true},   // null optional = absent
        {R"({"name":"n","count":2.0,"tags":[]})", true},              // whole real as integer
        {R"({"count":1,"tags":[]})", false},                          // missing required
        {R"({"name":null,"count":1,"tags":[]})", false},              // null required
        {R"({"name":5,"count":1,"tags":[]})", false},                 // number for text
        {R"({"name":"n","count":"1","tags":[]})", false},             // text for integer
        {R"({"name":"n","count":true,"tags":[]})", false},            // boolean for integer
        {R"({"name":"n","count":1.5,"tags":[]})", false},             // fraction for integer
        {R"({"name":"n","count":1,"tags":[1]})", false},              // wrong element type
        {R"({"name":"n","count":1,"tags":[],"ratio":"0.5"})", false}, // wrong optional type
        {R"({"name":"n","count":1,"tags":"x"})", false},              // text for list
        {R"(["name"])", false},
        {"", false},
        {"not json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decodeJSON<Sample>(c.text).has_value(), c.readable);
        // The throwing variant is tried on the rows that begin as an object; the remaining
        // unreadable rows go through decodeJSON alone.
        if (!c.readable && std::string_view(c.text).starts_with("{")) {
            EXPECT_THROW(decodeJSONStrict<Sample>(c.text), JSONDecodeError);
        }
    }
}

TEST(JsonTest, ReaderAcceptsEscapedAndUnescapedSlashes) {
    EXPECT_EQ(decodeJSON<std::vector<std::string>>(R"(["a\/b","a/b"])"),
              (std::vector<std::string>{"a/b", "a/b"}));
    // A bare scalar is a valid document, but 1 is not accepted as a boolean.
    EXPECT_FALSE(decodeJSON<bool>("1"));
    EXPECT_EQ(decodeJSON<bool>("true"), true);
}

// Wraps a value in depth containers: '[' with depth 2 gives [[1]], and '{' with depth 2 gives
// {"k":{"k":1}}. The innermost scalar adds no level, so depth is exactly the number that the limit
// counts.
std::string nested(char open, char close, int depth, std::string_view inside = "") {
    std::string text;
    for (int level = 0; level < depth; ++level) {
        text += open;
        if (open == '{') {
            text += R"("k":)";
        }
    }
    text += inside.empty() ? std::string_view("1") : inside;
    text.append(static_cast<std::size_t>(depth), close);
    return text;
}

TEST(JsonTest, TextNestedDeeperThanTheLimitIsNotJSON) {
    // The table below spells out 256 and 257, so a changed limit stops the test here instead of
    // failing row by row.
    ASSERT_EQ(maximumJSONDepth, 256);
    struct Case {
        const char* name;
        std::string text;
        bool parsed;
    };
    // Depth counts from the outermost container: the shell adds an object and an array to the 300
    // arrays inside it, which makes 302 levels.
    const Case cases[] = {
        {"arrays at the limit", nested('[', ']', 256), true},
        {"objects at the limit", nested('{', '}', 256), true},
        {"arrays one level too deep", nested('[', ']', 257), false},
        {"objects one level too deep", nested('{', '}', 257), false},
        {"five thousand arrays", nested('[', ']', 5000), false},
        {"a hundred thousand objects", nested('{', '}', 100'000), false},
        {"deep inside a harmless shell", R"({"ok":[1,2,)" + nested('[', ']', 300) + "]}", false},
        {"deep and cut short", std::string(10'000, '['), false},
        {"invalid UTF-8 in a string", "[\"caf\xC3\"]", false},
        {"a NUL inside a string is fine", R"(["a\u0000b"])", true},
        {"trailing garbage", "[1] x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseJSON(c.text).has_value(), c.parsed);
        EXPECT_EQ(decodeJSON<Json>(c.text).has_value(), c.parsed);
    }
    EXPECT_THROW(decodeJSONStrict<Json>(nested('[', ']', 5000)), JSONDecodeError);
}

TEST(JsonTest, EncodingATreeTooDeepToWalkGivesAnEmptyObject) {
    // Built in place: copying a tree this deep would itself recurse.
    const auto deepArray = [](int depth) {
        Json root = Json::array();
        Json* innermost = &root;
        // Starts at 1 because root is already the first level. The pointer stays valid since each
        // array receives a single element and its parent is not touched again.
        for (int level = 1; level < depth; ++level) {
            innermost->push_back(Json::array());
            innermost = &innermost->back();
        }
        return root;
    };
    EXPECT_EQ(encodeJSON(deepArray(10'000)), "{}");
    // Encoding allows twice the reading depth: 512 levels are written and 513 give "{}". A tree of
    // 257 to 512 levels therefore encodes to text that parseJSON refuses.
    EXPECT_EQ(encodeJSON(deepArray(2 * maximumJSONDepth + 1)), "{}");
    EXPECT_EQ(encodeJSON(deepArray(2 * maximumJSONDepth)),
              std::string(2 * maximumJSONDepth, '[') + std::string(2 * maximumJSONDepth, ']'));
    // A parsed tree at the limit encodes back to its text.
    const auto text = nested('[', ']', maximumJSONDepth);
    EXPECT_EQ(encodeJSON(parseJSON(text).value()), text);
}

} // namespace
} // namespace vellicor

namespace vellicor {
enum class Colour { red, lightBlue };
// A specialisation has to stand in a namespace that encloses its template, so it cannot move into
// the unnamed namespace below.
template <>
struct EnumTextTable<Colour> {
    // The text is the stored form and need not match the enumerator: lightBlue is written as
    // light_blue.
    static constexpr std::pair<Colour, std::string_view> entries[] = {{Colour::red, "red"},
                                                                      {Colour::lightBlue, "light_blue"}};
};

namespace {

struct Paint {
    Colour colour = Colour::red;
    std::optional<Colour> accent;
    bool operator==(const Paint&) const = default;
};

void to_json(Json& json, const Paint& paint) {
    json = Json::object();
    json["colour"] = toJSON(paint.colour);
    jsonSetOptional(json, "accent", paint.accent);
}

void from_json(const Json& json, Paint& paint) {
    paint.colour = jsonRequired<Colour>(json, "colour");
    paint.accent = jsonOptional<Colour>(json, "accent");
}

TEST(EnumTextTest, StoredTextsAreExactAndUnknownTextFailsTheRecord) {
    EXPECT_EQ(enumText(Colour::lightBlue), "light_blue");
    EXPECT_EQ(enumFromText<Colour>("light_blue"), Colour::lightBlue);
    // Matching is case-sensitive, so a differently cased text counts as unknown.
    EXPECT_EQ(enumFromText<Colour>("Light_Blue"), std::nullopt);
    EXPECT_EQ(enumAllCases<Colour>(), (std::vector<Colour>{Colour::red, Colour::lightBlue}));

    const Paint paint{Colour::lightBlue, Colour::red};
    EXPECT_EQ(encodeJSON(paint), R"({"accent":"red","colour":"light_blue"})");
    EXPECT_EQ(decodeJSON<Paint>(encodeJSON(paint)), paint);
    EXPECT_FALSE(decodeJSON<Paint>(R"({"colour":"green"})"));
    // An unknown text in the optional field fails the record too, rather than being read as
    // absent.
    EXPECT_FALSE(decodeJSON<Paint>(R"({"colour":"red","accent":"green"})"));
    // 1 is the underlying value of lightBlue, yet a number is not accepted in place of the text.
    EXPECT_FALSE(decodeJSON<Paint>(R"({"colour":1})"));
}

} // namespace
} // namespace vellicor
