// VellicorApp: for now the program prepares the application folders and
// opens the database file, then reports where everything lives. The window
// and the tray arrive with the application state.
#include "Platform/AppError.h"
#include "Storage/AppPaths.h"
#include "Storage/SQLiteDatabase.h"

#include <exception>
#include <iostream>

int main() {
    try {
        const auto paths = vellicor::AppPaths::live();
        vellicor::SQLiteDatabase database(paths.databaseURL);
        std::cout << "Mosswick " << VELLICOR_VERSION << "\n"
                  << "应用数据目录: " << paths.appSupportDirectory.string() << "\n"
                  << "数据库: " << paths.databaseURL.string() << "\n"
                  << "PDF 缓存: " << paths.paperPDFCacheDirectory.string() << "\n"
                  << "报告目录: " << paths.reportsDirectory.string() << "\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "Failed to initialize app model: " << error.what() << "\n";
        return 1;
    }
}
