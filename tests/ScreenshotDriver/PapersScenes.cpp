/*
 * Builds the pictures of the papers page, its Zotero sheet and the Zotero library picker. Six
 * sample papers go into a PapersSceneState, whose present() runs the real presenter; papersScene()
 * applies the result to the page and papersSheetScene() applies the Zotero part to the sheet.
 * Their actions come from the shared sceneModel(), while the displayed values stay in the scene's
 * own copy, so a scene can alter them freely before presenting. The picker instead reads an
 * AppModel of its own, which it owns together with a scratch folder.
 */
#include "SceneModel.h"
#include "ScreenshotScene.h"

#include "Domain/DailyReport.h"
#include "Domain/DeliveryRecord.h"
#include "Domain/PaperRecord.h"
#include "Domain/SharedCredentialKind.h"
#include "Shell/ShellDesktopServices.h"
#include "Shell/WorkspaceTheme.h"
#include "State/AppModel.h"
#include "State/ModelEditorState.h"
#include "State/PipelineStoreState.h"
#include "State/StartupState.h"
#include "State/ZoteroConcern.h"
#include "State/ZoteroState.h"
#include "Storage/AppPaths.h"
#include "Views/Outputs/ZoteroLibraryPickerSheet.h"
#include "Views/Papers/PapersPage.h"
#include "Views/Papers/PapersPresenter.h"
#include "Views/Papers/PapersZoteroSheet.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QPalette>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QVBoxLayout>

namespace vellicor::screenshots {
namespace {

// The sheet's controls over the scene state; a picture presses none.
PapersZoteroSheet::Actions papersSceneSheetActions() {
    auto& model = sceneModel();
    // The last action is an empty callback, so it does nothing when called.
    return {model.zoteroLibraryChoice(), model.zotero(), model.storedCredentials(), [] {}};
}

// 2026-12-17 09:30 in Shanghai.
Date papersSceneNow() {
    // The sample times are counted back from this fixed instant, so they come out the same on
    // every run.
    return dateFromMilliseconds(1'797'471'000'000);
}

std::vector<PaperRecord> papersScenePapers() {
    struct Row {
        const char* title;
        const char* authors;
        const char* journal;
        const char* date;
        PaperState state;
        FullTextStatus fullText;
    };
    // The order matters: scenes choose a paper by its index here, and their names describe that
    // row, such as index 2 for the paper without an open PDF. Each row has a different full-text
    // status. Add new rows at the end.
    const std::vector<Row> rows{
        {"Cortical maps of visual attention in mouse V1", "Li, Wang, Zhao", "Nature Neuroscience",
         "2026-12-10", PaperState::delivered, FullTextStatus::cached},
        {"Hippocampal replay during sleep predicts memory consolidation", "Smith, Okafor", "Neuron",
         "2026-12-08", PaperState::queued, FullTextStatus::unchecked},
        {"A connectome of the larval zebrafish hindbrain", "Garcia", "Cell", "2026-12-05",
         PaperState::analysisFailed, FullTextStatus::noOAPDF},
        {"Dopamine ramps encode value in a foraging task", "Chen, Müller", "eLife", "2026-12-01",
         PaperState::deliveryFailed, FullTextStatus::dailyBudgetExceeded},
        {"Thalamocortical loops in working memory", "Kim", "Science", "", PaperState::analyzing,
         FullTextStatus::noDOI},
        {"Glial signalling shapes synaptic plasticity", "Rossi, Dubois", "Journal of Neuroscience",
         "2026-11-20", PaperState::delivered, FullTextStatus::downloadFailed},
    };
    std::vector<PaperRecord> papers;
    std::int64_t id = 100;
    for (const auto& row : rows) {
        PaperRecord paper;
        // Incremented before use, so the rows get ids 101 to 106, and index 0 is paper 101.
        paper.id = ++id;
        paper.workflowID = "w1";
        paper.citation.title = row.title;
        paper.citation.authors = row.authors;
        paper.citation.journal = row.journal;
        paper.issn = "1097-6256";
        // An empty date, as in the fifth row, leaves the publication date unset and gives only the
        // year, so that case is pictured too.
        if (*row.date) {
            paper.citation.publicationDate = row.date;
        } else {
            paper.publicationYear = 2026;
        }
        paper.volume = "29";
        paper.issue = "12";
        paper.firstPage = "1401";
        paper.lastPage = "1412";
        paper.citation.doi = "10.1038/s41593-026-0" + std::to_string(id);
        // Reads the DOI just set above; the order of these two lines must stay, because the DOI is
        // an optional. The first paper gets 10.1038/s41593-026-0101.
        paper.citation.url = "https://doi.org/" + *paper.citation.doi;
        paper.abstract = "We recorded population activity across layers and found that attention sharpens "
                         "tuning through a thalamic gate.";
        paper.state = row.state;
        paper.fullTextStatus = row.fullText;
        // 30 hours further back for each row: paper 101 was first seen 30 hours before now, at
        // 03:30 on 16 December in Shanghai, and paper 106 was seen 180 hours before. The list thus
        // runs from newest to oldest.
        paper.firstSeenAt = papersSceneNow() - std::chrono::hours(30 * (id - 100));
        if (row.state == PaperState::delivered) {
            paper.pushedAt = papersSceneNow() - std::chrono::hours(2);
        }
        if (row.state == PaperState::analysisFailed) {
            paper.lastError = "模型没有返回可用的分析结果。";
        }
        // Only the first row is cached, so the file name 101.pdf is written out to match its id.
        // Another cached row would need a name of its own. The download 20 hours ago falls after
        // the paper was first seen and before it was pushed 2 hours ago.
        if (row.fullText == FullTextStatus::cached) {
            paper.cachedPDFPath = "/home/user/.local/share/Mosswick/pdf/101.pdf";
            paper.cachedPDFFileName = "101.pdf";
            paper.cachedPDFByteSize = 2'345'678;
            paper.fullTextPageCount = 14;
            paper.cachedPDFDownloadedAt = papersSceneNow() - std::chrono::hours(20);
            paper.fullTextCheckedAt = papersSceneNow() - std::chrono::hours(20);
            paper.sourcePDFURL = "https://www.nature.com/articles/101.pdf";
            paper.sourceLandingURL = "https://www.nature.com/articles/101";
            paper.trackingRecommendation = "与你的视觉注意课题直接相关，方法可复用。";
        }
        papers.push_back(std::move(paper));
    }
    return papers;
}

// What the page reads, as the concerns' own fields, after the launch.
struct PapersSceneState {
    PipelineStoreState pipeline;
    // Set as after the launch, so the page is not presented as still starting up.
    StartupState startup{.isBootstrappingApp = false};
    ZoteroState zotero;
    ModelEditorState modelEditor;
    QTimeZone zone = QTimeZone("Asia/Shanghai");

    // Works the view out afresh on each call, so changes made to the fields up to that point are
    // included.
    PapersPageView present() const {
        return PapersPresenter::present({pipeline, startup, zotero, modelEditor}, std::nullopt, zone);
    }
};

PapersSceneState papersSceneState(std::size_t selected) {
    PapersSceneState scene;
    auto& pipeline = scene.pipeline;
    auto papers = papersScenePapers();
    // The index is not checked, so it must be from 0 to 5.
    pipeline.selectedPaperID = papers[selected].id;
    auto& stats = pipeline.paperBrowserStats;
    // Written by hand and not counted from the sample papers: the totals stand for a pool far
    // larger than the six that are listed.
    stats.totalCount = 1284;
    stats.cachedPDFCount = 312;
    stats.checkedUnpaywallCount = 906;
    stats.analysisFailedCount = 3;
    stats.deliveryFailedCount = 1;
    ZoteroSaveRecord saved;
    saved.paperID = papers[0].id;
    saved.status = ZoteroSaveStatus::success;
    saved.savedAt = papersSceneNow() - std::chrono::hours(3);
    // Records are keyed by the paper's own id. Paper 101 is saved and paper 103 has failed,
    // whichever paper is selected, so the list holds both results.
    pipeline.zoteroSaveRecordsByPaperID[saved.paperID] = saved;
    ZoteroSaveRecord failed;
    failed.paperID = papers[2].id;
    failed.status = ZoteroSaveStatus::failed;
    pipeline.zoteroSaveRecordsByPaperID[failed.paperID] = failed;
    // Only the first paper has a report and deliveries. The other selections leave these fields at
    // their defaults, so they also picture a paper without a report.
    if (selected == 0) {
        pipeline.selectedPaperZoteroSaveRecord = saved;
        DailyReport report;
        report.id = 41;
        report.title = "神经科学日报 · 2026年12月16日";
        report.pdfPath = "/home/user/Reports/41.pdf";
        ReportEntry entry;
        entry.analysisSource = AnalysisInputMode::fullTextPDF;
        entry.analysis.shortHook = "注意力通过丘脑门控锐化了 V1 的调谐。";
        report.entries = {entry};
        pipeline.selectedPaperReports = {report};
        DeliveryRecord pdf;
        pdf.id = 1;
        pdf.outputKind = OutputKind::pdf;
        pdf.status = DeliveryStatus::succeeded;
        DeliveryRecord notion;
        notion.id = 2;
        notion.outputKind = OutputKind::notion;
        notion.status = DeliveryStatus::failed;
        // The key has to equal report.id above. One report gets a delivery that succeeded and one
        // that failed, so both appear side by side.
        pipeline.selectedPaperDeliveriesByReportID[41] = {pdf, notion};
    }
    // Moved last, because the selected id and the save records above still read from the papers.
    pipeline.paperBrowserPapers = std::move(papers);
    return scene;
}

PapersSceneState papersSceneEmpty() {
    PapersSceneState scene;
    scene.zone = QTimeZone::utc();
    // The filter and search text are set while the paper list stays empty and the total is 1284,
    // so the page has papers in its pool but none that match.
    scene.pipeline.paperFilter = PaperPoolFilter::deliveryFailed;
    scene.pipeline.paperSearchText = "zebrafish";
    scene.pipeline.paperBrowserStats.totalCount = 1284;
    return scene;
}

QWidget* papersScene(const PapersSceneState& scene) {
    auto& model = sceneModel();
    // The page gets its actions from the shared model but its values only from the scene, through
    // apply() below.
    auto* page = new PapersPage({model.paperBrowser(), model.folderActions(), model.retryOperations(),
                                 model.reportHistory(), model.zoteroPaperSave(), sceneDesktop(),
                                 papersSceneSheetActions()});
    page->apply(scene.present());
    return detailColumnScene(page);
}

// The Zotero sheet alone, drawn as a plain widget.
QWidget* papersSheetScene(const PapersSceneState& scene) {
    auto* sheet = new PapersZoteroSheet(papersSceneSheetActions());
    // The sheet is fed from the whole page's view, so it shows what the page would show for the
    // same state.
    const auto view = scene.present();
    sheet->apply(view.zoteroInfo, view.zoteroSync, view.zoteroKeyDraft);
    return sheet;
}

// Makes the temporary folder a QObject, so that it can be a child of the sheet and be removed with
// it.
class ScratchFolder final : public QObject {
public:
    QTemporaryDir folder;
};

// The library picker over a state of its own (in a scratch folder) whose
// list was read before: a personal library, a group and nested collections.
QWidget* zoteroLibraryPickerScene(bool loading) {
    auto folder = std::make_unique<ScratchFolder>();
    AppPathsEnvironment folders;
    folders.home = folder->folder.path().toStdString();
    auto model = AppModel::live(std::make_shared<ShellDesktopServices>([](const QUrl&) {}), folders);
    // A library itself has no collection key, an empty path and depth 0. A collection repeats its
    // library's type and id and adds a key, a path and a depth that equals the number of path
    // parts: "城市研究 / 热岛效应" has depth 2.
    const auto target = [](ZoteroLibraryType type, std::int64_t id, std::string name,
                           std::optional<std::string> key, std::string path, std::int64_t depth) {
        return ZoteroLibraryTarget{type, id, std::move(name), true, true, std::move(key), std::move(path),
                                   depth};
    };
    model->zotero().update([&](ZoteroState& state) {
        state.zoteroAvailableLibraries = {
            target(ZoteroLibraryType::user, 1, "个人文库", std::nullopt, "", 0),
            target(ZoteroLibraryType::user, 1, "个人文库", "AB12CD34", "城市研究", 1),
            target(ZoteroLibraryType::user, 1, "个人文库", "EF56GH78", "城市研究 / 热岛效应", 2),
            target(ZoteroLibraryType::user, 1, "个人文库", "IJ90KL12",
                   "城市研究 / 热岛效应 / 屋顶绿化与街道峡谷的微气候观测与数值模拟（2020—2026 年文献汇编）",
                   3),
            target(ZoteroLibraryType::group, 42, "课题组共享库", std::nullopt, "", 0),
            target(ZoteroLibraryType::group, 42, "课题组共享库", "MN34OP56", "待读", 1),
        };
        // Filled in before the sheet is made, so the sheet finds the list and the loading flag
        // already set. In the loading scene the list stays filled as well.
        state.zoteroLibraryPickerPresented = true;
        state.isLoadingZoteroLibraries = loading;
    });
    // The sheet works on the state's own parts, so the state must live as long as the sheet does.
    // Handing it over as a child below takes care of that.
    auto* sheet = new ZoteroLibraryPickerSheet({model->zoteroLibraryChoice(), model->zotero()});
    // The state goes first, then its folder.
    model.release()->setParent(sheet);
    // Qt deletes children in the order they were added. Swapping this with the line above would
    // remove the folder while the state still uses it.
    folder.release()->setParent(sheet);
    return sheet;
}

} // namespace

std::vector<ScreenshotScene> papersScenes() {
    const QSize size(1400, 900);
    // Each function builds its own state when called, so a change made for one picture does not
    // reach another.
    return {
        {QStringLiteral("papers-selected-ready"), size, [] { return papersScene(papersSceneState(0)); }},
        {QStringLiteral("papers-unchecked"), size, [] { return papersScene(papersSceneState(1)); }},
        {QStringLiteral("papers-no-oa-pdf-retry"), size,
         [] {
             auto scene = papersSceneState(2);
             // Marks the selected paper, 103, as being retried. The selected id can be read
             // directly because papersSceneState() always sets it.
             scene.pipeline.retryingFullTextPaperIDs = {*scene.pipeline.selectedPaperID};
             return papersScene(scene);
         }},
        {QStringLiteral("papers-budget-delivery-failed"), size,
         [] { return papersScene(papersSceneState(3)); }},
        {QStringLiteral("papers-no-doi"), size, [] { return papersScene(papersSceneState(4)); }},
        {QStringLiteral("papers-download-failed"), size, [] { return papersScene(papersSceneState(5)); }},
        {QStringLiteral("papers-empty"), size, [] { return papersScene(papersSceneEmpty()); }},
        {QStringLiteral("papers-zotero-sheet"), QSize(),
         [] {
             auto scene = papersSceneState(0);
             // Synced into a library whose files the key may not edit, the key stored.
             auto& settings = scene.zotero.zoteroSettings;
             settings.syncEnabled = true;
             settings.syncLibraryType = ZoteroLibraryType::user;
             settings.syncLibraryID = 0;
             settings.syncLibraryName = "课题组共享库";
             ZoteroLibraryTarget target;
             // The name is copied from the settings, so the listed library and the synced one read
             // the same. With canEditFiles off, it is a library whose files the key cannot change.
             target.name = settings.syncLibraryName;
             target.canEditFiles = false;
             scene.zotero.zoteroAvailableLibraries = {target};
             // Only the kind of credential is recorded as configured; the scene holds no key.
             scene.modelEditor.configuredCredentialKinds.insert(SharedCredentialKind::zoteroAPIKey());
             return papersSheetScene(scene);
         }},
        {QStringLiteral("papers-zotero-library-picker"), QSize(),
         [] { return zoteroLibraryPickerScene(false); }},
        {QStringLiteral("papers-zotero-library-picker-loading"), QSize(),
         [] { return zoteroLibraryPickerScene(true); }},
    };
}

} // namespace vellicor::screenshots
