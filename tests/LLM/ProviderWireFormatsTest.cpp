/*
 * Pins the JSON that the chat and Anthropic record types write and accept. Most tests build a
 * record, convert it with toJSON and compare the result with a literal or a recorded fixture, both
 * read through parsed(), so white space doesn't count. Several also read JSON back with jsonValue
 * or jsonRequired, which shows that writing and reading agree. Tables of malformed texts hold the
 * other side: a text of the wrong shape must end in JSONDecodeError, not in a half-filled record.
 */
#include "LLM/AnthropicContent.h"
#include "LLM/AnthropicMessagesRequest.h"
#include "LLM/AnthropicMessagesResponse.h"
#include "LLM/OpenAIChatRequest.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Support/Fixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace vellicor {
namespace {

using test::readFixture;

// EXPECT, not ASSERT, because ASSERT can't be used in a function that returns a value. A text that
// doesn't parse is reported here and the caller goes on with an empty Json.
Json parsed(std::string_view text) {
    auto value = parseJSON(text);
    EXPECT_TRUE(value) << text;
    return value.value_or(Json());
}

// One message holds a plain text and the other a list of parts, so both shapes of content are
// covered. responseFormat stays unset, which the first test depends on.
OpenAIChatRequest sampleChatRequest() {
    OpenAIChatRequest request;
    request.model = "deepseek-chat";
    request.temperature = 0.2;
    request.maxTokens = 4096;
    request.messages = {
        {"system", OpenAIMessageContent::text("Return only JSON.")},
        {"user",
         OpenAIMessageContent::parts({OpenAIMessagePart::textPart("第一页"),
                                      OpenAIMessagePart::imagePart("data:image/png;base64,iVBORw0K")})},
    };
    return request;
}

TEST(ProviderWireFormatsTest, ChatRequestWritesResponseFormatOnlyWhenAskedFor) {
    auto request = sampleChatRequest();
    // Compares the whole object, so a "response_format" key would fail here even with a null
    // value.
    EXPECT_EQ(toJSON(request), parsed(R"({
        "model": "deepseek-chat", "temperature": 0.2, "max_tokens": 4096,
        "messages": [
            {"role": "system", "content": "Return only JSON."},
            {"role": "user", "content": [
                {"type": "text", "text": "第一页"},
                {"type": "image_url", "image_url": {"url": "data:image/png;base64,iVBORw0K"}}]}]})"));

    request.responseFormat = ResponseFormat{};
    const Json withFormat = toJSON(request);
    EXPECT_EQ(withFormat.at("response_format"), parsed(R"({"type": "json_object"})"));
    EXPECT_EQ(jsonValue<OpenAIChatRequest>(withFormat), request);
}

// A list of one part must not be shortened to a plain string, though both would carry the same
// text.
TEST(ProviderWireFormatsTest, ContentWithOnePartIsStillAnArray) {
    const OpenAIMessage message{"user", OpenAIMessageContent::parts({OpenAIMessagePart::textPart("only")})};
    EXPECT_EQ(toJSON(message), parsed(R"({"role": "user", "content": [{"type": "text", "text": "only"}]})"));
}

// JSON has no number for NaN or infinity, so writing must throw instead of sending some other
// value in its place.
TEST(ProviderWireFormatsTest, ATemperatureJSONCannotCarryFailsTheRequest) {
    for (const double temperature :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        auto chat = sampleChatRequest();
        chat.temperature = temperature;
        EXPECT_THROW(toJSON(chat), AppError);
        AnthropicMessagesRequest anthropic{"claude", 100, temperature, "", {}};
        // Caught by hand because EXPECT_THROW checks only the type, while here the error's kind
        // and message count too.
        try {
            (void)toJSON(anthropic);
            ADD_FAILURE() << "no failure";
        } catch (const AppError& error) {
            EXPECT_EQ(error, AppError::llm("无法生成模型请求。"));
        }
    }
}

TEST(ProviderWireFormatsTest, RecordedChatRequestMessagesReadAndWriteBackUnchanged) {
    for (const char* fixture : {"openai/chat_completion_nonstream.request.json",
                                "openai/chat_completion_image_url_data_uri.request.json"}) {
        SCOPED_TRACE(fixture);
        const Json recorded = parsed(readFixture(fixture));
        const auto messages = jsonRequired<std::vector<OpenAIMessage>>(recorded, "messages");
        // Two empty lists would compare equal below and prove nothing.
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(toJSON(messages), recorded.at("messages"));
    }
    const auto image = jsonRequired<std::vector<OpenAIMessage>>(
        parsed(readFixture("openai/chat_completion_image_url_data_uri.request.json")), "messages");
    // std::get throws if the content was read as a plain string, which also fails the test.
    const auto& parts = std::get<std::vector<OpenAIMessagePart>>(image.front().content.value);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].text, "What is this vegetable?");
    ASSERT_TRUE(parts[1].imageURL);
    EXPECT_TRUE(parts[1].imageURL->url.starts_with("data:image/jpeg;base64,/9j/"));
}

TEST(ProviderWireFormatsTest, MessagesThatAreNotMessagesFailToRead) {
    // Each row is valid JSON, so parsed() succeeds and the error comes from reading the message: a
    // missing role or content, content of a wrong type, then parts that are no object, lack a type
    // or lack the image's url.
    const std::vector<std::string> bad = {
        R"({"role": "user"})",
        R"({"role": "user", "content": null})",
        R"({"role": "user", "content": 42})",
        R"({"role": "user", "content": {"type": "text"}})",
        R"({"role": "user", "content": ["text"]})",
        R"({"role": "user", "content": [{"text": "no type"}]})",
        R"({"role": "user", "content": [{"type": "image_url", "image_url": {}}]})",
        R"({"content": "no role"})",
    };
    for (const auto& text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(jsonValue<OpenAIMessage>(parsed(text)), JSONDecodeError);
    }
}

TEST(ProviderWireFormatsTest, AnthropicRequestAlwaysWritesSystemAndBlockArrays) {
    const AnthropicMessagesRequest request{
        "claude-sonnet",
        2048,
        0.2,
        "",
        {{"user",
          {AnthropicContent::textBlock("摘要"),
           AnthropicContent::imageDataURL("data:image/png;base64,QUJD")}}}};
    // The empty system text is written as "" and not left out, and the data URL is split into its
    // media type and its data.
    const Json expected = parsed(R"({
        "model": "claude-sonnet", "max_tokens": 2048, "temperature": 0.2, "system": "",
        "messages": [{"role": "user", "content": [
            {"type": "text", "text": "摘要"},
            {"type": "image", "source": {"type": "base64", "media_type": "image/png", "data": "QUJD"}}]}]})");
    EXPECT_EQ(toJSON(request), expected);
    EXPECT_EQ(jsonValue<AnthropicMessagesRequest>(expected), request);
}

TEST(ProviderWireFormatsTest, ImageBlocksComeFromDataURLs) {
    struct Case {
        std::string input;
        std::string mediaType;
        std::string data;
    };
    // The first three rows split at the first comma, so "a,b" keeps its own comma. In the others a
    // part before or after the comma is missing, and the whole input becomes the data with
    // image/png as its type: ",QUJD" stays ",QUJD".
    const std::vector<Case> cases = {
        {"data:image/png;base64,iVBORw0KGgo=", "image/png", "iVBORw0KGgo="},
        {"data:image/jpeg;base64,/9j/4AAQ", "image/jpeg", "/9j/4AAQ"},
        {"data:image/png;base64,a,b", "image/png", "a,b"},
        {"", "image/png", ""},
        {"iVBORw0KGgo=", "image/png", "iVBORw0KGgo="},
        {"data:image/png;base64,", "image/png", "data:image/png;base64,"},
        {",QUJD", "image/png", ",QUJD"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.input);
        const auto block = AnthropicContent::imageDataURL(row.input);
        EXPECT_EQ(block, (AnthropicContent{"image", std::nullopt,
                                           AnthropicMediaSource{"base64", row.mediaType, row.data}}));
        // An unset text leaves its key out instead of writing null.
        EXPECT_FALSE(toJSON(block).contains("text"));
    }
}

TEST(ProviderWireFormatsTest, AnthropicRepliesReadTheirBlocksAndNothingElse) {
    const auto recorded =
        jsonValue<AnthropicMessagesResponse>(parsed(readFixture("anthropic/message_nonstream.json")));
    EXPECT_EQ(recorded, (AnthropicMessagesResponse{{{"text", "The capital of France is Paris."}}}));

    // A block of another type keeps its place with no text, and a null text reads like an absent
    // one.
    const auto mixed = jsonValue<AnthropicMessagesResponse>(parsed(R"({"id": "m", "content": [
        {"type": "thinking", "thinking": "..."}, {"type": "text", "text": null}, {"type": "text", "text": "答"}]})"));
    EXPECT_EQ(mixed, (AnthropicMessagesResponse{
                         {{"thinking", std::nullopt}, {"text", std::nullopt}, {"text", "答"}}}));

    // Unlike null, a number as text is refused, as is a reply without a content array.
    const std::vector<std::string> bad = {
        R"({"id": "m"})",
        R"({"content": null})",
        R"({"content": "text"})",
        R"({"content": [{"text": "no type"}]})",
        R"({"content": [{"type": "text", "text": 5}]})",
        R"([])",
    };
    for (const auto& text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(jsonValue<AnthropicMessagesResponse>(parsed(text)), JSONDecodeError);
    }
}

} // namespace
} // namespace vellicor
