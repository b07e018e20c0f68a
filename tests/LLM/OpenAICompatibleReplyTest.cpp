/*
 * Feeds hand-built and recorded reply bodies to OpenAICompatibleReply and checks the text, the
 * usage counts or the LLMRequestFailure that comes back. Three tests go through
 * extractMessageContent, which takes the raw body and the provider's name; the last one calls
 * normalizedContentString directly on single Json values. Two small builders wrap a piece of raw
 * JSON into an otherwise ordinary reply, so that a row differs only in the part it is about.
 */
#include "LLM/OpenAICompatibleReply.h"

#include "Domain/LLMRequestFailure.h"
#include "Platform/Json.h"
#include "Support/Fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellicor {
namespace {

using test::readFixture;

const std::string replyProviderName = "Acme 模型";

// Both arguments are spliced in as raw JSON, so a string needs its own quotes: content 42 is sent
// as a number, "42" with quotes as a string. The extra text lands after the choices array, inside
// the top object, and has to start with a comma.
std::string withContent(const std::string& content, const std::string& extra = "") {
    return R"({"choices":[{"index":0,"message":{"role":"assistant","content":)" + content + "}}]" + extra +
           "}";
}

std::string nested(std::size_t depth, const std::string& inner) {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(OpenAICompatibleReplyTest, RepliesGiveTheirTextOrTheirFailure) {
    // Each message starts with a space because it is appended directly to the provider's name.
    constexpr const char* unparsable = " 返回了无法解析的 JSON 响应。";
    constexpr const char* notObject = " 返回的响应顶层不是对象。";
    constexpr const char* noChoices = " 返回格式异常：缺少 choices。";
    constexpr const char* noMessage = " 返回格式异常：缺少 message。";
    constexpr const char* noContent = " 返回格式异常：content 无法解析。";
    struct Case {
        const char* name;
        std::string body;
        std::string expected; // the text, or the failure's message after the provider's name
        bool fails = false;
    };
    // The recording serves three rows: whole it is read, cut in half it no longer parses, and
    // wrapped in brackets it parses but has an array at the top.
    const std::string recorded = readFixture("openai/chat_completion_nonstream.json");
    // In the "first usable key" row the blank text is passed over and "m" wins, although status is
    // written before message. An object with no usable key comes out as compact JSON with sorted
    // keys, so {"b": 1, "a": [true]} becomes {"a":[true],"b":1}. The literal holding \xFF is split
    // before the b because b is a hex digit and would be read as part of the escape.
    const std::vector<Case> cases = {
        {"recorded reply", recorded, "The capital of France is Paris."},
        {"parts joined by line breaks",
         withContent(R"([{"type":"text","text":" 第一段 "},{"type":"text","text":"第二段"}])"),
         "第一段\n第二段"},
        {"null, empty and blank parts skipped", withContent(R"(["a", null, "", "  ", "b"])"), "a\nb"},
        {"object by its value", withContent(R"({"value": " v "})"), "v"},
        {"first usable key wins", withContent(R"({"status": "s", "message": "m", "text": " "})"), "m"},
        {"object without a known key as JSON", withContent(R"({"b": 1, "a": [true]})"),
         R"({"a":[true],"b":1})"},
        {"part without a usable text as JSON", withContent(R"([{"type": "text", "text": null}])"),
         R"({"text":null,"type":"text"})"},
        {"nested parts", withContent(R"([{"content": [{"text": "x"}, {"reason": "y"}]}])"), "x\ny"},
        {"number", withContent("42"), "42"},
        {"boolean", withContent("false"), "false"},
        {"trimmed", withContent(R"("  答案 \n")"), "答案"},
        {"nesting within the limit", withContent(nested(200, R"("deep")")), "deep"},
        {"invalid UTF-8 is repaired",
         withContent("\"a\xFF"
                     "b\""),
         "a\xEF\xBF\xBD"
         "b"},
        {"empty body", "", unparsable, true},
        {"not JSON", "<html>502</html>", unparsable, true},
        {"a streamed reply", readFixture("openai/chat_completion_stream_text.sse"), unparsable, true},
        {"truncated", recorded.substr(0, recorded.size() / 2), unparsable, true},
        {"array at the top", "[" + recorded + "]", notObject, true},
        {"text at the top", R"("ok")", notObject, true},
        {"no choices", R"({"id": "x"})", noChoices, true},
        {"empty choices", R"({"choices": []})", noChoices, true},
        {"choices not an array", R"({"choices": {"message": {"content": "x"}}})", noChoices, true},
        {"choice not an object", R"({"choices": [1]})", noChoices, true},
        {"a later choice not an object", R"({"choices": [{"message": {"content": "x"}}, null]})", noChoices,
         true},
        {"no message", R"({"choices": [{"text": "x"}]})", noMessage, true},
        {"message not an object", R"({"choices": [{"message": "x"}]})", noMessage, true},
        {"no content", R"({"choices": [{"message": {"role": "assistant"}}]})", noContent, true},
        {"null content", withContent("null"), noContent, true},
        {"empty content", withContent(R"("")"), noContent, true},
        {"blank content", withContent(R"(" \n\t ")"), noContent, true},
        {"empty part list", withContent("[]"), noContent, true},
        {"only null parts", withContent("[null, null]"), noContent, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Only LLMRequestFailure is caught, so an exception of another type ends the loop and
        // fails the test with the later rows unrun.
        try {
            const auto content = OpenAICompatibleReply::extractMessageContent(row.body, replyProviderName);
            EXPECT_FALSE(row.fails) << "read as: " << content.text;
            EXPECT_EQ(content.text, row.expected);
        } catch (const LLMRequestFailure& failure) {
            EXPECT_TRUE(row.fails) << failure.message;
            EXPECT_EQ(failure, LLMRequestFailure(replyProviderName, replyProviderName + row.expected,
                                                 LLMErrorKind::invalidResponse, false));
        }
    }
}

TEST(OpenAICompatibleReplyTest, HostileNestingAndSizeNeitherCrashNorHang) {
    // Far deeper than any reader may recurse: refused, as unparsable or as no content.
    for (const auto& body : {withContent(nested(100000, R"("x")")), withContent(std::string(100000, '['))}) {
        try {
            (void)OpenAICompatibleReply::extractMessageContent(body, replyProviderName);
            ADD_FAILURE() << "a deeply nested reply was accepted";
        } catch (const LLMRequestFailure& failure) {
            // Either of two messages may come back, so only the kind and the beginning they share
            // are checked.
            EXPECT_EQ(failure.errorKind, LLMErrorKind::invalidResponse);
            EXPECT_TRUE(failure.message.starts_with(replyProviderName + " 返回"));
        }
    }
    // Builds 5001 nested objects, one "b" around 5000 "a", with the number 1 inside and 5001
    // closing braces. The JSON is well formed, so a refusal can only come from its depth.
    std::string deepObject = R"({"b":)";
    for (int i = 0; i < 5000; ++i) {
        deepObject += R"({"a":)";
    }
    deepObject += "1" + std::string(5001, '}');
    EXPECT_THROW(OpenAICompatibleReply::extractMessageContent(withContent(deepObject), replyProviderName),
                 LLMRequestFailure);

    // 4 MiB of one letter. Only the sizes are compared, which keeps a failure from printing
    // megabytes of text.
    const std::string large(4 * 1024 * 1024, 'x');
    EXPECT_EQ(
        OpenAICompatibleReply::extractMessageContent(withContent("\"" + large + "\""), replyProviderName)
            .text.size(),
        large.size());
}

TEST(OpenAICompatibleReplyTest, UsageTakesIntegerCountsOnly) {
    struct Case {
        const char* name;
        std::string usage; // the reply's "usage" member, or "" for none
        std::optional<LLMUsage> expected;
    };
    // Each count is judged by itself: 3.0 is taken as 3 while the string and the boolean beside it
    // give no count. 18446744073709551615 is one less than 2 to the 64th, too large for a signed
    // 64-bit integer. A usage object without any usable count still gives an empty LLMUsage;
    // nullopt is for a usage that is absent, null or not an object.
    const std::vector<Case> cases = {
        {"all counts", R"({"prompt_tokens": 14, "completion_tokens": 7, "total_tokens": 21})",
         LLMUsage{14, 7, 21}},
        {"only the prompt", R"({"prompt_tokens": 5})", LLMUsage{5, std::nullopt, std::nullopt}},
        {"no counts", R"({"cost": 0.1})", LLMUsage{}},
        {"wrong types", R"({"prompt_tokens": "5", "completion_tokens": 3.0, "total_tokens": true})",
         LLMUsage{std::nullopt, 3, std::nullopt}},
        {"fractions and out of range",
         R"({"prompt_tokens": 2.5, "completion_tokens": 1e30, "total_tokens": 18446744073709551615})",
         LLMUsage{}},
        {"null counts", R"({"prompt_tokens": null})", LLMUsage{}},
        {"not an object", R"([14, 7, 21])", std::nullopt},
        {"null", "null", std::nullopt},
        {"absent", "", std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // An empty row leaves the member out altogether, while the row "null" sends a usage member
        // whose value is null.
        const std::string extra = row.usage.empty() ? "" : R"(,"usage":)" + row.usage;
        EXPECT_EQ(
            OpenAICompatibleReply::extractMessageContent(withContent(R"("ok")", extra), replyProviderName)
                .usage,
            row.expected);
    }
}

TEST(OpenAICompatibleReplyTest, ContentNormalisationOfSingleValues) {
    EXPECT_EQ(OpenAICompatibleReply::normalizedContentString(nullptr, "\n"), std::nullopt);
    const Json nullValue;
    EXPECT_EQ(OpenAICompatibleReply::normalizedContentString(&nullValue, "\n"), std::nullopt);
    // Surrounding blanks survive here, whereas the "trimmed" row above shows extractMessageContent
    // removing them.
    const Json text = "  kept as it is ";
    EXPECT_EQ(OpenAICompatibleReply::normalizedContentString(&text, "\n"), "  kept as it is ");
    // The second argument is what goes between the parts; numbers and booleans are turned into
    // text first.
    const Json list = Json::array({"a", 1.5, true});
    EXPECT_EQ(OpenAICompatibleReply::normalizedContentString(&list, " | "), "a | 1.5 | true");
}

} // namespace
} // namespace vellicor
