/*
 * Checks that a Zotero collection target keeps all its fields through JSON and that none may be
 * missing.
 */
#include "Domain/ZoteroCollectionTarget.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

TEST(ZoteroCollectionTargetTest, JSONForm) {
    const ZoteroCollectionTarget target{"C12", "待读", "我的文库", 2, true};
    const auto json = toJSON(target);
    EXPECT_EQ(
        json,
        Json::parse(
            R"({"id": "C12", "name": "待读", "libraryName": "我的文库", "level": 2, "filesEditable": true})"));
    EXPECT_EQ(decodeJSONStrict<ZoteroCollectionTarget>(encodeJSON(target)), target);
    // The keys come from the encoded target, so a newly written field is tested as required
    // without changing this loop.
    for (auto it = json.begin(); it != json.end(); ++it) {
        SCOPED_TRACE(it.key());
        Json missing = json;
        missing.erase(it.key());
        EXPECT_THROW(jsonValue<ZoteroCollectionTarget>(missing), JSONDecodeError);
    }
}

} // namespace
} // namespace vellicor
