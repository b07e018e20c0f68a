/*
 * Pins the sidebar pages and the report history tabs: their order, stored text and what the user
 * sees. One table row per page ties the enum value to its id, Chinese title and symbol name, and
 * the loop walks it in step with enumAllCases. Adding, removing or moving a page therefore means
 * changing the table at the same position.
 */
#include "Domain/SidebarSection.h"
#include "Domain/ReportHistoryTab.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace vellicor {
namespace {

TEST(SidebarSectionTest, NinePagesInDeclarationOrderWithTitlesAndSymbols) {
    const struct {
        SidebarSection section;
        std::string_view id;
        std::string_view title;
        std::string_view symbol;
    } cases[] = {
        {SidebarSection::dashboard, "dashboard", "仪表盘", "chart.bar.doc.horizontal"},
        {SidebarSection::journals, "journals", "文献订阅", "list.bullet.rectangle.portrait"},
        {SidebarSection::research, "research", "报告定制", "scope"},
        {SidebarSection::model, "model", "分析模型", "brain"},
        {SidebarSection::outputs, "outputs", "推送与导出", "square.and.arrow.down"},
        {SidebarSection::database, "database", "文献库", "tray.full"},
        {SidebarSection::history, "history", "报告记录", "clock.arrow.circlepath"},
        {SidebarSection::advanced, "advanced", "应用设置", "gearshape"},
        {SidebarSection::account, "account", "云端服务", "person.crop.circle"},
    };
    const auto all = enumAllCases<SidebarSection>();
    // Has to stop the test on a mismatch, because the loop indexes the table by the enum's count
    // and would read past its end.
    ASSERT_EQ(all.size(), std::size(cases));
    for (std::size_t index = 0; index < all.size(); ++index) {
        const auto& c = cases[index];
        SCOPED_TRACE(c.id);
        EXPECT_EQ(all[index], c.section);
        EXPECT_EQ(enumText(c.section), c.id);
        EXPECT_EQ(enumFromText<SidebarSection>(c.id), c.section);
        EXPECT_EQ(sidebarSectionTitle(c.section), c.title);
        EXPECT_EQ(sidebarSectionSymbolName(c.section), c.symbol);
    }
    // Lookup is case-sensitive, and unknown text gives nullopt rather than a default page.
    EXPECT_EQ(enumFromText<SidebarSection>("Dashboard"), std::nullopt);
    EXPECT_EQ(enumFromText<SidebarSection>(""), std::nullopt);
}

// For these tabs the enum text is itself the Chinese label, unlike the sidebar pages, whose ids
// and titles are separate.
TEST(SidebarSectionTest, HistoryTabsAreReportsThenRuns) {
    EXPECT_EQ(enumAllCases<ReportHistoryTab>(),
              (std::vector{ReportHistoryTab::reports, ReportHistoryTab::runs}));
    EXPECT_EQ(enumText(ReportHistoryTab::reports), "报告");
    EXPECT_EQ(enumText(ReportHistoryTab::runs), "运行记录");
}

} // namespace
} // namespace vellicor
