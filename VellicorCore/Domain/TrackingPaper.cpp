/*
 * Decodes a paper's bibliographic data into a local value, then moves it into the caller's paper,
 * so a record that fails half-way changes nothing. When the paper sits inside a library entry,
 * such a failure costs that entry only, not the page.
 */
#include "Domain/TrackingPaper.h"

#include "Platform/Json.h"

namespace vellicor {

void from_json(const Json& json, TrackingPaper& paper) {
    TrackingPaper result;
    result.id = jsonRequired<std::string>(json, "id");
    result.title = jsonRequired<std::string>(json, "title");
    result.url = jsonRequired<std::string>(json, "url");
    result.abstract = jsonRequired<std::string>(json, "abstract");
    result.abstractSource = jsonRequired<std::string>(json, "abstractSource");
    result.authors = jsonRequired<std::vector<std::string>>(json, "authors");
    // Year is a number, whereas volume, issue and the page numbers below are read as text.
    result.year = jsonOptional<std::int64_t>(json, "year");
    result.venue = jsonRequired<std::string>(json, "venue");
    result.doi = jsonOptional<std::string>(json, "doi");
    result.date = jsonOptional<std::string>(json, "date");
    result.issn = jsonOptional<std::string>(json, "issn");
    result.volume = jsonOptional<std::string>(json, "volume");
    result.issue = jsonOptional<std::string>(json, "issue");
    result.firstPage = jsonOptional<std::string>(json, "firstPage");
    result.lastPage = jsonOptional<std::string>(json, "lastPage");
    paper = std::move(result);
}

} // namespace vellicor
