#pragma once

#include "Platform/JsonFwd.h"

#include <map>
#include <string>
#include <vector>

namespace vellicor {

// A child note as the Zotero Web API creates it. A plain value.
struct ZoteroWebNotePayload {
    std::string itemType = "note";
    std::string parentItem; // key of the parent item
    std::string note;       // the note HTML
    std::vector<std::map<std::string, std::string>> tags;
    std::map<std::string, std::string> relations;

    bool operator==(const ZoteroWebNotePayload&) const = default;
};

// Every key is always written.
void to_json(Json& json, const ZoteroWebNotePayload& value);

} // namespace vellicor
