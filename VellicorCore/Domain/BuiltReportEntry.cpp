/*
 * Converts a report entry between three forms: a stored entry, a built entry and JSON. The JSON
 * form is flat. The citation and the analysis texts are written by their own helpers straight into
 * the entry's object, and the reader hands that same object back to the matching read helpers. A
 * new field therefore has to be added to the stored-entry copy, the writer and the reader
 * together.
 */
#include "Domain/BuiltReportEntry.h"
#include "Platform/Json.h"

namespace vellicor {

BuiltReportEntry BuiltReportEntry::fromStoredEntry(const ReportEntry& entry) {
    BuiltReportEntry built;
    built.paperID = entry.paperId;
    built.citation = PaperCitation{.title = entry.paperTitle.value_or("未命名论文"),
                                   .journal = entry.journal,
                                   .authors = entry.authors,
                                   .publicationDate = entry.publicationDate,
                                   .url = entry.url.value_or(""),
                                   .doi = entry.doi};
    built.analysisSource = entry.analysisSource;
    built.entryModules = entry.entryModules;
    built.originalAbstract = entry.originalAbstract;
    built.trackingRecommendation = entry.trackingRecommendation;
    built.analysis = entry.analysis;
    built.relevanceStatus = entry.relevanceStatus;
    return built;
}

void to_json(Json& json, const BuiltReportEntry& entry) {
    // Must come before the helpers below, since they add to this object and a later reset would
    // drop their keys.
    json = Json::object();
    json["paperID"] = entry.paperID;
    writePaperCitation(json, entry.citation);
    json["analysisSource"] = toJSON(entry.analysisSource);
    json["entryModules"] = toJSON(entry.entryModules);
    json["originalAbstract"] = entry.originalAbstract;
    jsonSetOptional(json, "trackingRecommendation", entry.trackingRecommendation);
    writeAnalysisTexts(json, entry.analysis);
    json["relevanceStatus"] = toJSON(entry.relevanceStatus);
}

void from_json(const Json& json, BuiltReportEntry& entry) {
    // Filled completely before the assignment at the end, so a read that throws leaves the
    // caller's entry as it was.
    BuiltReportEntry result;
    result.paperID = jsonRequired<std::int64_t>(json, "paperID");
    result.citation = readPaperCitation(json);
    result.analysisSource = jsonRequired<AnalysisInputMode>(json, "analysisSource");
    result.entryModules = jsonRequired<std::vector<ReportModule>>(json, "entryModules");
    result.originalAbstract = jsonRequired<std::string>(json, "originalAbstract");
    result.trackingRecommendation = jsonOptional<std::string>(json, "trackingRecommendation");
    result.analysis = readAnalysisTexts(json);
    result.relevanceStatus = jsonRequired<RelevanceStatus>(json, "relevanceStatus");
    entry = std::move(result);
}

} // namespace vellicor
