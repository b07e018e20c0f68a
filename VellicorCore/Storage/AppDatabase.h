#pragma once

#include "Platform/Clock.h"
#include "Storage/AppPaths.h"
#include "Storage/DatabaseConnection.h"

#include <memory>
#include <utility>

namespace vellicor {

struct CatalogSources;
class CatalogRepository;
class DashboardQueries;
class FullTextBudgetRepository;
class PaperBrowserQueries;
class PaperRepository;
class ReportRepository;
class RunRepository;
class SettingsRepository;
class SharedCredentialRepository;
class TrackingRepository;
class WorkflowRepository;
class ZoteroRepository;

// The application database: one SQLite file and its one connection
// (DatabaseConnection), which admits one caller at a time. The record
// operations live in one class per kind of record, each reached from here
// and running its work on the connection beneath, never on this object.
// Thread-safe.
class AppDatabase {
public:
    // Opens (creating when missing) the file at `paths.databasePath`, migrates
    // it, seeds the default data and imports the catalogues that changed.
    // Blocks; throws the first failing step's error (AppError). `now` stamps
    // the rows the record operations write.
    AppDatabase(AppPaths paths, const CatalogSources& catalogs, NowFunction now = systemNow());
    ~AppDatabase();
    AppDatabase(const AppDatabase&) = delete;
    AppDatabase& operator=(const AppDatabase&) = delete;

    const AppPaths& paths() const { return m_connection.paths(); }
    // The injected clock.
    Date now() const { return m_connection.now(); }

    // The connection's withConnection and withTransaction (see DatabaseConnection).
    template <class Work>
    auto withConnection(Work&& work) {
        return m_connection.withConnection(std::forward<Work>(work));
    }
    template <class Work>
    auto withTransaction(Work&& work) {
        return m_connection.withTransaction(std::forward<Work>(work));
    }

    SettingsRepository& settings();                  // settings, paper-browser columns
    WorkflowRepository& workflows();                 // workflows, their configuration and lifecycle
    PaperRepository& papers();                       // paper rows
    RunRepository& runs();                           // runs, digest jobs, model attempts, recovery
    ReportRepository& reports();                     // reports and deliveries
    FullTextBudgetRepository& fullTextBudget();      // Unpaywall budget, PDF host protection
    PaperBrowserQueries& paperBrowser();             // the paper browser's reads
    DashboardQueries& dashboard();                   // the dashboard's reads
    ZoteroRepository& zotero();                      // Zotero save and sync records
    TrackingRepository& tracking();                  // tracked research questions and their imports
    CatalogRepository& catalogs();                   // journal and topic catalogue browsing
    SharedCredentialRepository& sharedCredentials(); // which keyring account holds each credential

private:
    struct Repositories;

    DatabaseConnection m_connection;
    std::unique_ptr<Repositories> m_repositories;
};

// A shared handle on one part of the database that keeps the whole database
// open while it lives, for a service that takes only that part:
// `sharedPart(database, &AppDatabase::sharedCredentials)`.
template <class Part>
std::shared_ptr<Part> sharedPart(const std::shared_ptr<AppDatabase>& database, Part& (AppDatabase::*part)()) {
    return std::shared_ptr<Part>(database, &((*database).*part)());
}

} // namespace vellicor
