/*
 * Checks how a paper record becomes the JSON that Zotero takes, both for the web API and for the
 * connector. The tests call the mappers directly and compare what comes out, so no request is
 * sent. One filled-in paper serves the article and connector tests, while the table of sparse
 * papers starts from a nearly empty one. Where the encoded text is compared as a whole, a field
 * added, dropped or written differently fails the test.
 */
#include "Zotero/ZoteroWebItemPayload.h"

#include "Domain/PaperRecord.h"
#include "Platform/Json.h"
#include "Zotero/ZoteroItemPayload.h"
#include "Zotero/ZoteroWebAttachmentPayload.h"
#include "Zotero/ZoteroWebNotePatchPayload.h"
#include "Zotero/ZoteroWebNotePayload.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using Creator = ZoteroWebItemPayload::Creator;

// The padded values show where trimming happens: title and abstract come out with their spaces
// intact, while the first page is trimmed before it is joined to the last. Date and year are both
// set, and the date is the one expected in the item.
PaperRecord fullPaper() {
    PaperRecord paper;
    paper.id = 42;
    paper.citation.title = " Urban heat / green roofs ";
    paper.citation.authors = "Jane Doe, 张三";
    paper.citation.journal = "Nature Cities";
    paper.issn = "2731-9997";
    paper.citation.doi = "10.1038/s44284-024-00001-x";
    paper.volume = "1";
    paper.issue = "3";
    paper.firstPage = " 120 ";
    paper.lastPage = "131";
    paper.citation.url = "https://doi.org/10.1038/s44284-024-00001-x";
    paper.citation.publicationDate = "2024-03-05";
    paper.publicationYear = 2024;
    paper.abstract = "  Roofs cool cities.\n";
    return paper;
}

// Names are split at ",", ";" and the full-width "；". The last word of a name becomes lastName and
// the words before it firstName, so "Plato" alone leaves firstName empty. "  Jane    van   Doe ;"
// gives "Jane van" and "Doe": runs of spaces shrink to one, and the empty piece after the
// semicolon yields no creator.
TEST(ZoteroWebItemPayloadTest, CreatorSplitting) {
    const struct {
        const char* name;
        std::optional<std::string> authors;
        std::vector<Creator> expected;
    } cases[] = {
        {"no authors", std::nullopt, {}},
        {"blank", " \n\t", {}},
        {"only separators and spaces", " , ;；  ,", {}},
        {"two Western names",
         "Jane Doe, John Smith",
         {{"Jane", "Doe", "author"}, {"John", "Smith", "author"}}},
        {"family name first: the comma separates names",
         "Doe, Jane",
         {{"", "Doe", "author"}, {"", "Jane", "author"}}},
        {"one word", "Plato", {{"", "Plato", "author"}}},
        {"three words", "Mary Ann Evans", {{"Mary Ann", "Evans", "author"}}},
        {"runs of spaces count once", "  Jane    van   Doe ;", {{"Jane van", "Doe", "author"}}},
        {"organisation", "World Health Organization", {{"World Health", "Organization", "author"}}},
        {"CJK names by semicolons",
         "张三;李四；王小明",
         {{"", "张三", "author"}, {"", "李四", "author"}, {"", "王小明", "author"}}},
        {"full-width and ideographic commas do not separate",
         "张三，李四、王五",
         {{"", "张三，李四、王五", "author"}}},
        {"a full-width space is not a word break", "山田\u3000太郎", {{"", "山田\u3000太郎", "author"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZoteroWebItemPayload::parseCreators(c.authors), c.expected);
    }
}

TEST(ZoteroWebItemPayloadTest, ArticleMappingOfAFullPaper) {
    const auto item = ZoteroWebItemPayload::from(fullPaper(), "COLL1234");
    // The literals are raw strings, so \/ and \n are JSON escapes of two characters each. Keys
    // stand in byte order, capitals first. The pages " 120 " and "131" become "120-131".
    EXPECT_EQ(
        encodeJSON(toJSON(item)),
        R"({"DOI":"10.1038\/s44284-024-00001-x","ISSN":"2731-9997","abstractNote":"  Roofs cool cities.\n",)"
        R"("collections":["COLL1234"],"creators":[{"creatorType":"author","firstName":"Jane","lastName":"Doe"},)"
        R"({"creatorType":"author","firstName":"","lastName":"张三"}],"date":"2024-03-05","issue":"3",)"
        R"("itemType":"journalArticle","pages":"120-131","publicationTitle":"Nature Cities","relations":{},)"
        R"("tags":[],"title":" Urban heat \/ green roofs ","url":"https:\/\/doi.org\/10.1038\/s44284-024-00001-x",)"
        R"("volume":"1"})");
}

TEST(ZoteroWebItemPayloadTest, ArticleMappingOfMissingAndBorderlineFields) {
    // Only title and url are set, so a key beyond the fixed ones in an expected object comes from
    // the fields its case adds.
    const auto bare = [] {
        PaperRecord paper;
        paper.citation.title = "T";
        paper.citation.url = "u";
        return paper;
    };
    const struct {
        const char* name;
        PaperRecord paper;
        Json expected;
    } cases[] = {
        {"nothing optional: ISSN, creators, tags, collections and relations are still written",
         bare(),
         {{"itemType", "journalArticle"},
          {"title", "T"},
          {"creators", Json::array()},
          {"ISSN", ""},
          {"url", "u"},
          {"tags", Json::array()},
          {"collections", Json::array()},
          {"relations", Json::object()}}},
        {"year without date",
         [&] {
             auto p = bare();
             p.publicationYear = 1999;
             return p;
         }(),
         {{"itemType", "journalArticle"},
          {"title", "T"},
          {"creators", Json::array()},
          {"ISSN", ""},
          {"url", "u"},
          {"date", "1999"},
          {"tags", Json::array()},
          {"collections", Json::array()},
          {"relations", Json::object()}}},
        {"empty date wins over the year; blank abstract left out; equal pages once",
         [&] {
             auto p = bare();
             // Presence decides, not content: the date holds a value, though an empty one, so the
             // year is not used as a fallback.
             p.citation.publicationDate = "";
             p.publicationYear = 1999;
             p.abstract = " \n ";
             p.firstPage = "7";
             // Trimming comes before the comparison, so "7" and " 7" give "7" and not "7-7".
             p.lastPage = " 7";
             return p;
         }(),
         {{"itemType", "journalArticle"},
          {"title", "T"},
          {"creators", Json::array()},
          {"ISSN", ""},
          {"url", "u"},
          {"date", ""},
          {"pages", "7"},
          {"tags", Json::array()},
          {"collections", Json::array()},
          {"relations", Json::object()}}},
        {"only the last page",
         [&] {
             auto p = bare();
             // A blank first page counts as missing, so no dash is written before "e12".
             p.firstPage = " ";
             p.lastPage = "e12";
             return p;
         }(),
         {{"itemType", "journalArticle"},
          {"title", "T"},
          {"creators", Json::array()},
          {"ISSN", ""},
          {"url", "u"},
          {"pages", "e12"},
          {"tags", Json::array()},
          {"collections", Json::array()},
          {"relations", Json::object()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared as Json values: key order in the table does not matter, but a missing or
        // surplus key does.
        EXPECT_EQ(toJSON(ZoteroWebItemPayload::from(c.paper, std::nullopt)), c.expected);
    }
}

TEST(ZoteroWebItemPayloadTest, ConnectorItemCarriesTheIdAndTheNote) {
    const auto withNote = toJSON(ZoteroItemPayload::from(fullPaper(), "<h1>x</h1>"));
    // The expected connector item is derived from the web item, so a change to the fields they
    // share has to reach both mappings.
    auto expected = toJSON(ZoteroWebItemPayload::from(fullPaper(), std::nullopt));
    expected.erase("tags");
    expected.erase("collections");
    expected.erase("relations");
    // The id is written as text, not as a number.
    expected["id"] = "42";
    // The nested braces build an array holding one object, since notes is a list even for a single
    // note.
    expected["notes"] = Json::array({{{"note", "<h1>x</h1>"}}});
    EXPECT_EQ(withNote, expected);

    // Without a note the key is left out altogether, not written as an empty list.
    const auto withoutNote = toJSON(ZoteroItemPayload::from(fullPaper(), std::nullopt));
    EXPECT_FALSE(withoutNote.contains("notes"));
    EXPECT_EQ(withoutNote["creators"].size(), 2u);
}

TEST(ZoteroWebItemPayloadTest, NoteAndAttachmentBodies) {
    ZoteroWebNotePayload note;
    note.parentItem = "ABCD2345";
    note.note = "<h1>关联分析报告</h1>";
    // Empty tags and relations are written although the test sets neither, and the slash of the
    // closing HTML tag is escaped like any other.
    EXPECT_EQ(
        encodeJSON(toJSON(note)),
        R"({"itemType":"note","note":"<h1>关联分析报告<\/h1>","parentItem":"ABCD2345","relations":{},"tags":[]})");
    EXPECT_EQ(encodeJSON(toJSON(ZoteroWebNotePatchPayload{"<p>n</p>"})), R"({"note":"<p>n<\/p>"})");

    ZoteroWebAttachmentPayload attachment;
    attachment.parentItem = "ABCD2345";
    attachment.title = "paper.pdf";
    attachment.filename = "paper.pdf";
    attachment.url = "https://example.org/paper.pdf";
    // md5 and mtime are still unset, and comparing the whole text proves that they are then left
    // out. contentType and linkMode come from the payload's defaults.
    EXPECT_EQ(encodeJSON(toJSON(attachment)),
              R"({"accessDate":"","charset":"","contentType":"application\/pdf","filename":"paper.pdf",)"
              R"("itemType":"attachment","linkMode":"imported_url","note":"","parentItem":"ABCD2345",)"
              R"("relations":{},"tags":[],"title":"paper.pdf","url":"https:\/\/example.org\/paper.pdf"})");
    attachment.md5 = "0123456789abcdef0123456789abcdef";
    // Too large for 32 bits, so the check below fails if the value is narrowed on its way into the
    // JSON.
    attachment.mtime = 1'714'552'215'123;
    const auto withFileFields = toJSON(attachment);
    EXPECT_EQ(withFileFields["md5"], "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(withFileFields["mtime"], 1'714'552'215'123);
}

} // namespace
} // namespace vellicor
