#include "LLM/AnalysisReplyDecoding.h"

#include "Domain/LLMRequestFailure.h"
#include "Platform/AppError.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vellicor {
namespace {

using M = ReportModule;

std::string repeated(std::string_view unit, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += unit;
    }
    return text;
}

// The result of decoding, or the message of the failure it raised.
std::variant<PaperAnalysisResult, std::string>
decoded(std::string_view reply, std::vector<ReportModule> modules, const std::string& expectedID = "42") {
    try {
        return AnalysisReplyDecoding::decodeAnalysis(reply, expectedID, modules);
    } catch (const AppError& error) {
        return "AppError:" + error.message();
    } catch (const LLMRequestFailure& failure) {
        return "LLMRequestFailure:" + failure.message;
    }
}

PaperAnalysisResult withHook(std::string hook) {
    PaperAnalysisResult result;
    result.paperId = "42";
    result.analysis.shortHook = std::move(hook);
    return result;
}

PaperAnalysisResult withRelevance(RelevanceStatus status, std::string text) {
    PaperAnalysisResult result;
    result.paperId = "42";
    result.relevanceStatus = status;
    result.analysis.relevanceText = std::move(text);
    return result;
}

constexpr const char* notAnObject = "LLMRequestFailure:模型返回的 JSON 不是合法对象。";
constexpr const char* topLevelNotObject = "LLMRequestFailure:模型返回的 JSON 顶层不是对象。";
constexpr const char* emptyField = "AppError:模型返回的 JSON 字段为空。";
constexpr const char* shortArgument = "AppError:模型返回的详细论证长度不足 500 字。";

TEST(AnalysisReplyDecodingTest, FindsTheObjectInTheReply) {
    struct Case {
        const char* name;
        std::string reply;
        std::string object;
    };
    const std::vector<Case> cases = {
        {"exact object with blanks", "  \n{\"a\":1}\n", "{\"a\":1}"},
        {"fenced block", "```json\n{\"a\":1}\n```", "{\"a\":1}"},
        {"bare fence", "```\n{\"a\":1}\n```", "{\"a\":1}"},
        {"prose around", "结果如下：\n{\"a\":{\"b\":2}}\n以上。", "{\"a\":{\"b\":2}}"},
        {"brace in the prose after", "结果 {\"a\":1} 注意 } 号", "{\"a\":1} 注意 }"},
        {"closing brace before the opening one", "} 然后 {", "} 然后 {"},
        {"no brace", "  没有结果 ", "没有结果"},
        {"fenced array stays an array", "```json\n[{\"a\":1}]\n```", "[{\"a\":1}]"},
        {"empty reply", "", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AnalysisReplyDecoding::extractJSONObject(row.reply), row.object);
    }
}

TEST(AnalysisReplyDecodingTest, DecodingTable) {
    struct Case {
        const char* name;
        std::string reply;
        std::vector<ReportModule> modules;
        std::variant<PaperAnalysisResult, std::string> expected;
    };
    const std::string object = R"({"paperId":"42","shortHook":"一句话"})";
    const std::string argument499 = repeated("论", 499);
    const std::string argument500 = repeated("论", 500);
    PaperAnalysisResult joined;
    joined.paperId = "42";
    joined.analysis.keyFindings = "发现一；发现二";
    joined.analysis.contribution = "3";
    joined.analysis.limitations = "true";
    joined.analysis.methodAndEvidence = "嵌套";
    joined.analysis.researchQuestion = R"({"a":1})";
    PaperAnalysisResult longArgument;
    longArgument.paperId = "42";
    longArgument.analysis.detailedArgument = argument500;
    PaperAnalysisResult combiningArgument;
    combiningArgument.paperId = "42";
    combiningArgument.analysis.detailedArgument = repeated("字", 499) + "e\u0301";

    const std::vector<Case> cases = {
        // Finding the object.
        {"exact object", object, {M::shortHook}, withHook("一句话")},
        {"fenced object", "```json\n" + object + "\n```", {M::shortHook}, withHook("一句话")},
        {"prose around the object",
         "好的，结果如下：\n" + object + "\n希望有帮助。",
         {M::shortHook},
         withHook("一句话")},
        {"brace inside the prose after", "结果：" + object + " 注意 } 号", {M::shortHook}, notAnObject},
        {"no brace at all", "我无法分析这篇论文。", {M::shortHook}, notAnObject},
        {"closing brace only before the opening one", "} 文字 {", {M::shortHook}, notAnObject},
        {"top-level array of objects", "[" + object + "]", {M::shortHook}, topLevelNotObject},
        {"fenced top-level array",
         "```json\n[" + object + "," + object + "]\n```",
         {M::shortHook},
         topLevelNotObject},
        {"bare number", "42", {}, notAnObject},
        {"bare null", "null", {}, notAnObject},
        {"truncated object", R"({"paperId":"42","shortHook":"一句)", {M::shortHook}, notAnObject},
        // Keys and values.
        {"snake-case key is not read", R"({"short_hook":"一句话"})", {M::shortHook}, emptyField},
        {"lists, numbers, booleans and objects become text",
         R"({"keyFindings":["发现一"," \n",null,"发现二 "],"contribution":3,"limitations":true,)"
         R"("methodAndEvidence":{"text":"嵌套"},"researchQuestion":{"a":1}})",
         {M::keyFindings, M::contribution, M::limitations, M::methodAndEvidence, M::researchQuestion},
         joined},
        {"blank required text", R"({"shortHook":" \n\t"})", {M::shortHook}, emptyField},
        {"text surrounded by blanks and line breaks",
         "{\"shortHook\":\"\\n  一句话 \\n\"}",
         {M::shortHook},
         withHook("一句话")},
        {"null required field is missing", R"({"shortHook":null})", {M::shortHook}, emptyField},
        {"list of nulls is missing", R"({"shortHook":[null,""]})", {M::shortHook}, emptyField},
        {"text of a module not asked for is dropped",
         R"({"shortHook":"一句话","limitations":"局限"})",
         {M::shortHook},
         withHook("一句话")},
        // The paper id.
        {"missing id", R"({"shortHook":"一句话"})", {M::shortHook}, withHook("一句话")},
        {"blank id", R"({"paperId":"  ","shortHook":"一句话"})", {M::shortHook}, withHook("一句话")},
        {"another paper's id cannot move the analysis",
         R"({"paperId":"99","shortHook":"一句话"})",
         {M::shortHook},
         withHook("一句话")},
        {"numeric id", R"({"paperId":42,"shortHook":"一句话"})", {M::shortHook}, withHook("一句话")},
        // The detailed argument's length, in user-perceived characters.
        {"499 characters with line breaks",
         "{\"detailedArgument\":\"\\n" + argument499 + "\\n\"}",
         {M::detailedArgument},
         shortArgument},
        {"exactly 500 characters",
         "{\"detailedArgument\":\"\\n" + argument500 + "\\n\"}",
         {M::detailedArgument},
         longArgument},
        {"500 characters, one of them combining",
         "{\"detailedArgument\":\"" + repeated("字", 499) + "e\u0301\"}",
         {M::detailedArgument},
         combiningArgument},
        {"499 emoji sequences of many code points",
         "{\"detailedArgument\":\"" + repeated("👩‍💻", 499) + "\"}",
         {M::detailedArgument},
         shortArgument},
        // The first failing module decides the message.
        {"missing argument before missing hook", "{}", {M::detailedArgument, M::shortHook}, emptyField},
        {"short argument before missing hook",
         R"({"detailedArgument":"太短"})",
         {M::detailedArgument, M::shortHook},
         shortArgument},
        {"missing hook before short argument",
         R"({"detailedArgument":"太短"})",
         {M::shortHook, M::detailedArgument},
         emptyField},
        // Relevance.
        {"relevant without text",
         R"({"relevanceStatus":"relevant"})",
         {M::relevance},
         withRelevance(RelevanceStatus::relevant, "")},
        {"relevant with padded status and text",
         R"({"relevanceStatus":" relevant\n","relevanceText":" 相关 "})",
         {M::relevance},
         withRelevance(RelevanceStatus::relevant, "相关")},
        {"text without status",
         R"({"relevanceText":"部分相关"})",
         {M::relevance},
         withRelevance(RelevanceStatus::notDirectlyRelevant, "部分相关")},
        {"not directly relevant without text",
         R"({"relevanceStatus":"not_directly_relevant"})",
         {M::relevance},
         withRelevance(RelevanceStatus::notDirectlyRelevant, "无直接相关")},
        {"null text never prints",
         R"({"relevanceStatus":"not_directly_relevant","relevanceText":null})",
         {M::relevance},
         withRelevance(RelevanceStatus::notDirectlyRelevant, "无直接相关")},
        {"capitalised status",
         R"({"relevanceStatus":"Relevant","relevanceText":"相关"})",
         {M::relevance},
         withRelevance(RelevanceStatus::notDirectlyRelevant, "相关")},
        {"neither status nor text",
         R"({"relevanceStatus":" ","relevanceText":""})",
         {M::relevance},
         emptyField},
        {"relevance not asked for",
         R"({"relevanceStatus":"not_directly_relevant","relevanceText":"无"})",
         {},
         withRelevance(RelevanceStatus::relevant, "")},
        // No module asks for nothing; the original abstract is never checked.
        {"no module", "{}", {}, withRelevance(RelevanceStatus::relevant, "")},
        {"only the original abstract",
         "{}",
         {M::originalAbstract},
         withRelevance(RelevanceStatus::relevant, "")},
        // Hostile replies.
        {"invalid UTF-8 inside the object",
         "{\"shortHook\":\"\xff\xfe\"}",
         {M::shortHook},
         "AppError:模型结果不是有效 UTF-8。"},
        {"invalid UTF-8 only in the prose", "\xff 前言 " + object, {M::shortHook}, withHook("一句话")},
        {"huge text",
         R"({"shortHook":")" + repeated("长", 1'000'000) + "\"}",
         {M::shortHook},
         withHook(repeated("长", 1'000'000))},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decoded(row.reply, row.modules), row.expected);
    }
}

TEST(AnalysisReplyDecodingTest, DeeplyNestedReplyFailsWithoutCrashing) {
    const std::string deepValue = "{\"shortHook\":" + repeated("[", 100'000) + repeated("]", 100'000) + "}";
    const std::string deepObject = repeated("{\"a\":", 100'000) + "1" + repeated("}", 100'000);
    for (const auto& reply : {deepValue, deepObject}) {
        const auto result = decoded(reply, {M::shortHook});
        ASSERT_TRUE(std::holds_alternative<std::string>(result));
        const auto& message = std::get<std::string>(result);
        EXPECT_TRUE(message == emptyField || message == notAnObject) << message;
    }
}

TEST(AnalysisReplyDecodingTest, ReadFailuresAreUnretryableInvalidResponsesOfTheModel) {
    for (const std::string reply : {"不是 JSON", "[1,2]"}) {
        SCOPED_TRACE(reply);
        try {
            AnalysisReplyDecoding::decodeAnalysisPayload(AnalysisReplyDecoding::extractJSONObject(reply));
            ADD_FAILURE() << "expected a failure";
        } catch (const LLMRequestFailure& failure) {
            EXPECT_EQ(failure.providerName, "模型");
            EXPECT_EQ(failure.errorKind, LLMErrorKind::invalidResponse);
            EXPECT_FALSE(failure.retryable);
            EXPECT_FALSE(failure.statusCode);
            EXPECT_FALSE(failure.retryAfterSeconds);
            EXPECT_FALSE(failure.sanitizedExcerpt);
        }
    }
}

TEST(AnalysisReplyDecodingTest, PayloadKeepsEveryKnownKeyUntrimmed) {
    const auto payload = AnalysisReplyDecoding::decodeAnalysisPayload(
        R"({"paperId":" 42 ","shortHook":" a ","apaCitation":"b","abstractTranslation":"c","plainExplanation":"d",)"
        R"("researchQuestion":"e","methodAndEvidence":"f","keyFindings":"g","contribution":"h",)"
        R"("detailedArgument":"i","limitations":"j","relevanceStatus":"relevant","relevanceText":"k",)"
        R"("ShortHook":"ignored","extra":{"x":1}})");
    EXPECT_EQ(payload, (PaperAnalysisPayload{" 42 ", " a ", "b", "c", "d", "e", "f", "g", "h", "i", "j",
                                             "relevant", "k"}));
}

} // namespace
} // namespace vellicor
