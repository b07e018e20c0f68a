/*
 * Pins the JSON form of one paper's entry in a report. The tests start from sampleEntry, then
 * write it, strip its optional fields or damage its JSON. Reading is stricter than for
 * PaperAnalysisResult: keys such as limitations and analysisSource, which have defaults there, are
 * required here. The module list keeps its order both in JSON and in comparison.
 */
#include "Domain/ReportEntry.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

#include <functional>

namespace vellicor {
namespace {

// The analysis texts all differ, so a value read back into the wrong field would break the round
// trip. The seven optional fields are filled in too, and the round-trip test clears them again.
ReportEntry sampleEntry() {
    ReportEntry entry;
    entry.id = 31;
    entry.reportId = 4;
    entry.paperId = 12;
    entry.position = 2;
    entry.paperTitle = "Title";
    entry.journal = "J";
    entry.authors = "A";
    entry.publicationDate = "2024-05-01";
    entry.url = "https://example.org/a";
    entry.doi = "10.1/x";
    entry.analysisSource = AnalysisInputMode::fullTextPDF;
    entry.entryModules = {ReportModule::shortHook, ReportModule::keyFindings, ReportModule::relevance};
    entry.originalAbstract = "abs";
    entry.trackingRecommendation = "直接相关：R";
    entry.analysis.shortHook = "hook";
    entry.analysis.apaCitation = "apa";
    entry.analysis.abstractTranslation = "tr";
    entry.analysis.plainExplanation = "pe";
    entry.analysis.researchQuestion = "rq";
    entry.analysis.methodAndEvidence = "me";
    entry.analysis.keyFindings = "kf";
    entry.analysis.contribution = "co";
    entry.analysis.detailedArgument = "da";
    entry.analysis.limitations = "li";
    entry.relevanceStatus = RelevanceStatus::notDirectlyRelevant;
    entry.analysis.relevanceText = "rt";
    return entry;
}

// An entry built without a module choice starts with the modules of the default structure, so
// changing that preset also changes new entries.
TEST(ReportEntryTest, ConstructionDefaultModulesAreTheDefaultStructure) {
    EXPECT_EQ(ReportEntry{}.entryModules, ReportStructure::defaultStructure().enabledModules);
}

TEST(ReportEntryTest, JSONRoundTripWithLowerCaseIdKeys) {
    const auto entry = sampleEntry();
    const Json json = toJSON(entry);
    EXPECT_EQ(json.at("reportId"), 4);
    EXPECT_EQ(json.at("paperId"), 12);
    // Keys are case-sensitive: these ids end in "Id", while RunRecord writes "reportID". The
    // spelling must not be unified, or stored entries would stop reading.
    EXPECT_FALSE(json.contains("paperID"));
    EXPECT_FALSE(json.contains("reportID"));
    EXPECT_EQ(json.at("entryModules"), Json::parse(R"(["short_hook","key_findings","relevance"])"));
    EXPECT_EQ(json.at("relevanceStatus"), "not_directly_relevant");
    EXPECT_EQ(decodeJSON<ReportEntry>(encodeJSON(entry)), entry);

    // Clears the seven optional fields. Their keys must then vanish rather than hold null, and the
    // shorter object must still read back to an equal entry.
    ReportEntry bare = sampleEntry();
    bare.paperTitle.reset();
    bare.journal.reset();
    bare.authors.reset();
    bare.publicationDate.reset();
    bare.url.reset();
    bare.doi.reset();
    bare.trackingRecommendation.reset();
    const Json bareJSON = toJSON(bare);
    for (const char* key :
         {"paperTitle", "journal", "authors", "publicationDate", "url", "doi", "trackingRecommendation"}) {
        EXPECT_FALSE(bareJSON.contains(key)) << key;
    }
    EXPECT_EQ(jsonValue<ReportEntry>(bareJSON), bare);
}

TEST(ReportEntryTest, StrictReading) {
    struct Case {
        const char* name;
        // Damages the JSON in place. A function is used instead of a key and a value because some
        // cases move a value or append to the module list.
        std::function<void(Json&)> change;
    };
    const Case cases[] = {
        {"no entryModules", [](Json& j) { j.erase("entryModules"); }},
        {"paperID instead of paperId",
         [](Json& j) {
             // The value is copied before the old key is erased, so the number is still there
             // under the other spelling. The read must fail because of the key's name alone.
             j["paperID"] = j["paperId"];
             j.erase("paperId");
         }},
        {"reportID instead of reportId",
         [](Json& j) {
             // Same move for the report's id, which shows that both ids are matched exactly.
             j["reportID"] = j["reportId"];
             j.erase("reportId");
         }},
        {"unknown module", [](Json& j) { j["entryModules"].push_back("summary"); }},
        {"unknown relevance", [](Json& j) { j["relevanceStatus"] = "irrelevant"; }},
        {"missing limitations", [](Json& j) { j.erase("limitations"); }},
        {"missing analysis source", [](Json& j) { j.erase("analysisSource"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built afresh for each case, so one case's damage does not carry over into the next.
        Json json = toJSON(sampleEntry());
        c.change(json);
        EXPECT_THROW(jsonValue<ReportEntry>(json), JSONDecodeError);
    }
}

TEST(ReportEntryTest, ModuleOrderMatters) {
    auto reordered = sampleEntry();
    // Turns {shortHook, keyFindings, relevance} into {relevance, keyFindings, shortHook}. The
    // modules are the same, but the entry no longer compares equal.
    std::swap(reordered.entryModules[0], reordered.entryModules[2]);
    EXPECT_NE(reordered, sampleEntry());
}

} // namespace
} // namespace vellicor
