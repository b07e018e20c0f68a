#pragma once

#include "Platform/EnumText.h"

#include <string_view>
#include <utility>

namespace vellicor {

// The pages of the main window, in declaration order (which is not the
// sidebar's order). The stored text is the page's id.
enum class SidebarSection {
    dashboard,
    journals,
    research,
    model,
    outputs,
    database,
    history,
    advanced,
    account
};

template <>
struct EnumTextTable<SidebarSection> {
    static constexpr std::pair<SidebarSection, std::string_view> entries[] = {
        {SidebarSection::dashboard, "dashboard"}, {SidebarSection::journals, "journals"},
        {SidebarSection::research, "research"},   {SidebarSection::model, "model"},
        {SidebarSection::outputs, "outputs"},     {SidebarSection::database, "database"},
        {SidebarSection::history, "history"},     {SidebarSection::advanced, "advanced"},
        {SidebarSection::account, "account"},
    };
};

// The page's Chinese title: the sidebar row, the window title and the page
// named in feedback diagnostics.
std::string_view sidebarSectionTitle(SidebarSection section);

// The name of the page's symbol; the shell maps it to an icon of its theme.
std::string_view sidebarSectionSymbolName(SidebarSection section);

} // namespace vellicor
