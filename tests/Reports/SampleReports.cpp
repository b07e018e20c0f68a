/*
 * Builds fixed reports in memory for tests and for reading by eye. sampleReport fills the report's
 * own fields and appends one sampleEntry per position; readingSampleReport takes such a report and
 * swaps in its own titles and a few awkward cases. The analysis texts are shared, so entries of a
 * plain sampleReport differ only in ids, position, title, address, DOI, source and module list.
 * The code here reads no clock, database or random source.
 */
#include "SampleReports.h"

#include <array>
#include <string>

namespace vellicor::test {
namespace sample_reports_detail {

// Two titles hold inline tags and one is Chinese. With four titles and sources alternating by
// position, those at index 0 and 2 fall on full-text entries and those at 1 and 3 on abstract
// entries.
constexpr std::array<const char*, 4> titles = {
    "Loneliness and <i>Sleep Quality</i> in Older Adults: A Longitudinal Cohort Study",
    "社交媒体使用与青少年抑郁症状的双向关系：一项三波追踪研究",
    "Working Memory Training Does Not Transfer to <b>Fluid Intelligence</b>: A Registered Report",
    "Mindfulness-Based Interventions for Anxiety in University Students: A Meta-Analysis of 64 Trials",
};

const char* const abstractText =
    "Background: Loneliness is common in later life and has been linked to poor sleep. We followed "
    "3,412 adults aged 60 and over for six years and measured loneliness, sleep quality and daytime "
    "functioning every two years. Results: Higher loneliness predicted poorer subsequent sleep quality "
    "(β = 0.12, 95% CI 0.08–0.16), and poorer sleep in turn predicted increases in loneliness. "
    "Conclusions: Loneliness and sleep form a reciprocal cycle that interventions could target.";

const char* const hookText = "孤独感与睡眠质量互为因果，形成一个可以被干预打断的循环。";

const char* const citationText =
    "Zhang, L., Müller, K., & Okafor, C. (2025). Loneliness and sleep quality in older adults: A "
    "longitudinal cohort study. Journal of Aging and Health, 37(4), 512–529. "
    "https://doi.org/10.1177/08982643251234567";

// Adjacent literals join with nothing between them, so the break inside the confidence interval
// still reads 0.08–0.16.
const char* const translationText =
    "背景：孤独感在老年人中十分常见，且与睡眠不良有关。研究者对 3412 名 60 "
    "岁及以上的成年人进行了为期六年的追踪，"
    "每两年测量一次孤独感、睡眠质量和日间功能。结果：较高的孤独感预测了随后更差的睡眠质量（β = 0.12，95% CI "
    "0.08–0."
    "16），而较差的睡眠又反过来预测孤独感的上升。结论：孤独感与睡眠构成一个相互强化的循环，干预可以针对这一循"
    "环。";

// The blank line makes this text two paragraphs, as in methodText.
const char* const plainText =
    "简单来说，越孤独的老人睡得越差，而睡得越差的人又会变得更孤独。两件事互相推着往坏的方向走。\n\n"
    "这意味着改善社交联系也许能帮助睡眠，反过来改善睡眠也可能减轻孤独感。";

const char* const questionText =
    "研究问题是孤独感与睡眠质量之间是否存在双向的纵向关系，以及这种关系是否独立于抑郁症状和慢性疾病。"
    "核心论点是二者构成相互强化的循环，而不是单向的因果链。";

const char* const methodText =
    "采用英国老龄化纵向研究的四波数据，使用随机截距交叉滞后面板模型（RI-"
    "CLPM），将个体间的稳定差异与个体内的波动分开。"
    "控制变量包括年龄、性别、教育、抑郁症状、慢性疾病数量和独居状态。缺失数据以全信息最大似然估计处理。\n\n"
    "作者还进行了三项稳健性检验：只使用完整数据的样本、替换孤独感量表、以及把睡眠时长替代睡眠质量作为结果变量"
    "。";

const char* const findingsText =
    "在个体内层面，前一波的孤独感显著预测下一波的睡眠质量下降；前一波的睡眠质量下降同样预测孤独感上升。"
    "两条路径的效应量相近，且在控制抑郁症状后仍然显著。个体间层面的相关更强，说明稳定的人格或环境因素也起作用"
    "。";

const char* const contributionText = "本文首次在老年人群中用分离个体内与个体间效应的模型检验孤独感与睡眠的双"
                                     "向关系，纠正了以往横断面研究只能给出相关的局限。";

const char* const argumentText = "作者首先回顾了社会联结理论与睡眠调节的生理机制，认为孤独感通过提高夜间警觉"
                                 "和下丘脑—垂体—肾上腺轴活动损害睡眠；"
                                 "同时，睡眠不足削弱情绪调节和社交动机，使人更少参与社交活动，从而加深孤独。"
                                 "随后作者以四波数据检验这一循环，"
                                 "并讨论了效应量在临床上的意义：虽然单个路径的效应不大，但在六年中累积起来足"
                                 "以区分睡眠良好与睡眠不良的人群。";

const char* const limitationsText = "睡眠质量为自我报告，可能受情绪状态影响；两年一次的测量间隔可能错过更短时"
                                    "间尺度上的动态；样本以英格兰白人为主，"
                                    "推广到其他文化需要谨慎。";

const char* const relevanceText =
    "与你关注的老年心理健康与社会联结方向高度相关，其方法（RI-CLPM）也可直接用于你正在设计的追踪研究。";

} // namespace sample_reports_detail

// The position drives everything that varies: position 5 gives id 6, paper id 105, the title at
// index 1, a DOI ending in 4572 and an abstract source.
ReportEntry sampleEntry(std::size_t position) {
    using namespace sample_reports_detail;
    ReportEntry entry;
    entry.id = static_cast<std::int64_t>(position + 1);
    // Matches the id that sampleReport gives its report.
    entry.reportId = 1;
    entry.paperId = static_cast<std::int64_t>(100 + position);
    entry.position = static_cast<std::int64_t>(position);
    entry.paperTitle = titles[position % titles.size()];
    entry.journal = "Journal of Aging and Health";
    entry.authors = "Zhang, L.; Müller, K.; Okafor, C.";
    entry.publicationDate = "2025-03-01";
    // Position 0 gives the ending 4567, the same DOI as in citationText; later entries keep that
    // citation while their own address moves on.
    entry.url = "https://doi.org/10.1177/0898264325123" + std::to_string(4567 + position);
    entry.doi = "10.1177/0898264325123" + std::to_string(4567 + position);
    const bool fullText = position % 2 == 0;
    entry.analysisSource = fullText ? AnalysisInputMode::fullTextPDF : AnalysisInputMode::abstract;
    // The module list has to follow the same flag as analysisSource, otherwise an abstract entry
    // would list the modules of the full-text default.
    entry.entryModules = fullText ? ReportStructure::fullTextDefault().enabledModules
                                  : ReportStructure::defaultStructure().enabledModules;
    entry.originalAbstract = abstractText;
    entry.analysis.shortHook = hookText;
    entry.analysis.apaCitation = citationText;
    entry.analysis.abstractTranslation = translationText;
    entry.analysis.plainExplanation = plainText;
    entry.analysis.researchQuestion = questionText;
    entry.analysis.methodAndEvidence = methodText;
    entry.analysis.keyFindings = findingsText;
    entry.analysis.contribution = contributionText;
    entry.analysis.detailedArgument = argumentText;
    entry.analysis.limitations = limitationsText;
    entry.analysis.relevanceText = relevanceText;
    return entry;
}

DailyReport readingSampleReport() {
    // The special cases in the loop below go by index in this list, so a title inserted before one
    // of them moves that case to another paper. The empty string at index 3 holds the place of the
    // untitled paper.
    constexpr std::array<const char*, 12> readingTitles = {
        "Elevated CO<sub>2</sub> Alters Sleep Architecture in Healthy Adults",
        "Attention &amp; Memory in Children&#x2019;s Everyday Learning",
        "Alzheimer’s Disease Risk and <i>APOE</i> ε4: A <scp>Mendelian</scp> Randomization Study",
        "",
        "Ca<sup>2+</sup> Signalling in Astrocytes Shapes Working Memory",
        "社交媒体使用与青少年抑郁症状的双向关系：一项三波追踪研究",
        "Loneliness and <i>Sleep Quality</i> in Older Adults: A Longitudinal Cohort Study",
        "A Very Long Title About Cognitive Reserve, Education, Occupation and Leisure Activities as "
        "Protective Factors Against Dementia in a Population-Based Cohort Followed for Twenty Years",
        "Mindfulness-Based Interventions for Anxiety in University Students: A Meta-Analysis of 64 Trials",
        "&lt;i&gt;Not a tag&lt;/i&gt; &amp;amp; Other Escapes in Titles",
        "Working Memory Training Does Not Transfer to <b>Fluid Intelligence</b>: A Registered Report",
        "Sleep, Mood &amp; Screen Time: Evidence from 12,000 Adolescents",
    };
    // Sized from the list, so readingTitles[i] stays in range for each entry.
    DailyReport report = sampleReport(readingTitles.size());
    report.title = "2025-03-14论文推送";
    for (std::size_t i = 0; i < report.entries.size(); ++i) {
        auto& entry = report.entries[i];
        entry.paperTitle = readingTitles[i];
        if (i == 3) {
            // Absent rather than empty: the title is optional, and the placeholder from the list
            // must not remain as an empty string.
            entry.paperTitle.reset();
        }
        // Position 4 is even, so this is a full-text entry that lacks an abstract.
        if (i == 4) {
            entry.originalAbstract.clear();
        }
        if (i == 7) {
            entry.url =
                "https://doi.org/10.1016/j.neurobiolaging.2024.11.007?utm_source=openalex&utm_medium="
                "referral&utm_campaign=weekly-digest&session=8f3c2a91b7d44e0c9a1f5e6d7c8b9a0f1e2d3c4b";
        }
        if (i == 9) {
            // Decoding this title's entities once leaves literal angle brackets and one more
            // ampersand entity; the hook tells the reader that these should show as text.
            entry.analysis.shortHook = "标题里的转义字符应当显示为文字，而不是被当作标签。";
        }
    }
    return report;
}

// With zero entries this still returns a report with its ids, names, date and title filled in.
DailyReport sampleReport(std::size_t entries) {
    DailyReport report;
    report.id = 1;
    report.workflowID = "default";
    report.workflowName = "老年心理健康";
    report.reportDate = "2025-03-14";
    report.title = "2025-03-14论文推送";
    for (std::size_t i = 0; i < entries; ++i) {
        report.entries.push_back(sampleEntry(i));
    }
    return report;
}

} // namespace vellicor::test
