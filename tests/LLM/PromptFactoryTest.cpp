/*
 * Compares the prompts built by PromptFactory with complete expected texts. Two builders supply a
 * filled-in abstract input and a full-text input, and the tests vary the requested modules and
 * blank out single fields. The module list drives everything: the JSON field names, the labels of
 * the enabled modules and the numbered instructions. The same field names appear in the system
 * prompts and in the repair prompts, so a change to one module's fields shows up in several tests.
 */
#include "LLM/PromptFactory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellicor {
namespace {

using M = ReportModule;

// The expected texts below are written out by hand, character for character,
// and compared byte for byte: a prompt is a contract with the model.

PaperAnalysisInput abstractInput(std::vector<ReportModule> modules) {
    // Every field is filled here; a test that wants a missing or empty value changes its own copy.
    PaperAnalysisInput input;
    input.paperId = "42";
    input.title = "Platform Work and Urban Governance";
    input.journal = "Journal of Urban Studies";
    input.authors = "张三; Li Si";
    input.publicationDate = "2024-05-01";
    input.url = "https://doi.org/10.1000/xyz";
    input.doi = "10.1000/xyz";
    input.volume = "12";
    input.issue = "3";
    input.pages = "45-67";
    // The leading blanks and the final line break are there on purpose, to show that the abstract
    // goes into the prompt untrimmed.
    input.abstract = "  We study platform work.\n";
    input.researchTopicSummary = "城市治理、数字平台";
    input.requestedModules = std::move(modules);
    return input;
}

// Volume, issue and pages are left unset, so the full-text prompts print 未知 for them.
FullTextAnalysisInput fullTextInput(std::vector<ReportModule> modules) {
    FullTextAnalysisInput input;
    input.paperId = "42";
    input.title = "Platform Work and Urban Governance";
    input.journal = "Journal of Urban Studies";
    input.authors = "张三; Li Si";
    input.publicationDate = "2024-05-01";
    input.url = "https://doi.org/10.1000/xyz";
    input.doi = "10.1000/xyz";
    input.researchTopicSummary = "城市治理、数字平台";
    input.requestedModules = std::move(modules);
    input.pageCount = 12;
    input.textContext = "\n[第 1 页]\nIntroduction\n\n";
    // Three sampled pages out of twelve. The prompt lists their numbers as 1、5、9, while the image
    // data does not appear in the text.
    for (const int page : {1, 5, 9}) {
        input.pageAssets.push_back({page, "text", "data:image/png;base64,AAAA"});
    }
    return input;
}

TEST(PromptFactoryTest, RequestedFieldNamesFollowTheModuleOrder) {
    struct Case {
        std::vector<ReportModule> modules;
        std::vector<std::string> names;
    };
    // paperId comes first even for an empty list. The original abstract adds no field because the
    // model is not asked to return it, relevance adds two, and a module listed twice gives its
    // field twice. Otherwise the names follow the order of the request, as the row that puts
    // relevance before shortHook shows.
    const std::vector<Case> cases = {
        {{}, {"paperId"}},
        {{M::originalAbstract}, {"paperId"}},
        {{M::relevance, M::shortHook}, {"paperId", "relevanceStatus", "relevanceText", "shortHook"}},
        {{M::shortHook, M::shortHook}, {"paperId", "shortHook", "shortHook"}},
        {{M::originalAbstract, M::shortHook, M::apaCitation, M::abstractTranslation, M::plainExplanation,
          M::researchQuestion, M::methodAndEvidence, M::keyFindings, M::contribution, M::detailedArgument,
          M::limitations, M::relevance},
         {"paperId", "shortHook", "apaCitation", "abstractTranslation", "plainExplanation",
          "researchQuestion", "methodAndEvidence", "keyFindings", "contribution", "detailedArgument",
          "limitations", "relevanceStatus", "relevanceText"}},
    };
    for (const auto& row : cases) {
        // Rows have no name here, so the number of expected names marks them in a failure message.
        SCOPED_TRACE(row.names.size());
        EXPECT_EQ(PromptFactory::requestedFieldNames(row.modules), row.names);
    }
}

TEST(PromptFactoryTest, AnalysisSystemPromptGoldenTexts) {
    struct Case {
        const char* name;
        std::vector<ReportModule> modules;
        std::string expected;
    };
    // The continuation lines of the raw strings start at the left margin because any indentation
    // would become part of the expected text. The two lines about relevanceStatus belong to the
    // relevance module and are missing from the rows without it. The texts end without a line
    // break.
    const std::vector<Case> cases = {
        {"short hook and relevance",
         {M::shortHook, M::relevance},
         R"txt(你是一个学术研究助手。必须仅返回一个 JSON 对象，不能返回 Markdown，不能返回解释，不能出现代码块。
JSON 字段固定为：paperId, shortHook, relevanceStatus, relevanceText。
relevanceStatus 只能是 relevant 或 not_directly_relevant。
如果论文与研究方向没有明显直接相关性，则 relevanceStatus 必须是 not_directly_relevant，relevanceText 固定写“无直接相关”。)txt"},
        {"without relevance",
         {M::shortHook, M::detailedArgument},
         R"txt(你是一个学术研究助手。必须仅返回一个 JSON 对象，不能返回 Markdown，不能返回解释，不能出现代码块。
JSON 字段固定为：paperId, shortHook, detailedArgument。)txt"},
        {"no module",
         {},
         R"txt(你是一个学术研究助手。必须仅返回一个 JSON 对象，不能返回 Markdown，不能返回解释，不能出现代码块。
JSON 字段固定为：paperId。)txt"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PromptFactory::analysisSystemPrompt(row.modules), row.expected);
    }
}

TEST(PromptFactoryTest, AbstractUserPromptWithEveryModuleGoldenText) {
    // Twelve modules give eleven numbered instructions: the original abstract gets only its label
    // in the module list and the unnumbered closing sentence. Relevance stays a single instruction
    // although it covers two fields.
    const auto input =
        abstractInput({M::originalAbstract, M::shortHook, M::apaCitation, M::abstractTranslation,
                       M::plainExplanation, M::researchQuestion, M::methodAndEvidence, M::keyFindings,
                       M::contribution, M::detailedArgument, M::limitations, M::relevance});
    // Two empty lines stand before 要求 because the abstract brings its own line break; the
    // abstracts without one in the next test leave a single empty line.
    EXPECT_EQ(PromptFactory::analysisUserPrompt(input),
              R"txt(请分析以下论文摘要，并严格按 JSON 对象返回。

paperId: 42
标题: Platform Work and Urban Governance
期刊: Journal of Urban Studies
作者: 张三; Li Si
日期: 2024-05-01
DOI: 10.1000/xyz
卷号: 12
期号: 3
页码: 45-67
链接: https://doi.org/10.1000/xyz
研究方向: 城市治理、数字平台
启用模块: 原文摘要、一句话极简介绍、APA格式文献信息、中文摘要翻译、通俗化解释、研究问题与核心论点、方法、材料与证据、关键发现 / 结论、贡献与新意、详细论证、局限与可疑点、与研究方向的相关性

摘要:
  We study platform work.


要求：
1. shortHook：一句话的极简介绍（标题党）。
2. apaCitation：尽可能按 APA 格式给出文献信息；如果已提供 DOI、卷号、期号、页码等元数据，必须优先纳入，不要遗漏。
3. abstractTranslation：将摘要译成自然、准确的中文，关键术语或人名要在译名之后加括号注明原文术语或人名。
4. plainExplanation：通俗化的让并非这个细分领域人都懂的解释。
5. researchQuestion：概括论文想解决什么问题、核心论点或研究命题；若提供页面不足，请明确写“提供页面未明确展示”。
6. methodAndEvidence：说明论文使用的方法、材料、数据或证据路径；若当前页面看不出，请明确写“提供页面未明确展示”。
7. keyFindings：概括论文最关键的发现、结论或主张，中文。
8. contribution：说明论文的贡献、创新点或为什么值得读，中文。
9. detailedArgument：写出不少于 500 字的中文详细论证，展开论文的论证链条、概念关系、证据支撑和推理结构；只能依据已提供页面分析，不能臆测未展示内容。
10. limitations：说明论文自述局限，或基于当前页面可明确看出的约束；若无法确认，请明确写“仅从当前页面无法确认”。
11. relevanceStatus 和 relevanceText：说明它与研究方向的相关性；若无明显直接相关，则 relevanceText 固定为“无直接相关”。
原文摘要会直接附在报告中，无需返回原文摘要字段。)txt");
}

TEST(PromptFactoryTest, AbstractUserPromptGoldenTextsForSmallModuleSets) {
    struct Case {
        const char* name;
        PaperAnalysisInput input;
        std::string expected;
    };
    // An empty value and an unset one are printed differently: the empty DOI leaves nothing after
    // its label, while the three reset fields become 未知.
    auto unknownMetadata = abstractInput({});
    unknownMetadata.doi = ""; // present but empty: printed empty
    unknownMetadata.volume.reset();
    unknownMetadata.issue.reset();
    unknownMetadata.pages.reset();
    unknownMetadata.abstract = "Abstract.";
    // With no numbered instruction to print, an empty line is left between 要求 and the closing
    // sentence about the original abstract.
    auto onlyAbstract = abstractInput({M::originalAbstract});
    onlyAbstract.abstract = "Abstract.";
    // Instructions are numbered by what is actually printed, so detailedArgument is number 2 here
    // and number 9 when every module is requested. The original abstract comes first in the list
    // but uses up no number.
    auto hookAndArgument = abstractInput({M::originalAbstract, M::shortHook, M::detailedArgument});
    hookAndArgument.abstract = "Abstract.";
    // Some expected lines end in a blank, such as the empty DOI and the empty module list. An
    // editor that strips trailing blanks would break the comparison.
    const std::vector<Case> cases = {
        {"no module, unknown metadata", unknownMetadata, R"txt(请分析以下论文摘要，并严格按 JSON 对象返回。

paperId: 42
标题: Platform Work and Urban Governance
期刊: Journal of Urban Studies
作者: 张三; Li Si
日期: 2024-05-01
DOI: 
卷号: 未知
期号: 未知
页码: 未知
链接: https://doi.org/10.1000/xyz
研究方向: 城市治理、数字平台
启用模块: 

摘要:
Abstract.

要求：
)txt"},
        {"only the original abstract", onlyAbstract, R"txt(请分析以下论文摘要，并严格按 JSON 对象返回。

paperId: 42
标题: Platform Work and Urban Governance
期刊: Journal of Urban Studies
作者: 张三; Li Si
日期: 2024-05-01
DOI: 10.1000/xyz
卷号: 12
期号: 3
页码: 45-67
链接: https://doi.org/10.1000/xyz
研究方向: 城市治理、数字平台
启用模块: 原文摘要

摘要:
Abstract.

要求：

原文摘要会直接附在报告中，无需返回原文摘要字段。)txt"},
        {"original abstract, short hook, detailed argument", hookAndArgument,
         R"txt(请分析以下论文摘要，并严格按 JSON 对象返回。

paperId: 42
标题: Platform Work and Urban Governance
期刊: Journal of Urban Studies
作者: 张三; Li Si
日期: 2024-05-01
DOI: 10.1000/xyz
卷号: 12
期号: 3
页码: 45-67
链接: https://doi.org/10.1000/xyz
研究方向: 城市治理、数字平台
启用模块: 原文摘要、一句话极简介绍、详细论证

摘要:
Abstract.

要求：
1. shortHook：一句话的极简介绍（标题党）。
2. detailedArgument：写出不少于 500 字的中文详细论证，展开论文的论证链条、概念关系、证据支撑和推理结构；只能依据已提供页面分析，不能臆测未展示内容。
原文摘要会直接附在报告中，无需返回原文摘要字段。)txt"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PromptFactory::analysisUserPrompt(row.input), row.expected);
    }
}

// The page text is inserted as it is: its leading line break leaves an empty line under the
// heading, and its two final ones add to the usual gap, making three empty lines before 要求. The
// sentence about detailedArgument is part of the fixed text and is worded as a condition, so it
// appears although that module is not requested.
TEST(PromptFactoryTest, FullTextUserPromptWithSampledPagesGoldenText) {
    EXPECT_EQ(PromptFactory::fullTextAnalysisUserPrompt(fullTextInput({M::shortHook, M::relevance})),
              R"txt(请分析以下论文全文 PDF 的采样页面，并严格按 JSON 对象返回。

paperId: 42
标题: Platform Work and Urban Governance
期刊: Journal of Urban Studies
作者: 张三; Li Si
日期: 2024-05-01
DOI: 10.1000/xyz
卷号: 未知
期号: 未知
页码: 未知
链接: https://doi.org/10.1000/xyz
研究方向: 城市治理、数字平台
启用模块: 一句话极简介绍、与研究方向的相关性
PDF 总页数: 12
已提供页面: 1、5、9

下面先给出这些页面的可提取文字，随后会附上同一批页面图片。请优先依据全文内容判断，不要只依赖标题或摘要。
这是一份“全文分析报告”，不是摘要翻译。不要把输出写成中文摘要翻译，也不要复述原摘要。
若提供页面不足以支撑某个判断，必须明确写“提供页面未明确展示”或“仅从当前页面无法确认”，不能猜测。
若启用了 detailedArgument，你必须写出不少于 500 字的中文详细论证，并尽量区分“页面明确展示的证据”与“基于当前页面可做出的保守推断”。

页面文字:

[第 1 页]
Introduction



要求：
1. shortHook：一句话的极简介绍（标题党）。
2. relevanceStatus 和 relevanceText：说明它与研究方向的相关性；若无明显直接相关，则 relevanceText 固定为“无直接相关”。)txt");
}

TEST(PromptFactoryTest, FullTextUserPromptWithBlankPageTextGoldenText) {
    auto input = fullTextInput({});
    // Blank text includes the ideographic space U+3000 as well as ASCII blanks, tabs and line
    // breaks. Such text is replaced by a sentence that points the model to the page images.
    input.textContext = " \n\t\n\u3000";
    // The list of supplied pages comes from the assets and the total from pageCount, so the list
    // is empty while the total still says 3.
    input.pageAssets.clear();
    input.pageCount = 3;
    EXPECT_EQ(PromptFactory::fullTextAnalysisUserPrompt(input),
              R"txt(请分析以下论文全文 PDF 的采样页面，并严格按 JSON 对象返回。

paperId: 42
标题: Platform Work and Urban Governance
期刊: Journal of Urban Studies
作者: 张三; Li Si
日期: 2024-05-01
DOI: 10.1000/xyz
卷号: 未知
期号: 未知
页码: 未知
链接: https://doi.org/10.1000/xyz
研究方向: 城市治理、数字平台
启用模块: 
PDF 总页数: 3
已提供页面: 

下面先给出这些页面的可提取文字，随后会附上同一批页面图片。请优先依据全文内容判断，不要只依赖标题或摘要。
这是一份“全文分析报告”，不是摘要翻译。不要把输出写成中文摘要翻译，也不要复述原摘要。
若提供页面不足以支撑某个判断，必须明确写“提供页面未明确展示”或“仅从当前页面无法确认”，不能猜测。
若启用了 detailedArgument，你必须写出不少于 500 字的中文详细论证，并尽量区分“页面明确展示的证据”与“基于当前页面可做出的保守推断”。

页面文字:
（该 PDF 几乎没有可提取文字，请结合后续图片页面理解全文。）

要求：
)txt");
}

TEST(PromptFactoryTest, RepairPromptsGoldenTexts) {
    EXPECT_EQ(
        PromptFactory::repairSystemPrompt({M::shortHook, M::relevance}),
        R"txt(你是 JSON 修复器。必须把输入内容重写成一个有效的 JSON 对象，只保留 paperId, shortHook, relevanceStatus, relevanceText 这些字段。
不要输出任何解释和代码块。)txt");
    // An empty module list still keeps paperId, as in requestedFieldNames.
    EXPECT_EQ(PromptFactory::repairSystemPrompt({}),
              R"txt(你是 JSON 修复器。必须把输入内容重写成一个有效的 JSON 对象，只保留 paperId 这些字段。
不要输出任何解释和代码块。)txt");

    // The whole reply is quoted, fences and prose included.
    const std::string fenced = "好的：\n```json\n{\"paperId\": \"7\", \"shortHook\": \"短\"\n```\n";
    // The quoted reply says paperId "7" and lacks its closing brace. The prompt demands "42", the
    // id passed in, and repeats the broken reply unchanged.
    EXPECT_EQ(
        PromptFactory::repairUserPrompt(fenced, "42", {M::shortHook, M::detailedArgument}),
        "把下面这段内容修复成合法 JSON 对象。paperId 必须为 \"42\"，并且只保留这些字段：paperId, shortHook, "
        "detailedArgument。\n\n原始内容：\n" +
            fenced);
    // With everything empty the quotes around the id remain, and the prompt ends right after the
    // line break that follows its last heading.
    EXPECT_EQ(PromptFactory::repairUserPrompt("", "", {}),
              R"txt(把下面这段内容修复成合法 JSON 对象。paperId 必须为 ""，并且只保留这些字段：paperId。

原始内容：
)txt");
}

} // namespace
} // namespace vellicor
