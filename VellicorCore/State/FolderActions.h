#pragma once

#include "Domain/PaperBrowserColumn.h"
#include "State/BannerOwner.h"
#include "State/OutputDirectoryTarget.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace vellicor {

class LoadedDataConcern;
class OutputsConcern;
class PDFCacheFolder;
class StateContext;
struct AppPaths;
struct WorkflowViewPreferences;

// The actions of the state that touch report folders and the paper table's
// layout: the folder chooser and the file browser (through the desktop
// services), the column toggles, and the removal of a deleted workflow's
// cached PDFs. Main thread only, apart from cleanupCachedPDFFiles.
class FolderActions {
public:
    FolderActions(StateContext& context, OutputsConcern& outputs, LoadedDataConcern& loadedData);
    FolderActions(const FolderActions&) = delete;
    FolderActions& operator=(const FolderActions&) = delete;

    // Lets the user choose the target's folder and puts the choice into the
    // output editor; nothing changes when the chooser is cancelled. Nothing
    // is stored here: the folder is saved with the workflow.
    QCoro::Task<> chooseOutputDirectory(OutputDirectoryTarget target);

    // Opens the target's folder in the file browser: the editor's path as
    // typed, or the default folder when the field is empty. A folder that
    // cannot be opened opens nothing.
    void revealReportsDirectory(OutputDirectoryTarget target);
    // Opens the application's data folder in the file browser.
    void revealApplicationDataFolder();

    // Shows or hides one column of the paper table of the selected workflow
    // at once and saves the choice in the background (a failed save leaves
    // the table as shown and says why). The last visible column stays.
    void togglePaperBrowserColumn(PaperBrowserColumn column);

    // The visible columns after toggling `column`: hiding removes it
    // (nothing when it is the only column left); showing puts it in its
    // place among the configurable columns and drops any column outside them.
    static std::optional<std::vector<PaperBrowserColumn>>
    toggledPaperColumns(const std::vector<PaperBrowserColumn>& columns, PaperBrowserColumn column);

    // The default folders: the reports folder for PDF, its "Markdown" folder
    // for Markdown.
    static std::filesystem::path defaultOutputDirectory(const AppPaths& paths, OutputDirectoryTarget target);

    // Removes the cached PDFs of a deleted workflow, each path once, longest
    // first. Only a regular file whose path lies inside the workflow's cache
    // folder (no symbolic link on the way) is removed; a path where nothing
    // exists is skipped. Returns, in that order, the paths left behind: those
    // whose removal failed and those pointing at something outside the
    // folder or at no regular file. Blocks on the file system; any thread.
    static std::vector<std::string> cleanupCachedPDFFiles(const PDFCacheFolder& cacheFolder,
                                                          const std::vector<std::string>& paths,
                                                          const std::string& workflowID);

private:
    QCoro::Task<> saveViewPreferences(WorkflowViewPreferences preferences, BannerOwner owner);

    StateContext& m_context;
    OutputsConcern& m_outputs;
    LoadedDataConcern& m_loadedData;
};

} // namespace vellicor
