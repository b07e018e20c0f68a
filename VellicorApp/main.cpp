// VellicorApp: for now the program prepares the application folders, builds
// the application's services (opening, migrating and seeding the database
// with the built-in catalogues) and reports what it found. The window and the
// tray arrive with the application state.
#include "Domain/AppSettings.h"
#include "Pipeline/CoreServices.h"
#include "Platform/MemoryAllocator.h"
#include "Storage/AppDatabase.h"
#include "Storage/AppPaths.h"
#include "Storage/SettingsRepository.h"

#include <exception>
#include <iostream>
#include <optional>

int main() {
    vellicor::tuneMemoryAllocator();
    try {
        const auto paths = vellicor::AppPaths::live();
        const auto services = vellicor::CoreServices::live(paths, std::nullopt);
        const auto settings = services.database->settings().loadAppSettings();
        std::cout << "Mosswick " << VELLICOR_VERSION << "\n"
                  << "应用数据目录: " << paths.appSupportDirectory.string() << "\n"
                  << "数据库: " << paths.databasePath.string() << "\n"
                  << "PDF 缓存: " << paths.paperPDFCacheDirectory.string() << "\n"
                  << "报告目录: " << paths.reportsDirectory.string() << "\n"
                  << "当前工作流: " << settings.selectedWorkflowID.value_or("（无）") << "\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "Failed to initialize app model: " << error.what() << "\n";
        return 1;
    }
}
