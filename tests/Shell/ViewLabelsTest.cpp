/*
 * Compares viewLabel with written-out tables of the words shown for each output kind and each run
 * kind.
 */
#include "Shell/ViewLabels.h"

#include "Platform/EnumText.h"

#include <array>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// Every case has its word, and a case added later without one fails here.
TEST(ViewLabelsTest, NamesEveryOutputKind) {
    const std::array cases{
        std::pair{OutputKind::pdf, QStringLiteral("PDF")},
        std::pair{OutputKind::markdown, QStringLiteral("Markdown")},
        std::pair{OutputKind::printer, QStringLiteral("打印机")},
        std::pair{OutputKind::notion, QStringLiteral("Notion")},
    };
    // Checked before the loop, which visits only the rows written here: a fifth kind would give 5
    // against 4 and stop the test, where the loop alone would still pass.
    ASSERT_EQ(enumAllCases<OutputKind>().size(), cases.size());
    for (const auto& [kind, label] : cases) {
        SCOPED_TRACE(std::string(enumText(kind)));
        EXPECT_EQ(viewLabel(kind), label);
    }
}

// Works like the test above, with the size check guarding the four run kinds. The trace names the
// kind, as a label mismatch alone would not.
TEST(ViewLabelsTest, NamesEveryRunKind) {
    const std::array cases{
        std::pair{RunKind::fetch, QStringLiteral("抓取")},
        std::pair{RunKind::trackingImport, QStringLiteral("主动追踪入库")},
        std::pair{RunKind::digest, QStringLiteral("摘要")},
        std::pair{RunKind::deliver, QStringLiteral("投递")},
    };
    ASSERT_EQ(enumAllCases<RunKind>().size(), cases.size());
    for (const auto& [kind, label] : cases) {
        SCOPED_TRACE(std::string(enumText(kind)));
        EXPECT_EQ(viewLabel(kind), label);
    }
}

} // namespace
} // namespace vellicor
