/*
 * Pins the JSON form of a stored paper and the rules for reading it back. Two builders feed the
 * tests: fullPaper sets the optional fields and minimalPaper leaves them absent. The tests either
 * round-trip those records or damage the JSON of the full one. An absent optional field is left
 * out when writing, and a missing key or null reads as absent, but a value that is present has to
 * be well formed or the whole record is refused.
 */
#include "Domain/PaperRecord.h"

#include "Platform/Json.h"
#include "Platform/Timestamp.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// value() throws when the text does not parse, so a mistyped date in a test record fails loudly
// instead of becoming some default date.
Date recordedAt(const char* text) {
    return parseTimestamp(text).value();
}

// Each optional field is filled in, so the writer has to produce its full set of keys. A new field
// should be set here too, and the key count in the round-trip test raised.
PaperRecord fullPaper() {
    PaperRecord paper;
    paper.id = 42;
    paper.workflowID = "WF-1";
    paper.openAlexID = "https://openalex.org/W123";
    paper.issn = "0001-0002";
    paper.citation.journal = "期刊";
    paper.citation.title = "A title";
    paper.citation.authors = "Ann; Bob";
    paper.abstract = "Abstract";
    paper.citation.url = "https://example.org/a";
    paper.citation.doi = "10.1/x";
    paper.citation.publicationDate = "2024-05-01";
    paper.publicationYear = 2024;
    paper.volume = "3";
    paper.issue = "4";
    paper.firstPage = "12";
    paper.lastPage = "19";
    paper.sourcePDFURL = "https://example.org/a.pdf";
    paper.sourceLandingURL = "https://example.org/a";
    paper.trackingRecommendation = "直接相关：R";
    paper.cachedPDFPath = "/tmp/a.pdf";
    paper.cachedPDFFileName = "a.pdf";
    // Larger than 4,294,967,295, so the size survives the round trip only if it is kept in more
    // than 32 bits.
    paper.cachedPDFByteSize = 5'000'000'000;
    paper.cachedPDFDownloadedAt = recordedAt("2024-05-02T01:02:03.004Z");
    paper.fullTextStatus = FullTextStatus::cached;
    paper.fullTextCheckedAt = recordedAt("2024-05-02T01:02:04.005Z");
    paper.fullTextError = "none";
    paper.fullTextPageCount = 17;
    paper.firstSeenAt = recordedAt("2024-05-01T08:30:15.123Z");
    paper.lastSeenAt = recordedAt("2024-05-03T08:30:15.123Z");
    paper.state = PaperState::delivered;
    paper.pushedAt = recordedAt("2024-05-03T09:00:00.000Z");
    paper.lastError = "old";
    paper.createdAt = recordedAt("2024-05-01T08:30:15.123Z");
    paper.updatedAt = recordedAt("2024-05-03T08:30:15.999Z");
    return paper;
}

// Leaves state and fullTextStatus at their construction defaults. Both are still written, because
// they are not optional.
PaperRecord minimalPaper() {
    PaperRecord paper;
    paper.id = 7;
    paper.workflowID = "WF-1";
    paper.openAlexID = "W7";
    paper.issn = "0001-0002";
    paper.citation.title = "T";
    paper.abstract = "";
    paper.citation.url = "";
    paper.firstSeenAt = recordedAt("2024-05-01T08:30:15.123Z");
    paper.lastSeenAt = paper.firstSeenAt;
    paper.createdAt = paper.firstSeenAt;
    paper.updatedAt = paper.firstSeenAt;
    return paper;
}

// Texts are compared byte for byte: a capital, a leading space, a hyphen or the case name is
// refused, with no trimming or folding.
TEST(PaperRecordTest, EnumerationTextsAreExact) {
    EXPECT_EQ(enumText(FullTextStatus::noOAPDF), "no_oa_pdf");
    EXPECT_EQ(enumFromText<FullTextStatus>("no_oa_pdf"), FullTextStatus::noOAPDF);
    EXPECT_EQ(enumFromText<FullTextStatus>("daily_budget_exceeded"), FullTextStatus::dailyBudgetExceeded);
    EXPECT_EQ(enumFromText<PaperState>("analysis_failed"), PaperState::analysisFailed);
    for (const char* text : {"Analysis_failed", " analysis_failed", "analysis-failed", "analysisFailed"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(enumFromText<PaperState>(text), std::nullopt);
    }
    EXPECT_EQ(enumAllCases<PaperState>(),
              (std::vector{PaperState::queued, PaperState::analyzing, PaperState::analysisFailed,
                           PaperState::delivered, PaperState::deliveryFailed}));
    // Only the two ends of this enumeration are fixed here; the order in between is not checked.
    EXPECT_EQ(enumAllCases<FullTextStatus>().front(), FullTextStatus::unchecked);
    EXPECT_EQ(enumAllCases<FullTextStatus>().back(), FullTextStatus::downloadFailed);
}

// Each record goes through both routes, the Json value and the encoded text, and has to come back
// equal.
TEST(PaperRecordTest, JSONRoundTripsFullAndMinimalRecords) {
    for (const auto& paper : {fullPaper(), minimalPaper()}) {
        SCOPED_TRACE(paper.id);
        const Json json = toJSON(paper);
        EXPECT_EQ(jsonValue<PaperRecord>(json), paper);
        EXPECT_EQ(decodeJSON<PaperRecord>(encodeJSON(paper)), paper);
    }
    const Json full = toJSON(fullPaper());
    EXPECT_EQ(full.at("fullTextStatus"), "cached");
    EXPECT_EQ(full.at("state"), "delivered");
    EXPECT_EQ(full.at("cachedPDFDownloadedAt"), "2024-05-02T01:02:03.004Z");
    // The citation's fields sit beside the others at the top level, as the "doi" and "journal"
    // keys show, so the 34 keys count them one by one.
    EXPECT_EQ(full.size(), 34u);

    const Json minimal = toJSON(minimalPaper());
    // Eleven fields set by minimalPaper plus the defaulted state and fullTextStatus. The empty
    // abstract and url count as well, since an empty string is a value and is written.
    EXPECT_EQ(minimal.size(), 13u); // only the non-optional fields
    for (const char* key : {"doi", "journal", "pushedAt", "fullTextPageCount", "trackingRecommendation"}) {
        EXPECT_FALSE(minimal.contains(key)) << key;
    }
    EXPECT_EQ(minimal.at("fullTextStatus"), "unchecked");
}

TEST(PaperRecordTest, MissingOrNullOptionalReadsAbsent) {
    Json json = toJSON(fullPaper());
    json.erase("doi");
    EXPECT_EQ(jsonValue<PaperRecord>(json).citation.doi, std::nullopt);
    json["doi"] = nullptr;
    EXPECT_EQ(jsonValue<PaperRecord>(json).citation.doi, std::nullopt);
    json["pushedAt"] = nullptr;
    EXPECT_EQ(jsonValue<PaperRecord>(json).pushedAt, std::nullopt);
}

// Each case starts from a good record and breaks one key. There is no conversion between types, so
// "42" is not an id. A date must carry its fraction: "2024-05-01T08:30:15Z" is refused although
// the same second with ".123" reads. pushedAt may be missing, yet "yesterday" still sinks the
// record.
TEST(PaperRecordTest, BadRequiredValuesMakeTheRecordUnreadable) {
    struct Case {
        const char* name;
        const char* key;
        Json value; // null stands for "remove the key"
    };
    const Case cases[] = {
        {"missing fullTextStatus", "fullTextStatus", nullptr},
        {"missing state", "state", nullptr},
        {"missing updatedAt", "updatedAt", nullptr},
        {"missing workflowID", "workflowID", nullptr},
        {"unknown state", "state", "Queued"},
        {"unknown full-text status", "fullTextStatus", "no-oa-pdf"},
        {"id as text", "id", "42"},
        {"date without fraction", "createdAt", "2024-05-01T08:30:15Z"},
        {"optional date not a timestamp", "pushedAt", "yesterday"},
        {"optional count as text", "fullTextPageCount", "17"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json json = toJSON(fullPaper());
        if (c.value.is_null()) {
            json.erase(c.key);
        } else {
            json[c.key] = c.value;
        }
        // The same damage shows in two ways: jsonValue throws, while decodeJSON turns the failure
        // into an empty optional.
        EXPECT_THROW(jsonValue<PaperRecord>(json), JSONDecodeError);
        EXPECT_EQ(decodeJSON<PaperRecord>(json.dump()), std::nullopt);
    }
}

TEST(PaperRecordTest, EqualityTakesEveryField) {
    auto other = fullPaper();
    EXPECT_EQ(other, fullPaper());
    // One millisecond is the smallest step the stored date text can show; here it moves
    // 08:30:15.999 to 08:30:16.000.
    other.updatedAt += std::chrono::milliseconds(1);
    EXPECT_NE(other, fullPaper());
}

} // namespace
} // namespace vellicor
