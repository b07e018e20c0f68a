/*
 * Turns the input of an abstract-based analysis into a flat JSON object and back. Both directions
 * list the same thirteen keys, so a field added to one must be added to the other.
 */
#include "Domain/PaperAnalysisInput.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const PaperAnalysisInput& input) {
    // Starts from a fresh object so that keys already in json don't linger, which matters for the
    // optionals that are skipped when absent.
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
    json["abstract"] = input.abstract;
    json["researchTopicSummary"] = input.researchTopicSummary;
    json["requestedModules"] = toJSON(input.requestedModules);
}

void from_json(const Json& json, PaperAnalysisInput& input) {
    // Fields are read into a local and moved out at the end, so a read that throws partway leaves
    // the caller's input as it was.
    PaperAnalysisInput result;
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
    result.abstract = jsonRequired<std::string>(json, "abstract");
    result.researchTopicSummary = jsonRequired<std::string>(json, "researchTopicSummary");
    result.requestedModules = jsonRequired<std::vector<ReportModule>>(json, "requestedModules");
    input = std::move(result);
}

} // namespace vellicor
