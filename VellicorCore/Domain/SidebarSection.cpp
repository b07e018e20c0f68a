/*
 * Maps each page of the main window to two fixed texts, its title and its symbol name. Both
 * lookups are plain switches over the same enum and share no state, so a new page needs a case in
 * each. The returned views point at string literals, which live as long as the program, so callers
 * may keep them.
 */
#include "Domain/SidebarSection.h"

namespace vellicor {

std::string_view sidebarSectionTitle(SidebarSection section) {
    switch (section) {
    case SidebarSection::dashboard:
        return "仪表盘";
    case SidebarSection::journals:
        return "文献订阅";
    case SidebarSection::research:
        return "报告定制";
    case SidebarSection::model:
        return "分析模型";
    case SidebarSection::outputs:
        return "推送与导出";
    case SidebarSection::database:
        return "文献库";
    case SidebarSection::history:
        return "报告记录";
    case SidebarSection::advanced:
        return "应用设置";
    case SidebarSection::account:
        return "云端服务";
    }
    // Reached only by a value outside the named pages; the caller then gets an empty view instead
    // of undefined behaviour.
    return {};
}

std::string_view sidebarSectionSymbolName(SidebarSection section) {
    switch (section) {
    case SidebarSection::dashboard:
        return "chart.bar.doc.horizontal";
    case SidebarSection::journals:
        return "list.bullet.rectangle.portrait";
    case SidebarSection::research:
        return "scope";
    case SidebarSection::model:
        return "brain";
    case SidebarSection::outputs:
        return "square.and.arrow.down";
    case SidebarSection::database:
        return "tray.full";
    case SidebarSection::history:
        return "clock.arrow.circlepath";
    case SidebarSection::advanced:
        return "gearshape";
    case SidebarSection::account:
        return "person.crop.circle";
    }
    return {};
}

} // namespace vellicor
