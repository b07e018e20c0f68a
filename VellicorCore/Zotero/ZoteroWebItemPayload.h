#pragma once

#include "Platform/JsonFwd.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

struct PaperRecord;

// One journal-article item as the Zotero Web API creates it. Its fields are
// also what the connector sends for a paper (ZoteroItemPayload). A plain value.
struct ZoteroWebItemPayload {
    // One author; the connector item uses the same shape.
    struct Creator {
        std::string firstName;
        std::string lastName;
        std::string creatorType = "author";

        bool operator==(const Creator&) const = default;
    };

    std::string itemType = "journalArticle";
    std::string title;
    std::vector<Creator> creators;
    std::optional<std::string> publicationTitle;
    std::optional<std::string> issn; // "ISSN"
    std::optional<std::string> doi;  // "DOI"
    std::optional<std::string> volume;
    std::optional<std::string> issue;
    std::optional<std::string> pages;
    std::string url;
    std::optional<std::string> date;
    std::optional<std::string> abstractNote;
    std::vector<std::map<std::string, std::string>> tags;
    std::vector<std::string> collections;
    std::map<std::string, std::string> relations;

    bool operator==(const ZoteroWebItemPayload&) const = default;

    // The journal-article mapping of a stored paper, placed into the
    // collection when a key is given. Pure.
    static ZoteroWebItemPayload from(const PaperRecord& paper,
                                     const std::optional<std::string>& collectionKey);

    // The authors text split into creators: names separated by ",", ";" or
    // "；" (never by "，" or "、"); a name of several words has all but the
    // last word as first name, a one-word name only a last name. Pure.
    static std::vector<Creator> parseCreators(const std::optional<std::string>& authors);
};

// Absent optionals are left out; "creators", "tags", "collections" and
// "relations" are always written.
void to_json(Json& json, const ZoteroWebItemPayload::Creator& value);
void to_json(Json& json, const ZoteroWebItemPayload& value);

} // namespace vellicor
