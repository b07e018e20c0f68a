/*
 * Builds the Chinese prompts for analysing a paper and for repairing an answer that is not valid
 * JSON. The list of requested modules drives them: requestedFieldNames() turns it into the JSON
 * keys named in the system and repair prompts, and promptNumberedInstructions() turns it into the
 * numbered tasks of the user prompts. Callers should therefore pass the same list to the system
 * and user prompt of one request. The functions only assemble strings and share no state.
 */
#include "LLM/PromptFactory.h"

#include "Platform/UnicodeText.h"

#include <algorithm>
#include <optional>

namespace vellicor {

namespace {

// What the model is told to write for each module. The abstract and the
// full-text prompts share them, page wording included.
std::string_view promptInstructionText(ReportModule module) {
    // Each text opens with the JSON key the model has to fill, which must agree with the names
    // llmFieldNames() gives for that module.
    switch (module) {
    case ReportModule::originalAbstract:
        // Has no task for the model; promptNumberedInstructions() skips this module before asking
        // for its text.
        return {};
    case ReportModule::shortHook:
        return "shortHook：一句话的极简介绍（标题党）。";
    case ReportModule::apaCitation:
        return "apaCitation：尽可能按 APA 格式给出文献信息；"
               "如果已提供 DOI、卷号、期号、页码等元数据，必须优先纳入，不要遗漏。";
    case ReportModule::abstractTranslation:
        return "abstractTranslation：将摘要译成自然、准确的中文，"
               "关键术语或人名要在译名之后加括号注明原文术语或人名。";
    case ReportModule::plainExplanation:
        return "plainExplanation：通俗化的让并非这个细分领域人都懂的解释。";
    case ReportModule::researchQuestion:
        return "researchQuestion：概括论文想解决什么问题、核心论点或研究命题；"
               "若提供页面不足，请明确写“提供页面未明确展示”。";
    case ReportModule::methodAndEvidence:
        return "methodAndEvidence：说明论文使用的方法、材料、数据或证据路径；"
               "若当前页面看不出，请明确写“提供页面未明确展示”。";
    case ReportModule::keyFindings:
        return "keyFindings：概括论文最关键的发现、结论或主张，中文。";
    case ReportModule::contribution:
        return "contribution：说明论文的贡献、创新点或为什么值得读，中文。";
    case ReportModule::detailedArgument:
        // The minimum of 500 characters is repeated in fullTextAnalysisUserPrompt(), so the two
        // have to change together.
        return "detailedArgument：写出不少于 500 字的中文详细论证，"
               "展开论文的论证链条、概念关系、证据支撑和推理结构；"
               "只能依据已提供页面分析，不能臆测未展示内容。";
    case ReportModule::limitations:
        return "limitations：说明论文自述局限，或基于当前页面可明确看出的约束；"
               "若无法确认，请明确写“仅从当前页面无法确认”。";
    case ReportModule::relevance:
        // One module with two keys. The fixed phrase for an unrelated paper also stands in
        // analysisSystemPrompt() and has to match it.
        return "relevanceStatus 和 relevanceText：说明它与研究方向的相关性；"
               "若无明显直接相关，则 relevanceText 固定为“无直接相关”。";
    }
    // Reached only for a value that none of the cases names.
    return {};
}

std::string promptJoined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            joined += separator;
        }
        joined += parts[i];
    }
    return joined;
}

// Still names paperId when the module list is empty.
std::string promptFieldList(const std::vector<ReportModule>& modules) {
    return promptJoined(PromptFactory::requestedFieldNames(modules), ", ");
}

bool promptAsksFor(const std::vector<ReportModule>& modules, ReportModule module) {
    return std::find(modules.begin(), modules.end(), module) != modules.end();
}

// "1. …\n2. …" over the modules other than the original abstract.
std::string promptNumberedInstructions(const std::vector<ReportModule>& modules) {
    std::vector<std::string> lines;
    for (const auto module : modules) {
        if (module == ReportModule::originalAbstract) {
            continue;
        }
        // Numbered by the lines collected so far, not by the position in modules, so a skipped
        // module leaves no gap: originalAbstract, shortHook, keyFindings gives items 1 and 2.
        lines.push_back(std::to_string(lines.size() + 1) + ". " + std::string(promptInstructionText(module)));
    }
    return promptJoined(lines, "\n");
}

// Unlike the numbered tasks, this list keeps the original abstract; promptAbstractNote() tells the
// model not to return a field for it.
std::string promptModuleNames(const std::vector<ReportModule>& modules) {
    std::vector<std::string> names;
    for (const auto module : modules) {
        names.emplace_back(displayName(module));
    }
    return promptJoined(names, "、");
}

// The note starts with its own line break because it is appended directly to the last numbered
// task. The view points at a literal, so it stays valid after the return.
std::string_view promptAbstractNote(const std::vector<ReportModule>& modules) {
    return promptAsksFor(modules, ReportModule::originalAbstract)
               ? "\n原文摘要会直接附在报告中，无需返回原文摘要字段。"
               : std::string_view();
}

// Only an absent value becomes "未知"; one that is present but empty is passed on empty.
std::string promptOrUnknown(const std::optional<std::string>& value) {
    return value ? *value : std::string("未知");
}

// Items 2 to 12 of both user prompts: the paper's data and the modules.
template <class Input>
std::string promptPaperDetails(const Input& input) {
    // Serves both PaperAnalysisInput and FullTextAnalysisInput, so a member read here has to exist
    // in both.
    std::string text;
    text += "\n标题: " + input.title;
    text += "\n期刊: " + input.journal;
    text += "\n作者: " + input.authors;
    text += "\n日期: " + input.publicationDate;
    text += "\nDOI: " + promptOrUnknown(input.doi);
    text += "\n卷号: " + promptOrUnknown(input.volume);
    text += "\n期号: " + promptOrUnknown(input.issue);
    text += "\n页码: " + promptOrUnknown(input.pages);
    text += "\n链接: " + input.url;
    text += "\n研究方向: " + input.researchTopicSummary;
    text += "\n启用模块: " + promptModuleNames(input.requestedModules);
    return text;
}

} // namespace

std::vector<std::string> PromptFactory::requestedFieldNames(const std::vector<ReportModule>& modules) {
    // paperId leads the list whatever the modules are; each module then adds the names
    // llmFieldNames() gives it, in the order of the modules.
    std::vector<std::string> names{"paperId"};
    for (const auto module : modules) {
        for (auto& name : llmFieldNames(module)) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

std::string PromptFactory::analysisSystemPrompt(const std::vector<ReportModule>& modules) {
    std::string text = "你是一个学术研究助手。"
                       "必须仅返回一个 JSON 对象，不能返回 Markdown，不能返回解释，不能出现代码块。"
                       "\nJSON 字段固定为：";
    text += promptFieldList(modules);
    text += "。";
    // The allowed values are stated only when the module is requested, so the prompt does not
    // describe keys missing from its field list.
    if (promptAsksFor(modules, ReportModule::relevance)) {
        text += "\nrelevanceStatus 只能是 relevant 或 not_directly_relevant。"
                "\n如果论文与研究方向没有明显直接相关性，"
                "则 relevanceStatus 必须是 not_directly_relevant，relevanceText 固定写“无直接相关”。";
    }
    return text;
}

std::string PromptFactory::analysisUserPrompt(const PaperAnalysisInput& input) {
    std::string text = "请分析以下论文摘要，并严格按 JSON 对象返回。\n\npaperId: " + input.paperId;
    text += promptPaperDetails(input);
    text += "\n\n摘要:\n" + input.abstract;
    text += "\n\n要求：\n" + promptNumberedInstructions(input.requestedModules);
    text += promptAbstractNote(input.requestedModules);
    return text;
}

std::string PromptFactory::fullTextAnalysisUserPrompt(const FullTextAnalysisInput& input) {
    std::string text =
        "请分析以下论文全文 PDF 的采样页面，并严格按 JSON 对象返回。\n\npaperId: " + input.paperId;
    text += promptPaperDetails(input);
    text += "\nPDF 总页数: " + std::to_string(input.pageCount);
    // Lists the page numbers themselves, since sampled pages need not be consecutive: pages 1, 2
    // and 9 read "1、2、9".
    std::vector<std::string> pages;
    for (const auto& asset : input.pageAssets) {
        pages.push_back(std::to_string(asset.pageNumber));
    }
    text += "\n已提供页面: " + promptJoined(pages, "、");
    // The wording promises page images after the text. They are not part of this string, so the
    // caller has to send them along with it.
    text += "\n\n下面先给出这些页面的可提取文字，随后会附上同一批页面图片。"
            "请优先依据全文内容判断，不要只依赖标题或摘要。"
            "\n这是一份“全文分析报告”，不是摘要翻译。"
            "不要把输出写成中文摘要翻译，也不要复述原摘要。"
            "\n若提供页面不足以支撑某个判断，"
            "必须明确写“提供页面未明确展示”或“仅从当前页面无法确认”，不能猜测。"
            "\n若启用了 detailedArgument，你必须写出不少于 500 字的中文详细论证，"
            "并尽量区分“页面明确展示的证据”与“基于当前页面可做出的保守推断”。"
            "\n\n页面文字:\n";
    text += isBlank(input.textContext)
                ? std::string("（该 PDF 几乎没有可提取文字，请结合后续图片页面理解全文。）")
                : input.textContext;
    text += "\n\n要求：\n" + promptNumberedInstructions(input.requestedModules);
    text += promptAbstractNote(input.requestedModules);
    return text;
}

std::string PromptFactory::repairSystemPrompt(const std::vector<ReportModule>& modules) {
    // Uses the same field list as repairUserPrompt(), so both need the same modules or the two
    // prompts would contradict each other.
    return "你是 JSON 修复器。必须把输入内容重写成一个有效的 JSON 对象，只保留 " + promptFieldList(modules) +
           " 这些字段。\n不要输出任何解释和代码块。";
}

std::string PromptFactory::repairUserPrompt(std::string_view raw, std::string_view expectedPaperID,
                                            const std::vector<ReportModule>& modules) {
    std::string text = "把下面这段内容修复成合法 JSON 对象。paperId 必须为 \"";
    text += expectedPaperID;
    text += "\"，并且只保留这些字段：";
    text += promptFieldList(modules);
    text += "。\n\n原始内容：\n";
    // The raw answer goes last and unchanged, so the instructions are complete before whatever it
    // contains.
    text += raw;
    return text;
}

} // namespace vellicor
