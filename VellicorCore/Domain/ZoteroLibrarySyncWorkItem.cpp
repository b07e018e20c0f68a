/*
 * Pairs a paper with its sync row for JSON and derives the list identity from both.
 */
#include "Domain/ZoteroLibrarySyncWorkItem.h"
#include "Platform/Json.h"

namespace vellicor {

// The id changes once a sync row exists: paper 42 goes from "42:new" to, for example,
// "42:w1:42:user:7:root".
std::string ZoteroLibrarySyncWorkItem::id() const {
    return std::to_string(paper.id) + ":" + (syncRecord ? syncRecord->id() : std::string("new"));
}

void to_json(Json& json, const ZoteroLibrarySyncWorkItem& value) {
    json = Json::object();
    json["paper"] = toJSON(value.paper);
    jsonSetOptional(json, "syncRecord", value.syncRecord);
}

void from_json(const Json& json, ZoteroLibrarySyncWorkItem& value) {
    value.paper = jsonRequired<PaperRecord>(json, "paper");
    value.syncRecord = jsonOptional<ZoteroLibrarySyncRecord>(json, "syncRecord");
}

} // namespace vellicor
