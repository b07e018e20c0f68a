/*
 * Converts a catalogue topic to and from a flat JSON object. Both directions spell out the same
 * keys, so a renamed or added field must change in both functions or entries already written stop
 * reading back. The hierarchy is not nested: each level is an ID and name pair beside the others.
 */
#include "Domain/TopicCatalogEntry.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const TopicCatalogEntry& entry) {
    // Starts from an empty object, so nothing the caller's value held before survives.
    json = Json::object();
    json["id"] = entry.id;
    json["domainID"] = entry.domainID;
    json["domainName"] = entry.domainName;
    json["fieldID"] = entry.fieldID;
    json["fieldName"] = entry.fieldName;
    json["subfieldID"] = entry.subfieldID;
    json["subfieldName"] = entry.subfieldName;
    json["topicID"] = entry.topicID;
    json["topicName"] = entry.topicName;
    jsonSetOptional(json, "topicDescription", entry.topicDescription);
    json["keywords"] = toJSON(entry.keywords);
    json["worksCount"] = entry.worksCount;
    json["citedByCount"] = entry.citedByCount;
}

void from_json(const Json& json, TopicCatalogEntry& entry) {
    // Fields are assigned as they are read, so entry is complete only when the call returns
    // normally.
    entry.id = jsonRequired<std::string>(json, "id");
    entry.domainID = jsonRequired<std::string>(json, "domainID");
    entry.domainName = jsonRequired<std::string>(json, "domainName");
    entry.fieldID = jsonRequired<std::string>(json, "fieldID");
    entry.fieldName = jsonRequired<std::string>(json, "fieldName");
    entry.subfieldID = jsonRequired<std::string>(json, "subfieldID");
    entry.subfieldName = jsonRequired<std::string>(json, "subfieldName");
    entry.topicID = jsonRequired<std::string>(json, "topicID");
    entry.topicName = jsonRequired<std::string>(json, "topicName");
    // The one key that may be absent, matching the writer, which leaves out a missing description.
    entry.topicDescription = jsonOptional<std::string>(json, "topicDescription");
    entry.keywords = jsonRequired<std::vector<std::string>>(json, "keywords");
    entry.worksCount = jsonRequired<std::int64_t>(json, "worksCount");
    entry.citedByCount = jsonRequired<std::int64_t>(json, "citedByCount");
}

} // namespace vellicor
