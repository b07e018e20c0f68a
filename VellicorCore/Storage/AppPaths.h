#pragma once

#include <filesystem>
#include <optional>

namespace vellicor {

// Where the user's folders are: the process environment by default, explicit
// folders in tests.
struct AppPathsEnvironment {
    std::filesystem::path home;
    std::optional<std::filesystem::path> dataHome;   // XDG_DATA_HOME
    std::optional<std::filesystem::path> configHome; // XDG_CONFIG_HOME

    // HOME (else the password database), XDG_DATA_HOME and XDG_CONFIG_HOME;
    // relative XDG values are ignored, as the XDG rules require.
    static AppPathsEnvironment fromProcess();
};

// Where the application keeps its files. Built once at start-up; building it
// creates the three folders.
struct AppPaths {
    std::filesystem::path appSupportDirectory;    // <data home>/Vellicor
    std::filesystem::path databasePath;           // <app folder>/app.db
    std::filesystem::path reportsDirectory;       // <documents>/Vellicor Reports
    std::filesystem::path paperPDFCacheDirectory; // <app folder>/PaperPDFCache

    // "chatgpt_accounts.json" in the application folder.
    std::filesystem::path chatGPTAccountsPath() const {
        return appSupportDirectory / "chatgpt_accounts.json";
    }
    // The downloaded copy of the model library.
    std::filesystem::path modelCatalogPath() const { return appSupportDirectory / "model_catalog.json"; }

    // Resolves the folders and creates the application folder, the reports
    // folder and the PDF cache, in that order. The application folder and the
    // PDF cache are the owner's alone (0700; an existing one open to others
    // is tightened); the reports folder keeps the user's defaults. Throws the file system's error
    // (std::filesystem::filesystem_error) on the first folder that cannot be made.
    static AppPaths live(const AppPathsEnvironment& environment = AppPathsEnvironment::fromProcess());

    // The documents folder: XDG_DOCUMENTS_DIR from user-dirs.dirs, else ~/Documents.
    static std::filesystem::path documentsDirectory(const AppPathsEnvironment& environment);

    bool operator==(const AppPaths&) const = default;
};

} // namespace vellicor
