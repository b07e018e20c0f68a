/*
 * Pins how one paper's model analysis is read from and written to JSON. The shared requiredOnly
 * text is the smallest object that still reads; the tests parse it, change one key and read it
 * again, so a failure points at that key. Reading fills in absent optional keys, while writing
 * puts them out in full. decodeJSON returns an empty optional on bad input, whereas jsonValue
 * hands back the value itself.
 */
#include "Domain/PaperAnalysisResult.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// Holds the seven keys that have no default. Removing one of them makes the object unreadable, and
// the case table in ReadingRules depends on that.
const char* requiredOnly = R"({"paperId":"12","shortHook":"h","apaCitation":"c","abstractTranslation":"t",
    "plainExplanation":"p","relevanceStatus":"relevant","relevanceText":"r"})";

// Stored texts are snake case and matched exactly. "Relevant" fails on its capital letter and
// "full_text" fails because a prefix of "full_text_pdf" is not enough.
TEST(PaperAnalysisResultTest, EnumerationTexts) {
    EXPECT_EQ(enumAllCases<AnalysisInputMode>(),
              (std::vector{AnalysisInputMode::abstract, AnalysisInputMode::fullTextPDF}));
    EXPECT_EQ(enumText(AnalysisInputMode::fullTextPDF), "full_text_pdf");
    EXPECT_EQ(enumFromText<RelevanceStatus>("not_directly_relevant"), RelevanceStatus::notDirectlyRelevant);
    EXPECT_EQ(enumFromText<RelevanceStatus>("Relevant"), std::nullopt);
    EXPECT_EQ(enumFromText<AnalysisInputMode>("full_text"), std::nullopt);
}

TEST(PaperAnalysisResultTest, RequiredKeysAloneReadWithDefaultsAndWriteAllKeys) {
    const auto result = decodeJSON<PaperAnalysisResult>(requiredOnly);
    // Stops the test here if reading failed, because the lines below dereference the optional.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->analysisSource, AnalysisInputMode::abstract);
    for (const auto* text : {&result->analysis.researchQuestion, &result->analysis.methodAndEvidence,
                             &result->analysis.keyFindings, &result->analysis.contribution,
                             &result->analysis.detailedArgument, &result->analysis.limitations}) {
        EXPECT_EQ(*text, "");
    }
    EXPECT_EQ(result->relevanceStatus, RelevanceStatus::relevant);

    const Json written = toJSON(*result);
    // Seven required keys plus analysisSource and the six defaulted texts make 14, so defaults are
    // written out as real values and not left out.
    EXPECT_EQ(written.size(), 14u);
    EXPECT_EQ(written.at("analysisSource"), "abstract");
    EXPECT_EQ(written.at("limitations"), "");
    EXPECT_EQ(decodeJSON<PaperAnalysisResult>(encodeJSON(*result)), result);
}

// Separates the two kinds of key. For a defaulted key, JSON null counts as absent, but a value of
// the wrong type or an unknown text still fails the whole read. For a required key, null is as bad
// as a missing key.
TEST(PaperAnalysisResultTest, ReadingRules) {
    struct Case {
        const char* name;
        const char* key;
        Json value; // null value: remove the key; the string "null": store JSON null
        bool reads;
    };
    const Case cases[] = {
        {"full-text source", "analysisSource", "full_text_pdf", true},
        {"null research question", "researchQuestion", "null", true},
        {"null analysis source", "analysisSource", "null", true},
        {"missing relevance text", "relevanceText", nullptr, false},
        {"null relevance text", "relevanceText", "null", false},
        {"unknown relevance", "relevanceStatus", "maybe", false},
        {"unknown source", "analysisSource", "pdf", false},
        {"defaulted key with wrong type", "keyFindings", 3, false},
        {"missing plain explanation", "plainExplanation", nullptr, false},
        {"paperId spelled paperID", "paperId", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json json = *parseJSON(requiredOnly);
        // The order follows the encoding in Case: a real null means erase, the text "null" means
        // store JSON null, and other values are stored as they are. For example,
        // "researchQuestion" with "null" becomes a present key holding null, which reads.
        if (c.value.is_null()) {
            json.erase(c.key);
        } else if (c.value == "null") {
            json[c.key] = nullptr;
        } else {
            json[c.key] = c.value;
        }
        const auto read = decodeJSON<PaperAnalysisResult>(json.dump());
        EXPECT_EQ(read.has_value(), c.reads);
    }
    // The table above checks only whether a read succeeds. This part checks the values: the source
    // is taken from the text, and a null question becomes an empty string.
    Json fullText = *parseJSON(requiredOnly);
    fullText["analysisSource"] = "full_text_pdf";
    fullText["researchQuestion"] = nullptr;
    const auto read = jsonValue<PaperAnalysisResult>(fullText);
    EXPECT_EQ(read.analysisSource, AnalysisInputMode::fullTextPDF);
    EXPECT_EQ(read.analysis.researchQuestion, "");
}

// Gives each text field a different value, so a field read back from another field's key would
// break the equality. The non-ASCII texts also have to survive encoding unchanged.
TEST(PaperAnalysisResultTest, FullRoundTrip) {
    PaperAnalysisResult result;
    result.paperId = "7";
    result.analysisSource = AnalysisInputMode::fullTextPDF;
    result.analysis.shortHook = "一句话";
    result.analysis.apaCitation = "Doe (2024)";
    result.analysis.abstractTranslation = "翻译";
    result.analysis.plainExplanation = "解释";
    result.analysis.researchQuestion = "问题";
    result.analysis.methodAndEvidence = "方法";
    result.analysis.keyFindings = "发现";
    result.analysis.contribution = "贡献";
    result.analysis.detailedArgument = "论证";
    result.analysis.limitations = "局限";
    result.relevanceStatus = RelevanceStatus::notDirectlyRelevant;
    result.analysis.relevanceText = "无关";
    EXPECT_EQ(decodeJSON<PaperAnalysisResult>(encodeJSON(result)), result);
    EXPECT_EQ(toJSON(result).at("relevanceStatus"), "not_directly_relevant");
}

} // namespace
} // namespace vellicor
