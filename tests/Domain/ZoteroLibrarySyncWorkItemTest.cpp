#include "Domain/ZoteroLibrarySyncWorkItem.h"

#include "Platform/Json.h"
#include "Platform/Timestamp.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

PaperRecord paper() {
    PaperRecord record;
    record.id = 42;
    record.workflowID = "WF-1";
    record.openAlexID = "W42";
    record.issn = "1234-5678";
    record.citation.title = "标题";
    record.citation.url = "https://example.org/w42";
    record.firstSeenAt = *parseTimestamp("2024-05-01T08:30:15.123Z");
    record.lastSeenAt = record.firstSeenAt;
    record.createdAt = record.firstSeenAt;
    record.updatedAt = record.firstSeenAt;
    return record;
}

TEST(ZoteroLibrarySyncWorkItemTest, IdentityAndJSONForm) {
    ZoteroLibrarySyncWorkItem fresh{paper(), std::nullopt};
    EXPECT_EQ(fresh.id(), "42:new");
    EXPECT_FALSE(toJSON(fresh).contains("syncRecord"));
    EXPECT_EQ(decodeJSONStrict<ZoteroLibrarySyncWorkItem>(encodeJSON(fresh)), fresh);

    ZoteroLibrarySyncRecord record;
    record.workflowID = "WF-1";
    record.paperID = 42;
    record.libraryID = 5;
    record.status = ZoteroLibrarySyncStatus::success;
    record.updatedAt = *parseTimestamp("2024-05-02T08:30:15.123Z");
    const ZoteroLibrarySyncWorkItem synced{paper(), record};
    EXPECT_EQ(synced.id(), "42:WF-1:42:user:5:root");
    EXPECT_EQ(decodeJSONStrict<ZoteroLibrarySyncWorkItem>(encodeJSON(synced)), synced);

    Json brokenPaper = toJSON(synced);
    brokenPaper["paper"].erase("fullTextStatus");
    EXPECT_THROW(jsonValue<ZoteroLibrarySyncWorkItem>(brokenPaper), JSONDecodeError);
    EXPECT_THROW(decodeJSONStrict<ZoteroLibrarySyncWorkItem>(R"({"syncRecord": null})"), JSONDecodeError);
}

} // namespace
} // namespace vellicor
