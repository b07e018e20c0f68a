/*
 * Decodes a model's reply into a PaperAnalysisResult. decodeAnalysis() cuts the object text out of
 * the reply, refuses invalid UTF-8, has decodeAnalysisPayload() read the known keys into optional
 * texts, checks every requested module and only then fills the result. The check and the copy both
 * look up a module's fields through replyModuleText(), so a module that gets its own key needs an
 * entry there and in replyPayloadFields, or its check finds an empty text and throws. Nothing is
 * kept between calls.
 */
#include "LLM/AnalysisReplyDecoding.h"

#include "Domain/LLMRequestFailure.h"
#include "LLM/OpenAICompatibleReply.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"

#include <algorithm>
#include <array>
#include <optional>

namespace vellicor {

namespace {

constexpr std::string_view replyEmptyFieldMessage = "模型返回的 JSON 字段为空。";

// Where each key's text goes in the payload, in the order keys are read.
constexpr std::array<std::pair<std::string_view, std::optional<std::string> PaperAnalysisPayload::*>, 13>
    replyPayloadFields = {{
        {"paperId", &PaperAnalysisPayload::paperId},
        {"shortHook", &PaperAnalysisPayload::shortHook},
        {"apaCitation", &PaperAnalysisPayload::apaCitation},
        {"abstractTranslation", &PaperAnalysisPayload::abstractTranslation},
        {"plainExplanation", &PaperAnalysisPayload::plainExplanation},
        {"researchQuestion", &PaperAnalysisPayload::researchQuestion},
        {"methodAndEvidence", &PaperAnalysisPayload::methodAndEvidence},
        {"keyFindings", &PaperAnalysisPayload::keyFindings},
        {"contribution", &PaperAnalysisPayload::contribution},
        {"detailedArgument", &PaperAnalysisPayload::detailedArgument},
        {"limitations", &PaperAnalysisPayload::limitations},
        {"relevanceStatus", &PaperAnalysisPayload::relevanceStatus},
        {"relevanceText", &PaperAnalysisPayload::relevanceText},
    }};

// The payload text and the result text of a module with one key of its own.
struct ReplyModuleText {
    // Pointers to members, applied as payload.*(fields->payload), so one lookup serves both the
    // check and the copy.
    std::optional<std::string> PaperAnalysisPayload::*payload;
    std::string AnalysisTexts::*result;
};

// Nothing for originalAbstract, which is not read from the reply, and for relevance, whose two
// keys the callers handle themselves. The switch has no default, which lets a compiler warn when a
// new module is not listed.
std::optional<ReplyModuleText> replyModuleText(ReportModule module) {
    switch (module) {
    case ReportModule::shortHook:
        return ReplyModuleText{&PaperAnalysisPayload::shortHook, &AnalysisTexts::shortHook};
    case ReportModule::apaCitation:
        return ReplyModuleText{&PaperAnalysisPayload::apaCitation, &AnalysisTexts::apaCitation};
    case ReportModule::abstractTranslation:
        return ReplyModuleText{&PaperAnalysisPayload::abstractTranslation,
                               &AnalysisTexts::abstractTranslation};
    case ReportModule::plainExplanation:
        return ReplyModuleText{&PaperAnalysisPayload::plainExplanation, &AnalysisTexts::plainExplanation};
    case ReportModule::researchQuestion:
        return ReplyModuleText{&PaperAnalysisPayload::researchQuestion, &AnalysisTexts::researchQuestion};
    case ReportModule::methodAndEvidence:
        return ReplyModuleText{&PaperAnalysisPayload::methodAndEvidence, &AnalysisTexts::methodAndEvidence};
    case ReportModule::keyFindings:
        return ReplyModuleText{&PaperAnalysisPayload::keyFindings, &AnalysisTexts::keyFindings};
    case ReportModule::contribution:
        return ReplyModuleText{&PaperAnalysisPayload::contribution, &AnalysisTexts::contribution};
    case ReportModule::detailedArgument:
        return ReplyModuleText{&PaperAnalysisPayload::detailedArgument, &AnalysisTexts::detailedArgument};
    case ReportModule::limitations:
        return ReplyModuleText{&PaperAnalysisPayload::limitations, &AnalysisTexts::limitations};
    case ReportModule::originalAbstract:
    case ReportModule::relevance:
        return std::nullopt;
    }
    return std::nullopt;
}

// An absent field reads as the empty text.
std::string replyTrimmedField(const std::optional<std::string>& field) {
    return field ? trimmed(*field) : std::string();
}

// Looks at the two ends only. Text such as "{a} and {b}" passes and is left for the parser to
// judge.
bool isBraced(std::string_view text) {
    return text.starts_with('{') && text.ends_with('}');
}

// The search goes on from the cut, so a fragment that forms across it stays: removing "ab" from
// "aabb" leaves "ab". The fragment must not be empty, as an empty one would match at the same
// place forever.
void removeEveryOccurrence(std::string& text, std::string_view fragment) {
    for (auto at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at)) {
        text.erase(at, fragment.size());
    }
}

LLMRequestFailure replyReadFailure(std::string message) {
    return LLMRequestFailure("模型", std::move(message), LLMErrorKind::invalidResponse, false);
}

// Returns quietly when the module has what it needs and throws otherwise. Texts are judged after
// trimming, so a field of spaces counts as empty.
void checkRequestedModule(const PaperAnalysisPayload& payload, ReportModule module) {
    switch (module) {
    case ReportModule::originalAbstract:
        return;
    case ReportModule::relevance:
        // One of the two is enough, because decodeAnalysis() can work with either: a status alone
        // may get a default text, and a text alone is kept under the status notDirectlyRelevant.
        if (replyTrimmedField(payload.relevanceText).empty() &&
            replyTrimmedField(payload.relevanceStatus).empty()) {
            throw AppError::llm(std::string(replyEmptyFieldMessage));
        }
        return;
    default:
        break;
    }
    const auto fields = replyModuleText(module);
    // A module without a mapping gives an empty text here and is refused below.
    const std::string text = fields ? replyTrimmedField(payload.*(fields->payload)) : std::string();
    if (text.empty()) {
        throw AppError::llm(std::string(replyEmptyFieldMessage));
    }
    // Counts user-perceived characters of the trimmed text, not bytes: 499 are refused, 500 pass.
    if (module == ReportModule::detailedArgument &&
        graphemeCount(text) < AnalysisReplyDecoding::minimumDetailedArgumentLength) {
        throw AppError::llm("模型返回的详细论证长度不足 500 字。");
    }
}

} // namespace

std::string AnalysisReplyDecoding::extractJSONObject(std::string_view reply) {
    const std::string whole = trimmed(reply);
    if (isBraced(whole)) {
        return whole;
    }
    // Fences are taken out only when the reply is not already braced, so backticks inside the
    // texts of a plain object survive.
    std::string unfenced = whole;
    // The longer fence has to go first. Otherwise the word "json" would stay in front of a fenced
    // list, the list would no longer start with "[", and the cut below would take an object from
    // inside it.
    removeEveryOccurrence(unfenced, "```json");
    removeEveryOccurrence(unfenced, "```");
    unfenced = trimmed(unfenced);
    // A reply that is a list as a whole stays one, so it is refused as a list
    // rather than quietly read as its first object.
    if (isBraced(unfenced) || (unfenced.starts_with('[') && unfenced.ends_with(']'))) {
        return unfenced;
    }
    const auto first = unfenced.find('{');
    const auto last = unfenced.rfind('}');
    // In 'Here: {"a":1} done' the braces stand at 6 and 12, so 7 characters are cut out:
    // '{"a":1}'. A "}" that comes only before the "{" encloses nothing, and the length would be
    // meaningless without the last test.
    if (first != std::string::npos && last != std::string::npos && last > first) {
        return unfenced.substr(first, last - first + 1);
    }
    return unfenced;
}

PaperAnalysisPayload AnalysisReplyDecoding::decodeAnalysisPayload(std::string_view objectText) {
    const auto parsed = parseJSON(objectText);
    // Bare values such as 12 or "text" stop here together with text that does not parse, so only
    // an array can reach the next refusal.
    if (!parsed || !parsed->is_structured()) {
        throw replyReadFailure("模型返回的 JSON 不是合法对象。");
    }
    if (!parsed->is_object()) {
        throw replyReadFailure("模型返回的 JSON 顶层不是对象。");
    }
    PaperAnalysisPayload payload;
    for (const auto& [key, field] : replyPayloadFields) {
        // Only the keys of the table are looked up: other keys in the reply are ignored, and a
        // missing one leaves its field absent.
        const auto value = parsed->find(key);
        if (value != parsed->end()) {
            payload.*field = OpenAICompatibleReply::normalizedContentString(&*value, "；");
        }
    }
    return payload;
}

PaperAnalysisResult AnalysisReplyDecoding::decodeAnalysis(std::string_view raw,
                                                          const std::string& expectedPaperID,
                                                          const std::vector<ReportModule>& requestedModules) {
    const std::string objectText = extractJSONObject(raw);
    // Checked before parsing, so broken bytes are reported under their own message and not as bad
    // JSON.
    if (!isValidUTF8(objectText)) {
        throw AppError::llm("模型结果不是有效 UTF-8。");
    }
    const PaperAnalysisPayload payload = decodeAnalysisPayload(objectText);
    // All checks run before the result is built, so the caller gets a complete analysis or an
    // exception. A module listed twice is merely checked twice.
    for (const auto module : requestedModules) {
        checkRequestedModule(payload, module);
    }

    const auto requested = [&](ReportModule module) {
        return std::find(requestedModules.begin(), requestedModules.end(), module) != requestedModules.end();
    };
    PaperAnalysisResult result;
    // The id the model wrote is not trusted: an analysis always belongs to
    // the paper it was asked for, whatever the reply claims.
    result.paperId = expectedPaperID;
    result.analysisSource = AnalysisInputMode::abstract;
    // Walks the modules of the enum and not the requested list, so each text is copied at most
    // once. Texts the model wrote for modules nobody asked for are dropped.
    for (const auto module : enumAllCases<ReportModule>()) {
        if (const auto fields = replyModuleText(module); fields && requested(module)) {
            result.analysis.*(fields->result) = replyTrimmedField(payload.*(fields->payload));
        }
    }
    if (requested(ReportModule::relevance)) {
        std::string text = replyTrimmedField(payload.relevanceText);
        // The trimmed status must equal the enum's text exactly. Any other spelling, or no status,
        // takes the else branch.
        if (replyTrimmedField(payload.relevanceStatus) == enumText(RelevanceStatus::relevant)) {
            result.relevanceStatus = RelevanceStatus::relevant;
            result.analysis.relevanceText = std::move(text);
        } else {
            result.relevanceStatus = RelevanceStatus::notDirectlyRelevant;
            // A stated reason is kept; only an empty one is replaced by the default wording.
            result.analysis.relevanceText = text.empty() ? std::string("无直接相关") : std::move(text);
        }
    } else {
        // Relevance that was not requested gives the status relevant with an empty text, even if
        // the reply says something else.
        result.relevanceStatus = RelevanceStatus::relevant;
        result.analysis.relevanceText.clear();
    }
    return result;
}

} // namespace vellicor
