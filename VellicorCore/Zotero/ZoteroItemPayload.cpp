/*
 * Builds the connector's item for a paper and writes it as JSON. The bibliographic fields come
 * from the Web API payload, so both routes share one mapping, and the connector's id and note are
 * added here.
 */
#include "Zotero/ZoteroItemPayload.h"

#include "Domain/PaperRecord.h"
#include "Platform/Json.h"

namespace vellicor {

ZoteroItemPayload ZoteroItemPayload::from(const PaperRecord& paper,
                                          const std::optional<std::string>& reportNoteHTML) {
    // A local intermediate whose fields are moved out below; it must not be read after that.
    auto article = ZoteroWebItemPayload::from(paper, std::nullopt);
    ZoteroItemPayload item;
    // The id is derived from the paper alone, so paper 42 gives "42" each time.
    item.id = std::to_string(paper.id);
    item.title = std::move(article.title);
    item.creators = std::move(article.creators);
    item.publicationTitle = std::move(article.publicationTitle);
    item.issn = std::move(article.issn);
    item.doi = std::move(article.doi);
    item.volume = std::move(article.volume);
    item.issue = std::move(article.issue);
    item.pages = std::move(article.pages);
    item.url = std::move(article.url);
    item.date = std::move(article.date);
    item.abstractNote = std::move(article.abstractNote);
    item.noteHTML = reportNoteHTML;
    return item;
}

void to_json(Json& json, const ZoteroItemPayload& value) {
    json = Json::object();
    json["id"] = value.id;
    json["itemType"] = value.itemType;
    json["title"] = value.title;
    json["creators"] = toJSON(value.creators);
    jsonSetOptional(json, "publicationTitle", value.publicationTitle);
    jsonSetOptional(json, "ISSN", value.issn);
    jsonSetOptional(json, "DOI", value.doi);
    jsonSetOptional(json, "volume", value.volume);
    jsonSetOptional(json, "issue", value.issue);
    jsonSetOptional(json, "pages", value.pages);
    json["url"] = value.url;
    jsonSetOptional(json, "date", value.date);
    jsonSetOptional(json, "abstractNote", value.abstractNote);
    // An empty but present note is still written; without a value the "notes" key is left out.
    if (value.noteHTML) {
        json["notes"] = Json::array({Json{{"note", *value.noteHTML}}});
    }
}

} // namespace vellicor
