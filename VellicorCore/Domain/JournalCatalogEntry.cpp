/*
 * Converts a journal catalogue entry to JSON and back, with the index and identifier kind going
 * through their enum texts. The id and the primary identifier are taken as stored; nothing here
 * rebuilds them from the ISSN fields or checks that they agree.
 */
#include "Domain/JournalCatalogEntry.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const JournalCatalogEntry& entry) {
    json = Json::object();
    json["id"] = entry.id;
    json["index"] = toJSON(entry.index);
    json["title"] = entry.title;
    jsonSetOptional(json, "issn", entry.issn);
    jsonSetOptional(json, "eissn", entry.eissn);
    jsonSetOptional(json, "publisherName", entry.publisherName);
    jsonSetOptional(json, "languages", entry.languages);
    // Written even when the list is empty, since reading requires the key.
    json["categories"] = toJSON(entry.categories);
    json["primaryIdentifier"] = entry.primaryIdentifier;
    json["primaryIdentifierKind"] = toJSON(entry.primaryIdentifierKind);
}

// Fields are assigned in place, so use the entry only after a normal return; a throw leaves the
// fields read so far already replaced.
void from_json(const Json& json, JournalCatalogEntry& entry) {
    entry.id = jsonRequired<std::string>(json, "id");
    entry.index = jsonRequired<JournalIndex>(json, "index");
    entry.title = jsonRequired<std::string>(json, "title");
    entry.issn = jsonOptional<std::string>(json, "issn");
    entry.eissn = jsonOptional<std::string>(json, "eissn");
    entry.publisherName = jsonOptional<std::string>(json, "publisherName");
    entry.languages = jsonOptional<std::string>(json, "languages");
    entry.categories = jsonRequired<std::vector<std::string>>(json, "categories");
    entry.primaryIdentifier = jsonRequired<std::string>(json, "primaryIdentifier");
    entry.primaryIdentifierKind = jsonRequired<JournalIdentifierKind>(json, "primaryIdentifierKind");
}

} // namespace vellicor
