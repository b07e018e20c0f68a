#include "State/FolderActions.h"

#include "Domain/WorkflowViewPreferences.h"
#include "Pipeline/CoreServices.h"
#include "State/DesktopServices.h"
#include "State/LoadedDataConcern.h"
#include "State/MessagesConcern.h"
#include "State/OutputsConcern.h"
#include "State/PipelineStore.h"
#include "State/StateContext.h"
#include "State/WorkflowStore.h"
#include "Storage/AppDatabase.h"
#include "Storage/PDFCacheFolder.h"
#include "Storage/SettingsRepository.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <set>
#include <system_error>
#include <utility>

#include <QString>
#include <QUrl>

namespace vellicor {

namespace {

// Characters, not bytes: the longest-first order of the paths must not
// depend on how many bytes their letters take.
std::size_t cachedPathCharacterCount(const std::string& path) {
    return static_cast<std::size_t>(std::count_if(
        path.begin(), path.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

FolderActions::FolderActions(StateContext& context, OutputsConcern& outputs, LoadedDataConcern& loadedData)
    : m_context(context)
    , m_outputs(outputs)
    , m_loadedData(loadedData) {}

std::filesystem::path FolderActions::defaultOutputDirectory(const AppPaths& paths,
                                                            OutputDirectoryTarget target) {
    return target == OutputDirectoryTarget::pdf ? paths.reportsDirectory
                                                : paths.reportsDirectory / "Markdown";
}

QCoro::Task<> FolderActions::chooseOutputDirectory(OutputDirectoryTarget target) {
    const QString title = target == OutputDirectoryTarget::pdf ? QStringLiteral("选择 PDF 报告文件夹")
                                                               : QStringLiteral("选择 Markdown 报告文件夹");
    const auto chosen = co_await m_context.environment().desktop->chooseFolder(title);
    if (!chosen || chosen->isEmpty()) {
        co_return;
    }
    const std::string path = chosen->toStdString();
    m_outputs.update([&](OutputsState& fields) {
        if (target == OutputDirectoryTarget::pdf) {
            fields.pdfDirectoryPath = path;
        } else {
            fields.markdownDirectoryPath = path;
        }
    });
}

void FolderActions::revealReportsDirectory(OutputDirectoryTarget target) {
    const auto& fields = m_outputs.state();
    const std::string& typed =
        target == OutputDirectoryTarget::pdf ? fields.pdfDirectoryPath : fields.markdownDirectoryPath;
    const std::string path =
        typed.empty() ? defaultOutputDirectory(m_context.services().paths, target).string() : typed;
    m_context.environment().desktop->openURL(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void FolderActions::revealApplicationDataFolder() {
    const auto& folder = m_context.services().paths.appSupportDirectory;
    m_context.environment().desktop->openURL(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}

std::optional<std::vector<PaperBrowserColumn>>
FolderActions::toggledPaperColumns(const std::vector<PaperBrowserColumn>& columns,
                                   PaperBrowserColumn column) {
    if (std::find(columns.begin(), columns.end(), column) != columns.end()) {
        if (columns.size() < 2) {
            return std::nullopt;
        }
        std::vector<PaperBrowserColumn> remaining;
        std::copy_if(columns.begin(), columns.end(), std::back_inserter(remaining),
                     [&](PaperBrowserColumn shown) { return shown != column; });
        return remaining;
    }
    std::vector<PaperBrowserColumn> shown;
    for (const auto candidate : paperBrowserColumnAllCases()) {
        if (candidate == column || std::find(columns.begin(), columns.end(), candidate) != columns.end()) {
            shown.push_back(candidate);
        }
    }
    return shown;
}

void FolderActions::togglePaperBrowserColumn(PaperBrowserColumn column) {
    const auto workflowID = m_context.workflowStore().state().selectedWorkflowID;
    if (!workflowID) {
        return;
    }
    auto columns = toggledPaperColumns(m_context.pipelineStore().state().visiblePaperColumns, column);
    if (!columns) {
        return;
    }
    WorkflowViewPreferences preferences{*workflowID, *columns};
    m_context.pipelineStore().updateInPlace([&](PipelineStoreState& fields) {
        return replaceIfChanged(fields.visiblePaperColumns, preferences.visiblePaperColumns);
    });
    m_loadedData.update([&](LoadedDataState& fields) { fields.loadedWorkflowViewPreferences = preferences; });
    // Quick successive toggles each save the list of their moment; the last
    // save to finish wins, as with any later change.
    auto saving = saveViewPreferences(std::move(preferences), m_context.messages().owner());
}

QCoro::Task<> FolderActions::saveViewPreferences(WorkflowViewPreferences preferences, BannerOwner owner) {
    auto save = [database = m_context.services().database, preferences = std::move(preferences)](
                    std::stop_token) { database->settings().saveWorkflowViewPreferences(preferences); };
    const auto saved = co_await m_context.attempt(std::move(save));
    m_context.reportFailure(saved, owner);
}

std::vector<std::string> FolderActions::cleanupCachedPDFFiles(const PDFCacheFolder& cacheFolder,
                                                              const std::vector<std::string>& paths,
                                                              const std::string& workflowID) {
    std::vector<std::string> unique;
    std::set<std::string> seen;
    for (const auto& path : paths) {
        if (seen.insert(path).second) {
            unique.push_back(path);
        }
    }
    std::stable_sort(unique.begin(), unique.end(), [](const std::string& left, const std::string& right) {
        return cachedPathCharacterCount(left) > cachedPathCharacterCount(right);
    });

    std::vector<std::string> leftBehind;
    for (const auto& path : unique) {
        std::error_code error;
        const auto contained = cacheFolder.containedPath(path, workflowID);
        const std::filesystem::path target = contained ? *contained : std::filesystem::path(path);
        if (!target.is_absolute()) {
            continue;
        }
        const auto status = std::filesystem::symlink_status(target, error);
        if (error || !std::filesystem::exists(status)) {
            // Nothing there: nothing was left behind.
            continue;
        }
        // A stored row pointing outside the workflow's own folder, through a
        // link or at something that is no file is never followed.
        if (!contained || !std::filesystem::is_regular_file(status)) {
            leftBehind.push_back(path);
            continue;
        }
        if (!std::filesystem::remove(target, error) || error) {
            leftBehind.push_back(path);
        }
    }
    return leftBehind;
}

} // namespace vellicor
