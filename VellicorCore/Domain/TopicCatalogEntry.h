#pragma once

#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// One OpenAlex topic with its place in the hierarchy domain > field >
// subfield > topic. `id` equals `topicID`.
struct TopicCatalogEntry {
    std::string id;
    std::string domainID;
    std::string domainName;
    std::string fieldID;
    std::string fieldName;
    std::string subfieldID;
    std::string subfieldName;
    std::string topicID;
    std::string topicName;
    std::optional<std::string> topicDescription;
    // In catalogue order.
    std::vector<std::string> keywords;
    std::int64_t worksCount = 0;
    std::int64_t citedByCount = 0;

    bool operator==(const TopicCatalogEntry&) const = default;
};

// Every non-optional key is required; an absent description is left out.
void to_json(Json& json, const TopicCatalogEntry& entry);
void from_json(const Json& json, TopicCatalogEntry& entry);

} // namespace vellicor
