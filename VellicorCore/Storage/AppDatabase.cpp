/*
 * Opens the application's database, brings it up to date and gives access to its repositories. The
 * constructor sets up the connection, builds every repository on it, then migrates the schema and
 * seeds the default data and the two catalogs. After that the accessors merely hand out the
 * repositories, which all work over the one connection.
 */
#include "Storage/AppDatabase.h"

#include "Storage/CatalogRepository.h"
#include "Storage/CatalogSources.h"
#include "Storage/DashboardQueries.h"
#include "Storage/FullTextBudgetRepository.h"
#include "Storage/Internal/CatalogSeeding.h"
#include "Storage/Internal/DatabaseSchema.h"
#include "Storage/Internal/DefaultData.h"
#include "Storage/PaperBrowserQueries.h"
#include "Storage/PaperRepository.h"
#include "Storage/ReportRepository.h"
#include "Storage/RunRepository.h"
#include "Storage/SettingsRepository.h"
#include "Storage/SharedCredentialRepository.h"
#include "Storage/TrackingRepository.h"
#include "Storage/WorkflowRepository.h"
#include "Storage/ZoteroRepository.h"

namespace vellicor {

// Holds the repositories by value, so a single allocation creates them all. Each is constructed
// from the same connection, which therefore has to be initialised before this struct. A new
// repository needs a member, an initialiser here and an accessor below.
struct AppDatabase::Repositories {
    explicit Repositories(DatabaseConnection& database)
        : settings(database)
        , workflows(database)
        , papers(database)
        , runs(database)
        , reports(database)
        , fullTextBudget(database)
        , paperBrowser(database)
        , dashboard(database)
        , zotero(database)
        , tracking(database)
        , catalogs(database)
        , sharedCredentials(database) {}

    SettingsRepository settings;
    WorkflowRepository workflows;
    PaperRepository papers;
    RunRepository runs;
    ReportRepository reports;
    FullTextBudgetRepository fullTextBudget;
    PaperBrowserQueries paperBrowser;
    DashboardQueries dashboard;
    ZoteroRepository zotero;
    TrackingRepository tracking;
    CatalogRepository catalogs;
    SharedCredentialRepository sharedCredentials;
};

AppDatabase::AppDatabase(AppPaths paths, const CatalogSources& catalogs, NowFunction now)
    : m_connection(std::move(paths), std::move(now))
    , m_repositories(std::make_unique<Repositories>(m_connection)) {
    // Each step commits its own work and is repeatable, so a failure here
    // leaves a file the next opening completes.
    m_connection.withConnection([&](SQLiteDatabase& connection) {
        // The constructor's `paths` parameter was moved into the connection, so this local
        // deliberately hides it and reads the connection's own paths.
        const AppPaths& paths = m_connection.paths();
        // Runs first because the seeding steps write to tables the schema has to provide.
        DatabaseSchema::migrate(connection, paths);
        DefaultData::seedDefaultsIfNeeded(connection, paths);
        // Both catalog sources are dereferenced without a check, so the caller must set them.
        CatalogSeeding::seedJournalCatalogIfNeeded(connection, *catalogs.journals);
        CatalogSeeding::seedTopicCatalogIfNeeded(connection, *catalogs.topics);
    });
}

// Defined here because destroying the repositories needs the complete Repositories type, which
// exists only in this file.
AppDatabase::~AppDatabase() = default;

// As with the accessors below, each call returns the same object, and the reference is valid only
// while this AppDatabase lives. Work that outlasts the calling scope has to keep the database
// alive as well.
SettingsRepository& AppDatabase::settings() {
    return m_repositories->settings;
}

WorkflowRepository& AppDatabase::workflows() {
    return m_repositories->workflows;
}

PaperRepository& AppDatabase::papers() {
    return m_repositories->papers;
}

RunRepository& AppDatabase::runs() {
    return m_repositories->runs;
}

ReportRepository& AppDatabase::reports() {
    return m_repositories->reports;
}

FullTextBudgetRepository& AppDatabase::fullTextBudget() {
    return m_repositories->fullTextBudget;
}

PaperBrowserQueries& AppDatabase::paperBrowser() {
    return m_repositories->paperBrowser;
}

DashboardQueries& AppDatabase::dashboard() {
    return m_repositories->dashboard;
}

ZoteroRepository& AppDatabase::zotero() {
    return m_repositories->zotero;
}

TrackingRepository& AppDatabase::tracking() {
    return m_repositories->tracking;
}

CatalogRepository& AppDatabase::catalogs() {
    return m_repositories->catalogs;
}

SharedCredentialRepository& AppDatabase::sharedCredentials() {
    return m_repositories->sharedCredentials;
}

} // namespace vellicor
