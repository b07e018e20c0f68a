/*
 * Converts the input of a full-text analysis to JSON and back. Both directions list the fields by
 * hand, so a new field has to be added to each under the same key. The requested modules and page
 * assets are converted element by element through the JSON support of their own types, which means
 * a malformed page asset fails the whole read.
 */
#include "Domain/FullTextAnalysisInput.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const FullTextAnalysisInput& input) {
    json = Json::object();
    json["paperId"] = input.paperId;
    json["title"] = input.title;
    json["journal"] = input.journal;
    json["authors"] = input.authors;
    json["publicationDate"] = input.publicationDate;
    json["url"] = input.url;
    jsonSetOptional(json, "doi", input.doi);
    jsonSetOptional(json, "volume", input.volume);
    jsonSetOptional(json, "issue", input.issue);
    jsonSetOptional(json, "pages", input.pages);
    json["researchTopicSummary"] = input.researchTopicSummary;
    // The two lists are written even when they are empty, because reading requires their keys.
    json["requestedModules"] = toJSON(input.requestedModules);
    json["pageCount"] = input.pageCount;
    json["textContext"] = input.textContext;
    json["pageAssets"] = toJSON(input.pageAssets);
}

void from_json(const Json& json, FullTextAnalysisInput& input) {
    // Decoding into a local value keeps the caller's input intact when a required key throws
    // halfway; the strings, page images included, are then moved rather than copied.
    FullTextAnalysisInput result;
    result.paperId = jsonRequired<std::string>(json, "paperId");
    result.title = jsonRequired<std::string>(json, "title");
    result.journal = jsonRequired<std::string>(json, "journal");
    result.authors = jsonRequired<std::string>(json, "authors");
    result.publicationDate = jsonRequired<std::string>(json, "publicationDate");
    result.url = jsonRequired<std::string>(json, "url");
    result.doi = jsonOptional<std::string>(json, "doi");
    result.volume = jsonOptional<std::string>(json, "volume");
    result.issue = jsonOptional<std::string>(json, "issue");
    result.pages = jsonOptional<std::string>(json, "pages");
    result.researchTopicSummary = jsonRequired<std::string>(json, "researchTopicSummary");
    result.requestedModules = jsonRequired<std::vector<ReportModule>>(json, "requestedModules");
    result.pageCount = jsonRequired<std::int64_t>(json, "pageCount");
    result.textContext = jsonRequired<std::string>(json, "textContext");
    result.pageAssets = jsonRequired<std::vector<FullTextPageAsset>>(json, "pageAssets");
    input = std::move(result);
}

} // namespace vellicor
