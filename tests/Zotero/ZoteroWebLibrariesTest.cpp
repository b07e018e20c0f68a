/*
 * Checks how the libraries that a key may write to are listed, together with their collections, as
 * one flat list. The fixture tests follow the full path through a fake service: key information
 * gives the user id and the permissions, the user's groups are read page by page, and then the
 * collections of the permitted libraries. The tree tests hand collections straight to
 * flattenCollections and need no service. The paging test at the end brings its own HTTP client,
 * because it needs a server whose list never ends.
 */
#include "Zotero/ZoteroWebLibraries.h"

#include "FakeZoteroWebAPI.h"
#include "Platform/AppError.h"
#include "Platform/HttpClient.h"
#include "Platform/Json.h"
#include "Support/Fixtures.h"
#include "Zotero/ZoteroAPICollectionEnvelope.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using test::FakeZoteroWebAPI;

// A root is told apart from a collection by having no collection key; its path stays empty and its
// depth 0. Of the rights, only file editing varies between the expected entries.
ZoteroLibraryTarget libraryRoot(ZoteroLibraryType type, std::int64_t id, std::string name,
                                bool canEditFiles) {
    return {type, id, std::move(name), true, canEditFiles, std::nullopt, "", 0};
}

// An entry copies its library's type, id, name and rights, so it can serve as a target by itself.
// Depth counts from 1 for a top-level collection, which leaves 0 for the root.
ZoteroLibraryTarget collectionEntry(const ZoteroLibraryTarget& library, std::string key, std::string path,
                                    std::int64_t depth) {
    auto entry = library;
    entry.collectionKey = std::move(key);
    entry.collectionPath = std::move(path);
    entry.collectionDepth = depth;
    return entry;
}

// The API marks a top-level collection with parentCollection false, hence a Json default here and
// not an optional string.
Json collectionJSON(const std::string& key, const std::string& name, const Json& parent = false) {
    return {
        {"key", key}, {"version", 1}, {"data", {{"key", key}, {"name", name}, {"parentCollection", parent}}}};
}

// fileEditing decides the expected file right: "none" leads to false, while "members" and "admins"
// lead to true in the cases below.
Json groupJSON(std::int64_t id, const std::string& name, const std::string& fileEditing = "members") {
    return {{"id", id}, {"version", 1}, {"data", {{"id", id}, {"name", name}, {"fileEditing", fileEditing}}}};
}

// The "start" of every listed request to `path`.
std::vector<std::string> pageStarts(const std::vector<test::RecordedRequest>& requests,
                                    const std::string& path) {
    std::vector<std::string> starts;
    for (const auto& request : requests) {
        if (request.path == path) {
            // find returns path.size() only if the query begins right after the path with these
            // parameters in this order, so a changed page size fails here. The value of start is
            // left for the caller to compare.
            EXPECT_EQ(request.target.find("?v=3&format=json&limit=100&start="), path.size())
                << request.target;
            const auto start = request.query.find("start");
            // A missing start is kept as an empty string, so it shows up in the caller's
            // comparison and the end iterator is not dereferenced.
            starts.push_back(start == request.query.end() ? "" : start->second);
        }
    }
    return starts;
}

class ZoteroWebLibrariesTest : public ::testing::Test {
protected:
    // Sends its requests anew on each call, so a test has to load the fake first and read the
    // recorded requests afterwards.
    std::vector<ZoteroLibraryTarget> list() const {
        return ZoteroWebLibraries(m_fake.client()).listWritableLibraries(FakeZoteroWebAPI::apiKey);
    }

    FakeZoteroWebAPI m_fake;
};

TEST_F(ZoteroWebLibrariesTest, RecordedLibrariesBecomeRootsFollowedByTheirCollectionTree) {
    m_fake.setKeyInfo(test::readFixture("zotero/key_current.json"));
    std::vector<Json> groups = Json::parse(test::readFixture("zotero/groups.json"));
    m_fake.setGroups(groups);
    std::vector<Json> collections = Json::parse(test::readFixture("zotero/collections.json"));
    m_fake.setCollections("users/475425", collections);

    const auto personal = libraryRoot(ZoteroLibraryType::user, 475425, "个人文库", true);
    const auto group = libraryRoot(ZoteroLibraryType::group, 169947, "smart_cities", true);
    // A child stands directly after its parent, so "LoC / Digital Newspaper project" comes before
    // "Newspapers". Siblings are sorted without regard to case, which puts "pubmed" before
    // "R-intro". No collections were loaded for the group, so only its root appears.
    const std::vector<ZoteroLibraryTarget> expected{
        personal,
        collectionEntry(personal, "9MK5KS97", "Humanities", 1),
        collectionEntry(personal, "N7W92H48", "LoC", 1),
        collectionEntry(personal, "M7MNCCXU", "LoC / Digital Newspaper project", 2),
        collectionEntry(personal, "3DKBJE5C", "Newspapers", 1),
        collectionEntry(personal, "QM6T3KHX", "Non-English items", 1),
        collectionEntry(personal, "TVPC4XK4", "Non-English items / sherlock films", 2),
        collectionEntry(personal, "2GUIGKC9", "pubmed", 1),
        collectionEntry(personal, "A5G9W6AX", "R-intro", 1),
        collectionEntry(personal, "BX9965IJ", "Sciences (miscellaneous)", 1),
        collectionEntry(personal, "9KH9TNSJ", "Sherlock Holmes", 1),
        collectionEntry(personal, "PMJDJ4D8", "test collection", 1),
        collectionEntry(personal, "RSFA2BQT", "UK Library catalogs", 1),
        collectionEntry(personal, "ZXRVVG77", "US Library Catalogs", 1),
        collectionEntry(personal, "WI2VHT9X", "Zotero features", 1),
        collectionEntry(personal, "ID5R4RZ8", "Zotero techy stuff", 1),
        group,
    };
    EXPECT_EQ(list(), expected);

    const auto requests = m_fake.apiRequests();
    std::vector<std::string> paths;
    for (const auto& request : requests) {
        paths.push_back(request.path);
        EXPECT_EQ(test::recordedHeader(request, "Zotero-API-Key"), FakeZoteroWebAPI::apiKey);
    }
    // The order follows from the data: the user id in the first reply is needed for the groups
    // path, and the collections are then read library by library.
    EXPECT_EQ(paths, (std::vector<std::string>{"/keys/current", "/users/475425/groups",
                                               "/users/475425/collections", "/groups/169947/collections"}));
    EXPECT_EQ(requests[0].target, "/keys/current");
}

TEST_F(ZoteroWebLibrariesTest, PermissionsDecideWhichLibrariesAreListedAndOrderByName) {
    // An absent files right and a false one are separate inputs, so the key is left out when none
    // is given; both lead to a library without file editing.
    const auto user = [](bool library, bool write, std::optional<bool> files) {
        Json permission = {{"library", library}, {"write", write}};
        if (files) {
            permission["files"] = *files;
        }
        return permission;
    };
    // Has no files entry, because for a group the file right comes from its fileEditing value.
    const Json readWrite = {{"library", true}, {"write", true}};
    // A group's own entry is final, and "all" counts only where there is none: group 7 is dropped
    // by its own write false although "all" permits it, and group 8 is listed through "all". In
    // the sorting case "Lab 2" precedes "Lab 10" because digits compare as numbers, and "b lab"
    // precedes both because case is ignored.
    const struct {
        const char* name;
        Json access;
        std::vector<Json> groups;
        std::vector<ZoteroLibraryTarget> expected;
    } cases[] = {
        {"read-only personal library, all groups writable",
         {{"user", user(true, false, true)}, {"groups", {{"all", readWrite}}}},
         {groupJSON(2, "Beta"), groupJSON(1, "Alpha", "none")},
         {libraryRoot(ZoteroLibraryType::group, 1, "Alpha", false),
          libraryRoot(ZoteroLibraryType::group, 2, "Beta", true)}},
        {"a group's own entry wins over all",
         {{"groups", {{"all", readWrite}, {"7", {{"library", true}, {"write", false}}}}}},
         {groupJSON(7, "Own"), groupJSON(8, "Other")},
         {libraryRoot(ZoteroLibraryType::group, 8, "Other", true)}},
        {"a group's own writable entry without all",
         {{"groups", {{"9", readWrite}}}},
         {groupJSON(9, "Nine", "admins"), groupJSON(10, "Ten")},
         {libraryRoot(ZoteroLibraryType::group, 9, "Nine", true)}},
        {"personal library named in Chinese whatever the user name, files off when absent",
         {{"user", user(true, true, std::nullopt)}},
         {groupJSON(3, "Not allowed")},
         {libraryRoot(ZoteroLibraryType::user, 475425, "个人文库", false)}},
        {"personal first, groups case-insensitively and by number",
         {{"user", user(true, true, false)}, {"groups", {{"all", readWrite}}}},
         {groupJSON(4, "b lab"), groupJSON(5, "Lab 10"), groupJSON(6, "A lab"), groupJSON(11, "Lab 2"),
          groupJSON(12, "a lab")},
         {libraryRoot(ZoteroLibraryType::user, 475425, "个人文库", false),
          libraryRoot(ZoteroLibraryType::group, 6, "A lab", true),
          libraryRoot(ZoteroLibraryType::group, 12, "a lab", true),
          libraryRoot(ZoteroLibraryType::group, 4, "b lab", true),
          libraryRoot(ZoteroLibraryType::group, 11, "Lab 2", true),
          libraryRoot(ZoteroLibraryType::group, 5, "Lab 10", true)}},
        {"a key that may write nowhere", {{"user", user(true, false, true)}}, {groupJSON(3, "G")}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The user name "someone" appears in no expected entry, since the personal library has a
        // fixed name. No collections are loaded, so the lists hold roots only.
        m_fake.setKeyInfo(
            Json{{"key", "k"}, {"userID", 475425}, {"username", "someone"}, {"access", c.access}}.dump());
        m_fake.setGroups(c.groups);
        EXPECT_EQ(list(), c.expected);
    }
}

TEST_F(ZoteroWebLibrariesTest, GroupsAndCollectionsAreReadHundredAtATime) {
    // Only four groups are writable, one of them on the second page.
    const Json readWrite = {{"library", true}, {"write", true}};
    // There is no user entry, so the personal library is left out. Group 1130 is the last of 130
    // and is found only if the second page of groups is read.
    m_fake.setKeyInfo(Json{
        {"userID", 5},
        {"username", "u"},
        {"access",
         {{"groups", {{"1001", readWrite}, {"1002", readWrite}, {"1003", readWrite}, {"1130", readWrite}}}}}}
                          .dump());
    std::vector<Json> groups;
    for (int i = 1; i <= 130; ++i) {
        groups.push_back(groupJSON(1000 + i, "Group " + std::to_string(i)));
    }
    m_fake.setGroups(groups);

    const auto collectionsOf = [](int count) {
        std::vector<Json> collections;
        for (int i = 0; i < count; ++i) {
            const auto number = std::to_string(i);
            // Pads the key to eight characters, such as "C0000200" for 200, so that sorting by
            // name gives the same order as counting.
            const auto key = "C" + std::string(7 - number.size(), '0') + number;
            collections.push_back(collectionJSON(key, key));
        }
        return collections;
    };
    // A page with fewer than 100 entries ends the reading. 250 collections take three pages (100,
    // 100 and 50). Exactly 100 take two, because a full page gives no sign that nothing follows,
    // and the second comes back empty.
    m_fake.setCollections("groups/1001", collectionsOf(250));
    m_fake.setCollections("groups/1002", collectionsOf(100));
    // The parent arrives two pages after its child.
    auto nested = collectionsOf(201);
    // Index 200 is on the third page, so the tree can be built only once the last page has been
    // read.
    nested[0]["data"]["parentCollection"] = "C0000200";
    m_fake.setCollections("groups/1003", nested);

    const auto libraries = list();
    // Four roots plus 250, 100 and 201 collections make 555 entries; one lost or repeated at a
    // page border changes the sum.
    EXPECT_EQ(libraries.size(), 4u + 250u + 100u + 201u);
    std::vector<std::int64_t> roots;
    for (const auto& entry : libraries) {
        if (!entry.collectionKey) {
            roots.push_back(entry.libraryID);
        }
    }
    // Group 1130 is named "Group 130" and comes last because digits compare as numbers; plain text
    // order would put it before "Group 2".
    EXPECT_EQ(roots, (std::vector<std::int64_t>{1001, 1002, 1003, 1130}));

    const auto requests = m_fake.apiRequests();
    EXPECT_EQ(pageStarts(requests, "/users/5/groups"), (std::vector<std::string>{"0", "100"}));
    EXPECT_EQ(pageStarts(requests, "/groups/1001/collections"),
              (std::vector<std::string>{"0", "100", "200"}));
    EXPECT_EQ(pageStarts(requests, "/groups/1002/collections"), (std::vector<std::string>{"0", "100"}));
    // A library without collections still costs one request.
    EXPECT_EQ(pageStarts(requests, "/groups/1130/collections"), (std::vector<std::string>{"0"}));

    const auto parent = std::find_if(libraries.begin(), libraries.end(), [](const auto& e) {
        // The key alone is not enough: group 1001 also has a collection C0000200.
        return e.libraryID == 1003 && e.collectionKey == "C0000200";
    });
    ASSERT_NE(parent, libraries.end());
    // Guards the reads of parent[1] below, which would otherwise run past the end if the parent
    // came last.
    ASSERT_NE(parent + 1, libraries.end());
    EXPECT_EQ(parent[1].collectionKey, "C0000000");
    EXPECT_EQ(parent[1].collectionPath, "C0000200 / C0000000");
    EXPECT_EQ(parent[1].collectionDepth, 2);
}

TEST(ZoteroCollectionTreeTest, CollectionsAreListedInPreOrderWithTheirPaths) {
    const auto library = libraryRoot(ZoteroLibraryType::group, 9, "Lab", false);
    // Decodes from JSON first, so the cases can use the API's own form, including false for a
    // collection without a parent.
    const auto tree = [&](const std::vector<Json>& collections) {
        return ZoteroWebLibraries::flattenCollections(
            library, jsonValue<std::vector<ZoteroAPICollectionEnvelope>>(Json(collections)));
    };
    // Only collections that can be reached from a top-level one are listed. Loop A and Loop B name
    // each other, Self names itself and Orphan names an absent key, so none of them appears. Keys
    // are trimmed before they are compared, which makes " TWIN0001" a third copy of "TWIN0001";
    // the first copy supplies the name.
    const struct {
        const char* name;
        std::vector<Json> collections;
        std::vector<ZoteroLibraryTarget> expected;
    } cases[] = {
        {"children sorted under their parent, the parent's subtree before its next sibling",
         {collectionJSON("ARCH0001", "Archive", "READ0001"), collectionJSON("ZETA0001", "zeta"),
          collectionJSON("Y2024001", "2024", "READ0001"), collectionJSON("READ0001", "Reading")},
         {collectionEntry(library, "READ0001", "Reading", 1),
          collectionEntry(library, "Y2024001", "Reading / 2024", 2),
          collectionEntry(library, "ARCH0001", "Reading / Archive", 2),
          collectionEntry(library, "ZETA0001", "zeta", 1)}},
        {"a parent that is not in the list, or a loop, hides the collection",
         {collectionJSON("ORPH0001", "Orphan", "GONE0001"), collectionJSON("LOOP0001", "Loop A", "LOOP0002"),
          collectionJSON("LOOP0002", "Loop B", "LOOP0001"), collectionJSON("SELF0001", "Self", "SELF0001"),
          collectionJSON("TOPL0001", "Top")},
         {collectionEntry(library, "TOPL0001", "Top", 1)}},
        {"a blank key is left out; names are trimmed only at the ends of the path",
         {collectionJSON("  ", " Blank "), collectionJSON("", "Empty"),
          collectionJSON(" PADD0001 ", "Padded ")},
         {collectionEntry(library, "PADD0001", "Padded", 1)}},
        {"a parent key with spaces around it still finds its parent",
         {collectionJSON("PARE0001", "Parent"), collectionJSON("CHIL0001", "Child", " PARE0001 ")},
         {collectionEntry(library, "PARE0001", "Parent", 1),
          collectionEntry(library, "CHIL0001", "Parent / Child", 2)}},
        {"a key listed twice is shown once, as first listed, with its children once",
         {collectionJSON("TWIN0001", "Twin"), collectionJSON("TWIN0001", "Twin again"),
          collectionJSON("KIDS0001", "Kid", "TWIN0001"), collectionJSON(" TWIN0001", "Twin padded"),
          collectionJSON("KIDS0001", "Kid again", "TWIN0001")},
         {collectionEntry(library, "TWIN0001", "Twin", 1),
          collectionEntry(library, "KIDS0001", "Twin / Kid", 2)}},
        {"no collections", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tree(c.collections), c.expected);
    }
}

TEST(ZoteroCollectionTreeTest, NestingFromTheServerIsBoundedInDepth) {
    // Builds one straight line: D0 has no parent and every later entry names the one before it, so
    // the number of entries equals the depth.
    const auto chainOf = [](int depth) {
        std::vector<ZoteroAPICollectionEnvelope> chain;
        for (int i = 0; i < depth; ++i) {
            const auto key = "D" + std::to_string(i);
            chain.push_back(
                {key, {key, "n", i == 0 ? std::nullopt : std::optional("D" + std::to_string(i - 1))}});
        }
        return chain;
    };
    const auto library = libraryRoot(ZoteroLibraryType::user, 1, "个人文库", true);
    const auto deepest = ZoteroWebLibraries::flattenCollections(library, chainOf(64));
    ASSERT_EQ(deepest.size(), 64u);
    EXPECT_EQ(deepest.back().collectionDepth, 64);
    // Sixty-four names of one letter and 63 separators of three characters: 64 + 189 = 253, which
    // is 64 * 4 - 3.
    EXPECT_EQ(deepest.back().collectionPath.size(), 64u * 4 - 3);

    // 65 is the first depth refused. 100000 shows that the limit also holds for very long chains,
    // where unbounded recursion could exhaust the stack before an error is raised.
    for (const int depth : {65, 100000}) {
        SCOPED_TRACE(depth);
        try {
            (void)ZoteroWebLibraries::flattenCollections(library, chainOf(depth));
            ADD_FAILURE() << "listed";
        } catch (const AppError& error) {
            EXPECT_EQ(error, AppError::zotero("Zotero 文库的分类层级过深，无法读取。"));
        }
    }
}

// No partial list comes back. In the last case of the table the key information is sound and
// permits the personal library, yet one collection without a name makes the whole call throw.
TEST_F(ZoteroWebLibrariesTest, AnyFailureEndsTheWholeListing) {
    const std::string keyInfo =
        R"({"userID":5,"username":"u","access":{"user":{"library":true,"write":true}}})";
    // One text serves every reply that cannot be read: cut-off JSON, a wrong type, a missing
    // field, invalid UTF-8 and extreme nesting are not told apart.
    const std::string unreadable = "解析 Zotero Web API 响应失败：未能读取数据，因为它的格式不正确。";
    const struct {
        const char* name;
        std::string keyInfo;
        std::vector<Json> collections;
        std::string expected;
    } cases[] = {
        {"key information not JSON", R"({"userID":5,"username":"u","acc)", {}, unreadable},
        {"user id of the wrong type", R"({"userID":"5","username":"u","access":{}})", {}, unreadable},
        {"user permission without write",
         R"({"userID":5,"username":"u","access":{"user":{"library":true}}})",
         {},
         unreadable},
        {"invalid UTF-8", "{\"userID\":5,\"username\":\"\xFF\",\"access\":{}}", {}, unreadable},
        {"deeply nested", std::string(100000, '[') + std::string(100000, ']'), {}, unreadable},
        {"a collection without a name", keyInfo, {Json{{"key", "K"}, {"data", {{"key", "K"}}}}}, unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_fake.setKeyInfo(c.keyInfo);
        m_fake.setCollections("users/5", c.collections);
        try {
            (void)list();
            ADD_FAILURE() << "listed";
        } catch (const AppError& error) {
            EXPECT_EQ(error, AppError::zotero(c.expected));
        }
    }

    // The fake still holds the nameless collection from the loop, but a refused key is reported
    // with its status and the service's message, not as unreadable data.
    try {
        (void)ZoteroWebLibraries(m_fake.client()).listWritableLibraries("revoked key");
        ADD_FAILURE() << "listed";
    } catch (const AppError& error) {
        EXPECT_EQ(error, AppError::zotero("Zotero Web API 请求失败（403）：Forbidden"));
    }
}

// Answers every collection request with a full page, forever.
class EndlessPagesHttpClient final : public HttpClient {
public:
    // Read after the listing has failed, which is why the test keeps its own shared pointer to the
    // client.
    int requests = 0;

protected:
    // Ignores the request, so the start offset has no effect on the page returned. The body
    // travels in the response, and the chunk handler is not called.
    HttpResponse perform(const HttpRequest&, const HttpChunkHandler&, std::stop_token) override {
        ++requests;
        HttpResponse response;
        response.statusCode = 200;
        Json page = Json::array();
        // 100 entries are as many as the listing asks for, so each page looks full and calls for
        // another. The repeated key does not end the reading.
        for (int i = 0; i < 100; ++i) {
            page.push_back(Json{{"key", "K"}, {"data", {{"key", "K"}, {"name", "n"}}}});
        }
        response.body = page.dump();
        return response;
    }
};

TEST(ZoteroWebLibrariesPagingTest, ServerThatNeverEndsItsListIsRefused) {
    const auto transport = std::make_shared<EndlessPagesHttpClient>();
    const ZoteroWebLibraries libraries(ZoteroWebAPIClient(transport, FakeZoteroWebAPI::apiBaseURL));
    try {
        (void)libraries.listCollections(libraryRoot(ZoteroLibraryType::user, 1, "个人文库", true), "k");
        ADD_FAILURE() << "listed";
    } catch (const AppError& error) {
        EXPECT_EQ(error, AppError::zotero("Zotero Web API 返回的列表过长，已停止读取。"));
    }
    // The limit is exact: maximumPages pages are fetched, and the error comes without asking for
    // one more. Without a limit the listing would not return.
    EXPECT_EQ(transport->requests, static_cast<int>(ZoteroWebLibraries::maximumPages));
}

} // namespace
} // namespace vellicor
