/*
 * Reads and writes a citation as keys of a larger record's object. The writer adds to the object
 * it is given instead of replacing it, so the caller's other keys stay unless they share a name.
 */
#include "Domain/PaperCitation.h"

#include "Platform/Json.h"

namespace vellicor {

void writePaperCitation(Json& object, const PaperCitation& citation) {
    object["paperTitle"] = citation.title;
    jsonSetOptional(object, "journal", citation.journal);
    jsonSetOptional(object, "authors", citation.authors);
    jsonSetOptional(object, "publicationDate", citation.publicationDate);
    object["url"] = citation.url;
    jsonSetOptional(object, "doi", citation.doi);
}

PaperCitation readPaperCitation(const Json& object) {
    PaperCitation citation;
    citation.title = jsonRequired<std::string>(object, "paperTitle");
    citation.journal = jsonOptional<std::string>(object, "journal");
    citation.authors = jsonOptional<std::string>(object, "authors");
    citation.publicationDate = jsonOptional<std::string>(object, "publicationDate");
    // Required even for a paper without an address, which is stored as empty text rather than left
    // out.
    citation.url = jsonRequired<std::string>(object, "url");
    citation.doi = jsonOptional<std::string>(object, "doi");
    return citation;
}

} // namespace vellicor
