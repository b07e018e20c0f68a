#include "Domain/OpenAIImageURL.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

TEST(OpenAIImageURLTest, JSONForm) {
    const OpenAIImageURL image{"data:image/png;base64,iVBORw0KGgo="};
    EXPECT_EQ(encodeJSON(image), R"({"url":"data:image\/png;base64,iVBORw0KGgo="})");
    EXPECT_EQ(decodeJSONStrict<OpenAIImageURL>(encodeJSON(image)), image);
    EXPECT_THROW(decodeJSONStrict<OpenAIImageURL>("{}"), JSONDecodeError);
}

} // namespace
} // namespace vellicor
