/*
 * Pins which modules a report contains and how that list is stored. Building a ReportStructure
 * from a list removes repeats and sorts into enumeration order, but decoding keeps the list as it
 * was stored. Questions such as enabledAIModules still answer in normalised form, so callers get
 * the same answer either way. The presets and the module tables rest on the same enumeration
 * order.
 */
#include "Domain/ReportStructure.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using M = ReportModule;

// Sorting follows the enumeration, not the order given: {relevance, shortHook, relevance} becomes
// {shortHook, relevance}. An empty list stays empty and is not replaced by a default.
TEST(ReportStructureTest, ConstructionNormalises) {
    struct Case {
        const char* name;
        std::vector<M> input;
        std::vector<M> stored;
    };
    const Case cases[] = {
        {"repeats and order", {M::relevance, M::shortHook, M::relevance}, {M::shortHook, M::relevance}},
        {"empty", {}, {}},
        {"reverse of all",
         {M::relevance, M::limitations, M::originalAbstract},
         {M::originalAbstract, M::limitations, M::relevance}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The constructor and normalize must agree, so both are checked against the same expected
        // list.
        EXPECT_EQ(ReportStructure(c.input).enabledModules, c.stored);
        EXPECT_EQ(ReportStructure::normalize(c.input), c.stored);
    }
}

TEST(ReportStructureTest, DecodedListIsKeptAsStoredButAnsweredNormalised) {
    const auto decoded =
        decodeJSON<ReportStructure>(R"({"enabledModules":["relevance","short_hook","relevance"]})");
    ASSERT_TRUE(decoded);
    // Reading does not go through the normalising constructor; the repeat and the order survive.
    EXPECT_EQ(decoded->enabledModules, (std::vector{M::relevance, M::shortHook, M::relevance}));
    EXPECT_TRUE(decoded->isEnabled(M::relevance));
    EXPECT_TRUE(decoded->isEnabled(M::shortHook));
    EXPECT_FALSE(decoded->isEnabled(M::apaCitation));
    EXPECT_EQ(decoded->enabledAIModules(), (std::vector{M::shortHook, M::relevance}));
    // Equality compares the stored lists, so two structures that enable the same modules can still
    // differ. Compare normalised lists when only the choice matters.
    EXPECT_NE(*decoded, ReportStructure({M::shortHook, M::relevance}));
    // Writing does not tidy the list either, so reading and saving leaves stored data unchanged.
    EXPECT_EQ(encodeJSON(*decoded), R"({"enabledModules":["relevance","short_hook","relevance"]})");
}

// One unknown entry refuses the whole list: "shortHook" is the case name, while the stored text is
// "short_hook". A missing enabledModules key fails as well, unlike an empty list, which reads as a
// structure with nothing enabled.
TEST(ReportStructureTest, UnreadableStructures) {
    const char* cases[] = {
        R"({"enabledModules":["short_hook","shortHook"]})",
        R"({"enabledModules":"short_hook"})",
        R"({"modules":["short_hook"]})",
        R"({})",
    };
    for (const auto* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(decodeJSON<ReportStructure>(text));
    }
    EXPECT_EQ(decodeJSON<ReportStructure>(R"({"enabledModules":[]})"), ReportStructure());
}

TEST(ReportStructureTest, Presets) {
    // Listed in enumeration order, as normalised lists are; the JSON text below follows the same
    // order.
    const std::vector<M> abstractDefault = {M::shortHook, M::apaCitation, M::abstractTranslation,
                                            M::plainExplanation, M::relevance};
    EXPECT_EQ(ReportStructure::legacyDefault().enabledModules, abstractDefault);
    EXPECT_EQ(ReportStructure::defaultStructure(), ReportStructure::legacyDefault());
    EXPECT_EQ(ReportStructure::originalAbstractOnly().enabledModules, std::vector{M::originalAbstract});
    // The original abstract has no model fields, so this preset leaves nothing for the model to
    // write.
    EXPECT_TRUE(ReportStructure::originalAbstractOnly().enabledAIModules().empty());
    // Nine of the twelve modules; originalAbstract, abstractTranslation and plainExplanation are
    // left out.
    EXPECT_EQ(
        ReportStructure::fullTextDefault().enabledModules,
        (std::vector{M::shortHook, M::apaCitation, M::researchQuestion, M::methodAndEvidence, M::keyFindings,
                     M::contribution, M::detailedArgument, M::limitations, M::relevance}));
    EXPECT_EQ(
        encodeJSON(ReportStructure::defaultStructure()),
        R"({"enabledModules":["short_hook","apa_citation","abstract_translation","plain_explanation","relevance"]})");
}

TEST(ReportStructureTest, ModuleTextsNamesAndFields) {
    const auto all = enumAllCases<M>();
    // Stops the test on a wrong count. A new module changes this number and also needs a name, its
    // field names and a place in the configurable lists.
    ASSERT_EQ(all.size(), 12u);
    EXPECT_EQ(all.front(), M::originalAbstract);
    EXPECT_EQ(all.back(), M::relevance);
    EXPECT_EQ(enumFromText<M>("method_and_evidence"), M::methodAndEvidence);
    EXPECT_EQ(enumFromText<M>("Relevance"), std::nullopt);
    EXPECT_EQ(displayName(M::keyFindings), "关键发现 / 结论");
    EXPECT_EQ(displayName(M::apaCitation), "APA格式文献信息");
    EXPECT_TRUE(llmFieldNames(M::originalAbstract).empty());
    // Relevance is the one checked here that needs two model fields, a status and a text, so
    // modules and fields do not match one to one.
    EXPECT_EQ(llmFieldNames(M::relevance), (std::vector<std::string>{"relevanceStatus", "relevanceText"}));
    EXPECT_EQ(llmFieldNames(M::detailedArgument), std::vector<std::string>{"detailedArgument"});
    // The default preset plus originalAbstract, which can be chosen but is not enabled by default.
    EXPECT_EQ(abstractConfigurableModules(),
              (std::vector{M::originalAbstract, M::shortHook, M::apaCitation, M::abstractTranslation,
                           M::plainExplanation, M::relevance}));
    // For full texts the choice is exactly the default list, so the original abstract is not
    // offered there.
    EXPECT_EQ(fullTextConfigurableModules(), ReportStructure::fullTextDefault().enabledModules);
}

} // namespace
} // namespace vellicor
