#pragma once

#include "Platform/JsonFwd.h"
#include "Zotero/ZoteroWebItemPayload.h"

#include <optional>
#include <string>
#include <vector>

namespace vellicor {

struct PaperRecord;

// The journal-article item the connector saves for one paper: the fields of
// the Web API item (same mapping) plus the connector's own "id" and the
// optional report note. A plain value.
struct ZoteroItemPayload {
    std::string id; // the paper id in decimal; names the attachment's parent
    std::string itemType = "journalArticle";
    std::string title;
    std::vector<ZoteroWebItemPayload::Creator> creators;
    std::optional<std::string> publicationTitle;
    std::optional<std::string> issn; // "ISSN"
    std::optional<std::string> doi;  // "DOI"
    std::optional<std::string> volume;
    std::optional<std::string> issue;
    std::optional<std::string> pages;
    std::string url;
    std::optional<std::string> date;
    std::optional<std::string> abstractNote;
    std::optional<std::string> noteHTML; // written as "notes": [{"note": …}]

    bool operator==(const ZoteroItemPayload&) const = default;

    // Pure.
    static ZoteroItemPayload from(const PaperRecord& paper, const std::optional<std::string>& reportNoteHTML);
};

// Absent optionals are left out; "creators" is always written.
void to_json(Json& json, const ZoteroItemPayload& value);

} // namespace vellicor
