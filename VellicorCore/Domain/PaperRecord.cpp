/*
 * Converts a stored paper to and from one flat JSON object. The writer and the strict reader
 * mirror each other key by key, with the embedded citation spread among the paper's own keys,
 * enums stored through their text tables and dates through the JSONDate helpers. A new field needs
 * a line in both functions, in matching required or optional form.
 */
#include "Domain/PaperRecord.h"

#include "Domain/JSONDate.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const PaperRecord& paper) {
    // Replaces whatever json held, so an optional skipped below can't leave an older value behind.
    json = Json::object();
    json["id"] = paper.id;
    json["workflowID"] = paper.workflowID;
    json["openAlexID"] = paper.openAlexID;
    json["issn"] = paper.issn;
    jsonSetOptional(json, "journal", paper.citation.journal);
    // This record keeps the title under "title", while writePaperCitation uses "paperTitle", so
    // swapping in that helper would produce JSON that the reader below rejects.
    json["title"] = paper.citation.title;
    jsonSetOptional(json, "authors", paper.citation.authors);
    json["abstract"] = paper.abstract;
    json["url"] = paper.citation.url;
    jsonSetOptional(json, "doi", paper.citation.doi);
    jsonSetOptional(json, "publicationDate", paper.citation.publicationDate);
    // A number kept apart from the publicationDate text; neither is derived from the other here.
    jsonSetOptional(json, "publicationYear", paper.publicationYear);
    jsonSetOptional(json, "volume", paper.volume);
    jsonSetOptional(json, "issue", paper.issue);
    jsonSetOptional(json, "firstPage", paper.firstPage);
    jsonSetOptional(json, "lastPage", paper.lastPage);
    jsonSetOptional(json, "sourcePDFURL", paper.sourcePDFURL);
    jsonSetOptional(json, "sourceLandingURL", paper.sourceLandingURL);
    jsonSetOptional(json, "trackingRecommendation", paper.trackingRecommendation);
    jsonSetOptional(json, "cachedPDFPath", paper.cachedPDFPath);
    jsonSetOptional(json, "cachedPDFFileName", paper.cachedPDFFileName);
    jsonSetOptional(json, "cachedPDFByteSize", paper.cachedPDFByteSize);
    // Must stay paired with jsonOptionalDate in the reader; a plain jsonSetOptional would bypass
    // the shared date form.
    jsonSetOptionalDate(json, "cachedPDFDownloadedAt", paper.cachedPDFDownloadedAt);
    // Written as the table text, not the case name: noOAPDF becomes "no_oa_pdf".
    json["fullTextStatus"] = toJSON(paper.fullTextStatus);
    jsonSetOptionalDate(json, "fullTextCheckedAt", paper.fullTextCheckedAt);
    jsonSetOptional(json, "fullTextError", paper.fullTextError);
    jsonSetOptional(json, "fullTextPageCount", paper.fullTextPageCount);
    json["firstSeenAt"] = jsonDate(paper.firstSeenAt);
    json["lastSeenAt"] = jsonDate(paper.lastSeenAt);
    json["state"] = toJSON(paper.state);
    jsonSetOptionalDate(json, "pushedAt", paper.pushedAt);
    jsonSetOptional(json, "lastError", paper.lastError);
    json["createdAt"] = jsonDate(paper.createdAt);
    json["updatedAt"] = jsonDate(paper.updatedAt);
}

void from_json(const Json& json, PaperRecord& paper) {
    // Collects the fields in a local so that a throw on a missing key or a wrong type leaves paper
    // unchanged; only the final move touches it.
    PaperRecord result;
    // The struct's default id of 0 does not stand in for a missing key.
    result.id = jsonRequired<std::int64_t>(json, "id");
    result.workflowID = jsonRequired<std::string>(json, "workflowID");
    result.openAlexID = jsonRequired<std::string>(json, "openAlexID");
    result.issn = jsonRequired<std::string>(json, "issn");
    result.citation.journal = jsonOptional<std::string>(json, "journal");
    result.citation.title = jsonRequired<std::string>(json, "title");
    result.citation.authors = jsonOptional<std::string>(json, "authors");
    result.abstract = jsonRequired<std::string>(json, "abstract");
    result.citation.url = jsonRequired<std::string>(json, "url");
    result.citation.doi = jsonOptional<std::string>(json, "doi");
    result.citation.publicationDate = jsonOptional<std::string>(json, "publicationDate");
    result.publicationYear = jsonOptional<std::int64_t>(json, "publicationYear");
    result.volume = jsonOptional<std::string>(json, "volume");
    result.issue = jsonOptional<std::string>(json, "issue");
    result.firstPage = jsonOptional<std::string>(json, "firstPage");
    result.lastPage = jsonOptional<std::string>(json, "lastPage");
    result.sourcePDFURL = jsonOptional<std::string>(json, "sourcePDFURL");
    result.sourceLandingURL = jsonOptional<std::string>(json, "sourceLandingURL");
    result.trackingRecommendation = jsonOptional<std::string>(json, "trackingRecommendation");
    result.cachedPDFPath = jsonOptional<std::string>(json, "cachedPDFPath");
    result.cachedPDFFileName = jsonOptional<std::string>(json, "cachedPDFFileName");
    result.cachedPDFByteSize = jsonOptional<std::int64_t>(json, "cachedPDFByteSize");
    result.cachedPDFDownloadedAt = jsonOptionalDate(json, "cachedPDFDownloadedAt");
    // Required although the struct defaults to unchecked: a record without this key fails to read
    // instead of counting as not yet checked.
    result.fullTextStatus = jsonRequired<FullTextStatus>(json, "fullTextStatus");
    result.fullTextCheckedAt = jsonOptionalDate(json, "fullTextCheckedAt");
    result.fullTextError = jsonOptional<std::string>(json, "fullTextError");
    result.fullTextPageCount = jsonOptional<std::int64_t>(json, "fullTextPageCount");
    result.firstSeenAt = jsonRequiredDate(json, "firstSeenAt");
    result.lastSeenAt = jsonRequiredDate(json, "lastSeenAt");
    // An analysis failure is read from the text "analysis_failed"; since the key is required, a
    // record without it isn't taken for queued.
    result.state = jsonRequired<PaperState>(json, "state");
    result.pushedAt = jsonOptionalDate(json, "pushedAt");
    result.lastError = jsonOptional<std::string>(json, "lastError");
    result.createdAt = jsonRequiredDate(json, "createdAt");
    result.updatedAt = jsonRequiredDate(json, "updatedAt");
    paper = std::move(result);
}

} // namespace vellicor
