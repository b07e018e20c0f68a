// Writes the installed menu entry at build time: the template with its Exec
// placeholder replaced by the installed program's path, quoted by the same
// function that writes the autostart entry, so a prefix holding spaces,
// quotes, '$', '`', '\' or '%' still starts the program.
//
//   vellicor-desktop-entry <template> <output> <program path>

#include "Platform/DesktopEntryExec.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    constexpr std::string_view placeholder = "@VELLICOR_DESKTOP_EXEC@";
    if (argc != 4) {
        std::fprintf(stderr, "用法：vellicor-desktop-entry <模板> <输出> <程序路径>\n");
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    const std::size_t at = text.find(placeholder);
    if (!input || at == std::string::npos) {
        std::fprintf(stderr, "无法读取菜单项模板 %s。\n", argv[1]);
        return 1;
    }
    const auto exec = vellicor::desktopEntryExecValue(argv[3]);
    if (!exec) {
        std::fprintf(stderr, "程序路径 %s 无法写入菜单项。\n", argv[3]);
        return 1;
    }
    std::string entry = text;
    entry.replace(at, placeholder.size(), *exec);
    std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
    output << entry;
    output.close();
    if (!output) {
        std::fprintf(stderr, "无法写入菜单项 %s。\n", argv[2]);
        return 1;
    }
    return 0;
}
