/*
 * Holds two shortcuts for building request bodies to their plain counterparts.
 * RequestBodyEncoding::encode must give byte for byte what the library's dump gives, and
 * messagesJSON and contentJSON must give the same JSON as toJSON. base64Like supplies the long
 * texts that resemble page images. The functions under test are handed moved values, so each test
 * keeps an untouched original for the expected side.
 */
#include "LLM/RequestBodyEncoding.h"

#include "LLM/AnthropicContent.h"
#include "LLM/OpenAIMessage.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace vellicor {
namespace {

// -1 means no line breaks or indentation, and false leaves Chinese text unescaped. The replace
// handler writes U+FFFD for invalid UTF-8, where the default would throw on the "broken UTF-8"
// row.
std::string plainDump(const Json& body) {
    return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Adds five characters at a time, so the result can pass length by up to four: 5000 gives 22 + 996
// × 5 = 5002. The salt sets the range of the varying letter, so two images in one body can differ.
std::string base64Like(std::size_t length, char salt = 'A') {
    std::string text = "data:image/png;base64,";
    while (text.size() < length) {
        text += static_cast<char>(salt + text.size() % 26);
        text += "+/9=";
    }
    return text;
}

TEST(RequestBodyEncodingTest, TheTextIsExactlyTheLibrarysDumpWhateverTheLongTextsHold) {
    const std::string image = base64Like(20000);
    const std::string longWith = base64Like(9000);
    struct Case {
        const char* name;
        Json body;
    };
    // In the escaping rows the special character comes after some 9000 plain ones, so a check that
    // looked only at the start of a text would miss it.
    const std::array cases = {
        Case{"no long text",
             Json{{"model", "m"}, {"messages", Json::array({{{"role", "user"}, {"content", "hi"}}})}}},
        Case{"page images",
             Json{{"messages",
                   Json::array(
                       {{{"role", "user"},
                         {"content", Json::array({{{"type", "text"}, {"text", "看"}},
                                                  {{"type", "image_url"}, {"image_url", {{"url", image}}}},
                                                  {{"type", "image_url"},
                                                   {"image_url", {{"url", base64Like(5000, 'a')}}}}})}}})},
                  {"temperature", 0.2}}},
        Case{"long texts that need escaping", Json{{"quote", longWith + "\""},
                                                   {"backslash", longWith + "\\"},
                                                   {"newline", longWith + "\n"},
                                                   {"control", longWith + std::string(1, '\x01')},
                                                   {"chinese", longWith + "中文"},
                                                   {"broken UTF-8", longWith + std::string("\xC3\x28")}}},
        // The marker itself in the body: written the usual way, still right.
        Case{"marker in the body",
             Json{{"a", "vellicor-set-aside-text-0"}, {"b", image}, {"c", "\"vellicor-set-aside-text-0\""}}},
        Case{"just below the limit", Json{{"t", base64Like(RequestBodyEncoding::longTextLength - 1)}}},
        Case{"a long text alone", Json(image)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Json copy = row.body;
        EXPECT_EQ(RequestBodyEncoding::encode(std::move(copy)), plainDump(row.body));
    }
}

TEST(RequestBodyEncodingTest, MovedListsWriteWhatTheirRecordsWrite) {
    const std::vector<OpenAIMessage> messages = {
        {"system", OpenAIMessageContent::text("只返回 JSON。")},
        {"user", OpenAIMessageContent::parts({OpenAIMessagePart::textPart("请分析。"),
                                              OpenAIMessagePart::imagePart(base64Like(6000))})},
    };
    // The expected side reads the original list, since a moved-from one may have lost its texts.
    auto moved = messages;
    EXPECT_EQ(messagesJSON(std::move(moved)), toJSON(messages));

    const std::vector<AnthropicContent> content = {AnthropicContent::textBlock("请分析。"),
                                                   AnthropicContent::imageDataURL(base64Like(6000))};
    auto movedContent = content;
    EXPECT_EQ(contentJSON(std::move(movedContent)), toJSON(content));
}

} // namespace
} // namespace vellicor
