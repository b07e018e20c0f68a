// VellicorApp: for now the program prepares the application folders, opens
// (creating, migrating and seeding) the application database with the
// built-in catalogues, and reports what it found. The window and the tray
// arrive with the application state.
#include "Domain/AppSettings.h"
#include "Platform/AppError.h"
#include "Platform/MemoryAllocator.h"
#include "Platform/ResourceLocator.h"
#include "Retrieval/JournalCatalogResourceLoader.h"
#include "Retrieval/TopicCatalogResourceLoader.h"
#include "Storage/AppDatabase.h"
#include "Storage/AppPaths.h"
#include "Storage/CatalogSources.h"
#include "Storage/SettingsRepository.h"

#include <exception>
#include <iostream>

int main() {
    vellicor::tuneMemoryAllocator();
    try {
        const auto paths = vellicor::AppPaths::live();
        // Complete catalogue files placed in the application folder's
        // Resources take the place of the abridged built-in ones.
        const auto resources = vellicor::ResourceLocator::standard(paths.appSupportDirectory / "Resources");
        const vellicor::CatalogSources catalogs{
            std::make_shared<vellicor::JournalCatalogResourceLoader>(resources),
            std::make_shared<vellicor::TopicCatalogResourceLoader>(resources)};
        vellicor::AppDatabase database(paths, catalogs);
        const auto settings = database.settings().loadAppSettings();
        std::cout << "Mosswick " << VELLICOR_VERSION << "\n"
                  << "应用数据目录: " << paths.appSupportDirectory.string() << "\n"
                  << "数据库: " << paths.databaseURL.string() << "\n"
                  << "PDF 缓存: " << paths.paperPDFCacheDirectory.string() << "\n"
                  << "报告目录: " << paths.reportsDirectory.string() << "\n"
                  << "当前工作流: " << settings.selectedWorkflowID.value_or("（无）") << "\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "Failed to initialize app model: " << error.what() << "\n";
        return 1;
    }
}
