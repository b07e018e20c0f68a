/*
 * Maps a stored paper to a Zotero journal-article item and writes that item as JSON. The mapping
 * copies the citation fields, splits the authors text into names and then into first and last
 * name, and leaves optional fields unset when the paper has no value. The JSON step then omits the
 * unset ones, so the choice between an absent key and an empty text is made in the mapping.
 */
#include "Zotero/ZoteroWebItemPayload.h"

#include "Domain/FetchedPaper.h"
#include "Domain/PaperRecord.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"

#include <string_view>

namespace vellicor {
namespace {

// Name separators: ASCII comma, ASCII semicolon and the full-width semicolon.
// The full-width and ideographic commas are deliberately not separators.
std::vector<std::string> splitAuthorNames(std::string_view text) {
    static constexpr std::string_view fullWidthSemicolon = "\xEF\xBC\x9B"; // U+FF1B
    std::vector<std::string> names;
    std::size_t start = 0;
    std::size_t i = 0;
    // Runs one step past the last byte, so that the end of the text closes the final name just as
    // a separator would.
    while (i <= text.size()) {
        std::size_t separatorLength = 0;
        if (i == text.size()) {
            separatorLength = 0;
        } else if (text[i] == ',' || text[i] == ';') {
            // Comparing single bytes works on UTF-8, where an ASCII value does not occur inside a
            // longer character.
            separatorLength = 1;
        } else if (text.substr(i, fullWidthSemicolon.size()) == fullWidthSemicolon) {
            separatorLength = fullWidthSemicolon.size();
        } else {
            ++i;
            continue;
        }
        // Blank pieces are dropped, so "A, ;B;" gives just "A" and "B".
        if (auto name = trimmedOrNil(text.substr(start, i - start))) {
            names.push_back(std::move(*name));
        }
        if (i == text.size()) {
            break;
        }
        i += separatorLength;
        start = i;
    }
    return names;
}

std::vector<std::string> spaceSeparatedWords(std::string_view name) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= name.size()) {
        // Without a further space, find returns npos and the clamp turns it into the text's size;
        // start then moves past the size and ends the loop. Two spaces in a row give an empty
        // piece, which is skipped.
        const auto end = std::min(name.find(' ', start), name.size());
        if (end > start) {
            words.emplace_back(name.substr(start, end - start));
        }
        start = end + 1;
    }
    return words;
}

} // namespace

std::vector<ZoteroWebItemPayload::Creator>
ZoteroWebItemPayload::parseCreators(const std::optional<std::string>& authors) {
    const auto text = trimmedOrNil(authors);
    if (!text) {
        return {};
    }
    std::vector<Creator> creators;
    for (const auto& name : splitAuthorNames(*text)) {
        const auto words = spaceSeparatedWords(name);
        if (words.size() < 2) {
            creators.push_back({"", name, "author"});
            continue;
        }
        std::string firstName = words.front();
        // Stops before the last word: "Ana Maria Silva" gives "Ana Maria" and "Silva", and a name
        // of two words skips the loop.
        for (std::size_t i = 1; i + 1 < words.size(); ++i) {
            firstName += " " + words[i];
        }
        creators.push_back({std::move(firstName), words.back(), "author"});
    }
    return creators;
}

ZoteroWebItemPayload ZoteroWebItemPayload::from(const PaperRecord& paper,
                                                const std::optional<std::string>& collectionKey) {
    ZoteroWebItemPayload item;
    item.title = paper.citation.title;
    item.creators = parseCreators(paper.citation.authors);
    item.publicationTitle = paper.citation.journal;
    item.issn = paper.issn;
    item.doi = paper.citation.doi;
    item.volume = paper.volume;
    item.issue = paper.issue;
    item.pages = FetchedPaper::makePageRange(paper.firstPage, paper.lastPage);
    item.url = paper.citation.url;
    // The year is used only when no date is stored at all, so an empty stored date also keeps the
    // year out.
    if (paper.citation.publicationDate) {
        item.date = paper.citation.publicationDate; // as stored, even when empty
    } else if (paper.publicationYear) {
        item.date = std::to_string(*paper.publicationYear);
    }
    // A blank abstract stays unset, which keeps "abstractNote" out of the JSON instead of sending
    // white space.
    if (!isBlank(paper.abstract)) {
        item.abstractNote = paper.abstract;
    }
    if (collectionKey) {
        item.collections.push_back(*collectionKey);
    }
    return item;
}

void to_json(Json& json, const ZoteroWebItemPayload::Creator& value) {
    json = Json::object();
    json["firstName"] = value.firstName;
    json["lastName"] = value.lastName;
    json["creatorType"] = value.creatorType;
}

void to_json(Json& json, const ZoteroWebItemPayload& value) {
    json = Json::object();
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
    json["tags"] = toJSON(value.tags);
    json["collections"] = toJSON(value.collections);
    json["relations"] = toJSON(value.relations);
}

} // namespace vellicor
