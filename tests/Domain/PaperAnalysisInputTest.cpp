#include "Domain/PaperAnalysisInput.h"
#include "Domain/FullTextAnalysisInput.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

#include <functional>

namespace vellicor {
namespace {

PaperAnalysisInput abstractInput() {
    PaperAnalysisInput input;
    input.paperId = "12";
    input.title = "T";
    input.journal = "J";
    input.authors = "A";
    input.publicationDate = "2024-05-01";
    input.url = "https://example.org/a";
    input.doi = "10.1/x";
    input.pages = "12-19";
    input.abstract = "Abstract";
    input.researchTopicSummary = "教育、公平";
    input.requestedModules = {ReportModule::shortHook, ReportModule::relevance};
    return input;
}

FullTextAnalysisInput fullTextInput() {
    FullTextAnalysisInput input;
    input.paperId = "12";
    input.title = "T";
    input.journal = "J";
    input.authors = "A";
    input.publicationDate = "2024-05-01";
    input.url = "u";
    input.volume = "3";
    input.issue = "4";
    input.researchTopicSummary = "S";
    input.requestedModules = {ReportModule::keyFindings, ReportModule::limitations};
    input.pageCount = 20;
    input.textContext = "[第 1 页]\n...";
    input.pageAssets = {{1, "p1", "data:image/png;base64,AAAA"}, {5, "p5", "data:image/png;base64,BBBB"}};
    return input;
}

TEST(PaperAnalysisInputTest, AbstractInputRoundTrip) {
    const auto input = abstractInput();
    const Json json = toJSON(input);
    EXPECT_EQ(json.at("requestedModules"), Json::parse(R"(["short_hook","relevance"])"));
    EXPECT_FALSE(json.contains("volume"));
    EXPECT_FALSE(json.contains("issue"));
    EXPECT_EQ(jsonValue<PaperAnalysisInput>(json), input);

    auto reordered = input;
    std::swap(reordered.requestedModules[0], reordered.requestedModules[1]);
    EXPECT_NE(reordered, input);
}

TEST(PaperAnalysisInputTest, FullTextInputRoundTrip) {
    const auto input = fullTextInput();
    const Json json = toJSON(input);
    EXPECT_FALSE(json.contains("abstract"));
    EXPECT_EQ(json.at("pageAssets").at(1).at("pageNumber"), 5);
    EXPECT_EQ(decodeJSON<FullTextAnalysisInput>(encodeJSON(input)), input);

    auto noPages = input;
    noPages.pageAssets.clear();
    EXPECT_EQ(toJSON(noPages).at("pageAssets"), Json::array());
    EXPECT_EQ(decodeJSON<FullTextAnalysisInput>(encodeJSON(noPages)), noPages);
}

TEST(PaperAnalysisInputTest, StrictReading) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
    };
    const Case abstractCases[] = {
        {"missing abstract", [](Json& j) { j.erase("abstract"); }},
        {"missing modules", [](Json& j) { j.erase("requestedModules"); }},
        {"unknown module", [](Json& j) { j["requestedModules"].push_back("summary"); }},
        {"null title", [](Json& j) { j["title"] = nullptr; }},
    };
    for (const auto& c : abstractCases) {
        SCOPED_TRACE(c.name);
        Json json = toJSON(abstractInput());
        c.change(json);
        EXPECT_THROW(jsonValue<PaperAnalysisInput>(json), JSONDecodeError);
    }
    const Case fullTextCases[] = {
        {"missing page count", [](Json& j) { j.erase("pageCount"); }},
        {"missing text context", [](Json& j) { j.erase("textContext"); }},
        {"asset without data URL", [](Json& j) { j["pageAssets"][0].erase("dataURL"); }},
        {"asset page as text", [](Json& j) { j["pageAssets"][0]["pageNumber"] = "1"; }},
    };
    for (const auto& c : fullTextCases) {
        SCOPED_TRACE(c.name);
        Json json = toJSON(fullTextInput());
        c.change(json);
        EXPECT_THROW(jsonValue<FullTextAnalysisInput>(json), JSONDecodeError);
    }
    Json nullDOI = toJSON(abstractInput());
    nullDOI["doi"] = nullptr;
    EXPECT_EQ(jsonValue<PaperAnalysisInput>(nullDOI).doi, std::nullopt);
}

} // namespace
} // namespace vellicor
