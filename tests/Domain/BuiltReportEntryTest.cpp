/*
 * Checks how a stored report entry becomes a built one and how the built form is written to and
 * read from JSON. Two builders describe the same paper, one as the stored entry and one as the
 * built entry that conversion should give, and the tests change both sides together to cover
 * missing values. The JSON test fixes the key spelling and some required keys, and the last test
 * covers the defaults and equality of the report that holds the entries.
 */
#include "Domain/BuiltReportEntry.h"
#include "Domain/BuiltReport.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// The text fields carry different values, so a conversion that mixes up two of them or forgets one
// shows up as an inequality. When a field is added to the conversion, set it here and in
// expectedBuilt as well.
ReportEntry storedEntry() {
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
    entry.entryModules = {ReportModule::originalAbstract, ReportModule::relevance};
    entry.originalAbstract = "abs";
    entry.trackingRecommendation = "可借鉴：R";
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

// Written out by hand instead of being derived from storedEntry, so it is an independent check.
// The stored id, report id and position have no counterpart here; only the paper id is carried
// over, and the bibliographic fields are grouped under citation.
BuiltReportEntry expectedBuilt() {
    BuiltReportEntry built;
    built.paperID = 12;
    built.citation.title = "Title";
    built.citation.journal = "J";
    built.citation.authors = "A";
    built.citation.publicationDate = "2024-05-01";
    built.citation.url = "https://example.org/a";
    built.citation.doi = "10.1/x";
    built.analysisSource = AnalysisInputMode::fullTextPDF;
    built.entryModules = {ReportModule::originalAbstract, ReportModule::relevance};
    built.originalAbstract = "abs";
    built.trackingRecommendation = "可借鉴：R";
    built.analysis.shortHook = "hook";
    built.analysis.apaCitation = "apa";
    built.analysis.abstractTranslation = "tr";
    built.analysis.plainExplanation = "pe";
    built.analysis.researchQuestion = "rq";
    built.analysis.methodAndEvidence = "me";
    built.analysis.keyFindings = "kf";
    built.analysis.contribution = "co";
    built.analysis.detailedArgument = "da";
    built.analysis.limitations = "li";
    built.relevanceStatus = RelevanceStatus::notDirectlyRelevant;
    built.analysis.relevanceText = "rt";
    return built;
}

TEST(BuiltReportEntryTest, FromStoredEntryCopiesEveryField) {
    EXPECT_EQ(BuiltReportEntry::fromStoredEntry(storedEntry()), expectedBuilt());
}

TEST(BuiltReportEntryTest, FromStoredEntryFillsMissingTitleAndURL) {
    auto stored = storedEntry();
    stored.paperTitle.reset();
    stored.url.reset();
    auto expected = expectedBuilt();
    // A missing title gets a visible placeholder, while a missing URL just becomes empty text.
    expected.citation.title = "未命名论文";
    expected.citation.url = "";
    EXPECT_EQ(BuiltReportEntry::fromStoredEntry(stored), expected);

    // Present but empty texts stay as they are.
    stored.paperTitle = "";
    EXPECT_EQ(BuiltReportEntry::fromStoredEntry(stored).citation.title, "");
}

TEST(BuiltReportEntryTest, JSONRoundTripWithUpperCaseIdKey) {
    const auto built = expectedBuilt();
    const Json json = toJSON(built);
    // The built form spells this key with a capital D, and the reader must not accept the other
    // spelling.
    EXPECT_EQ(json.at("paperID"), 12);
    EXPECT_FALSE(json.contains("paperId"));
    EXPECT_EQ(decodeJSON<BuiltReportEntry>(encodeJSON(built)), built);

    // Only the spelling of the key changes and its value stays, so the error can come from nothing
    // else.
    Json lowerCase = json;
    lowerCase["paperId"] = lowerCase["paperID"];
    lowerCase.erase("paperID");
    EXPECT_THROW(jsonValue<BuiltReportEntry>(lowerCase), JSONDecodeError);

    // The keys are erased from the top level, which shows that citation and analysis texts lie
    // flat in the JSON and are not nested as they are in the struct. The URL is required here
    // although a stored entry may lack it, because conversion has already replaced a missing one
    // with empty text.
    for (const char* key : {"paperTitle", "url", "entryModules", "relevanceText"}) {
        SCOPED_TRACE(key);
        Json missing = json;
        missing.erase(key);
        EXPECT_THROW(jsonValue<BuiltReportEntry>(missing), JSONDecodeError);
    }
}

TEST(BuiltReportEntryTest, BuiltReportDefaultsAndEquality) {
    BuiltReport report;
    EXPECT_EQ(report.reportStructure, ReportStructure::defaultStructure());
    // A default entry enables the same modules as the default structure, so the two defaults have
    // to change together.
    EXPECT_EQ(BuiltReportEntry{}.entryModules, ReportStructure::defaultStructure().enabledModules);
    // The two entries must differ, since swapping equal ones would leave the report equal and
    // prove nothing about order.
    report.entries = {expectedBuilt(), BuiltReportEntry{}};
    auto other = report;
    EXPECT_EQ(other, report);
    std::swap(other.entries[0], other.entries[1]);
    EXPECT_NE(other, report);
    // Starts again from the original, so the swapped entries do not hide whether the name is
    // compared.
    other = report;
    other.workflowName = "工作流";
    EXPECT_NE(other, report);
}

} // namespace
} // namespace vellicor
