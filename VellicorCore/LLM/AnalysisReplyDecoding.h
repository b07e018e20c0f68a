#pragma once

#include "Domain/PaperAnalysisResult.h"
#include "Domain/ReportModule.h"
#include "LLM/PaperAnalysisPayload.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

// Turns a model's analysis reply into a checked PaperAnalysisResult: finds
// the JSON object in the reply, reads it leniently, checks that every
// requested module got a text. Pure; keeps nothing; any thread.
namespace AnalysisReplyDecoding {

// Fewest user-perceived characters of a detailed argument.
inline constexpr std::size_t minimumDetailedArgumentLength = 500;

// The text of the reply's JSON object: the trimmed reply when it is braced;
// else the reply without Markdown fences when that is braced (or a whole
// bracketed list, which reading then refuses as a list); else the stretch
// from its first "{" to its last "}"; else that text unchanged (reading it
// then fails). Never fails.
std::string extractJSONObject(std::string_view reply);

// Reads an object text. Each known key (exact spelling) is turned into text:
// texts as they are, numbers and booleans as written, lists as their
// non-empty trimmed texts joined by "；", objects by their first text-like
// member; null and values that give no text leave the field absent. Throws
// LLMRequestFailure (provider "模型", `invalidResponse`, not retryable)
// "模型返回的 JSON 不是合法对象。" when the text is not JSON or a bare value,
// "模型返回的 JSON 顶层不是对象。" when it is an array.
PaperAnalysisPayload decodeAnalysisPayload(std::string_view objectText);

// The analysis of the paper `expectedPaperID` from a reply: the requested
// modules (without `originalAbstract`, in the caller's order) are checked in
// order and the first that fails ends decoding. The result always carries
// `expectedPaperID` (a model cannot move an analysis to another paper) and
// `analysisSource` abstract (the caller sets its own mode). Throws
// AppError::llm "模型结果不是有效 UTF-8。", "模型返回的 JSON 字段为空。" or
// "模型返回的详细论证长度不足 500 字。", or the LLMRequestFailure of
// decodeAnalysisPayload().
PaperAnalysisResult decodeAnalysis(std::string_view raw, const std::string& expectedPaperID,
                                   const std::vector<ReportModule>& requestedModules);

} // namespace AnalysisReplyDecoding

} // namespace vellicor
