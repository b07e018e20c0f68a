// The run plan sheet, the application settings page, the report settings
// page and the report content example.
#include "ScreenshotScene.h"

#include "Platform/UpdateService.h"
#include "Shell/RootFrame.h"
#include "Shell/ShellDesktopServices.h"
#include "ShellSupport/RecordingShellOperations.h"
#include "ShellSupport/StandInPageFactory.h"
#include "State/AppModel.h"
#include "Storage/AppPaths.h"
#include "Views/ReportCustomizationTestState.h"
#include "Views/Settings/ApplicationSettingsPage.h"
#include "Views/Settings/ApplicationSettingsPresenter.h"
#include "Views/Settings/DashboardScheduleSheet.h"
#include "Views/Settings/ReportContentExampleSheet.h"
#include "Views/Settings/ReportCustomizationPage.h"

#include <memory>
#include <string>

#include <QAbstractButton>
#include <QTemporaryDir>

namespace vellicor::screenshots {
namespace {

WorkflowRecord sceneScheduleWorkflow() {
    WorkflowRecord workflow;
    workflow.id = "wf-1";
    workflow.name = "肿瘤免疫";
    workflow.fetchSchedule = FetchSchedule(true, 7, 40, 2);
    workflow.digestSchedule = DailySchedule(
        true, 14, 47, {ScheduleWeekday::monday, ScheduleWeekday::wednesday, ScheduleWeekday::friday});
    return workflow;
}

QWidget* scheduleEditorScene(bool refused) {
    // A picture saves nothing; the refused save ends as the state reports it.
    auto* editor = new DashboardScheduleSheet(
        sceneScheduleWorkflow(), [](FetchSchedule, DailySchedule) {},
        [] { return QStringLiteral("Asia/Shanghai"); });
    if (refused) {
        editor->findChild<QAbstractButton*>(QStringLiteral("saveButton"))->click();
        editor->apply({.isSaving = false, .error = QStringLiteral("工作流已切换，请重新打开计划设置。")});
    }
    return editor;
}

class SettingsSceneFolder final : public QObject {
public:
    QTemporaryDir folder;
};

// A state of its own in a scratch folder, for the actions of a page that
// applies its views by hand (a picture presses nothing). `adopt` hands the
// state, then its folder, to the page, which frees them.
struct SceneState {
    SceneState() {
        AppPathsEnvironment folders;
        folders.home = folder->folder.path().toStdString();
        model = AppModel::live(std::make_shared<ShellDesktopServices>([](const QUrl&) {}), folders);
    }
    void adopt(QWidget* page) {
        model.release()->setParent(page);
        folder.release()->setParent(page);
    }

    std::unique_ptr<SettingsSceneFolder> folder = std::make_unique<SettingsSceneFolder>();
    std::unique_ptr<AppModel> model;
};

QWidget* applicationSettingsScene() {
    static test::RecordingShellOperations shell;
    SceneState state;
    auto& model = *state.model;
    auto* page = new ApplicationSettingsPage({.settings = model.applicationSettings(),
                                              .autosave = model.workflowAutosave(),
                                              .updates = model.contentBootstrap(),
                                              .feedback = model.feedback(),
                                              .folders = model.folderActions(),
                                              .shell = shell});
    state.adopt(page);
    // This system's updater: the package brings updates; both automatic
    // settings read on, nothing can be checked.
    ApplicationSettingsState settings;
    settings.launchAtLoginEnabled = true;
    settings.automaticallyChecksForUpdates = true;
    settings.automaticallyDownloadsUpdates = true;
    page->apply(ApplicationSettingsPresenter::present(settings, {.combinedVersion = "0.1.0 (7)"}));
    return page;
}

// Full text first with every model ready, three topics and a saved e-mail;
// or a new workflow without models or topics whose last save failed.
QWidget* reportCustomizationScene(bool ready) {
    static test::StandInPageFactory pages;
    SceneState state;
    auto& model = *state.model;
    // The window's frame the schedule button would open the sheet in; not drawn.
    auto* frame = new RootFrame(pages);
    auto* page = new ReportCustomizationPage({.workflows = model.workflowStore(),
                                              .research = model.research(),
                                              .profile = model.researchProfileEditing(),
                                              .prefetch = model.backgroundPrefetch(),
                                              .autosave = model.workflowAutosave(),
                                              .navigation = model.navigation(),
                                              .frame = *frame});
    frame->setParent(page);
    frame->hide();
    state.adopt(page);
    auto shown = std::make_shared<test::ReportCustomizationTestState>();
    shown->research.researchTopics.clear();
    shown->workflows.batchSize = ready ? 8 : 5;
    if (ready) {
        shown->research.researchTopics = {"科学实在论", "知识论", "科学哲学史"};
        shown->research.fullTextAnalysisEnabled = true;
        shown->markSaved();
        shown->schedule(DailySchedule(
            true, 14, 47, {ScheduleWeekday::monday, ScheduleWeekday::wednesday, ScheduleWeekday::friday}));
        shown->settings.unpaywallEmail = "reader@example.org";
    } else {
        shown->markSaved();
        shown->workflows.batchSize = 6;
        shown->research.researchTopicDraft = "这个方向名字实在是太长了";
        shown->research.researchTopicError = "每个研究方向最多 10 个字，且不能只包含空白。";
        shown->errorBanner("数据库正忙");
        shown->models = {};
    }
    // The tab is presented again as the page factory does.
    const auto present = [page, shown] { page->apply(shown->present(page->contentTab())); };
    QObject::connect(page, &ReportCustomizationPage::contentTabChanged, page, present);
    present();
    return page;
}

} // namespace

std::vector<ScreenshotScene> settingsScenes() {
    return {
        {QStringLiteral("run-plan-sheet"), QSize(), [] { return sheetScene(scheduleEditorScene(false)); }},
        {QStringLiteral("run-plan-sheet-refused"), QSize(),
         [] { return sheetScene(scheduleEditorScene(true)); }},
        {QStringLiteral("run-plan-sheet-without-workflow"), QSize(),
         [] { return sheetScene(DashboardScheduleSheet::withoutWorkflow()); }},
        {QStringLiteral("application-settings"), QSize(900, 720), [] { return applicationSettingsScene(); }},
        {QStringLiteral("report-settings"), QSize(1000, 780), [] { return reportCustomizationScene(true); }},
        {QStringLiteral("report-settings-no-models"), QSize(1000, 780),
         [] { return reportCustomizationScene(false); }},
        {QStringLiteral("report-content-example"), QSize(),
         [] {
             return sheetScene(new ReportContentExampleSheet(
                 QStringLiteral("全文报告"),
                 {ReportModule::shortHook, ReportModule::apaCitation, ReportModule::originalAbstract,
                  ReportModule::keyFindings, ReportModule::limitations}));
         }},
        {QStringLiteral("report-content-example-empty"), QSize(),
         [] { return sheetScene(new ReportContentExampleSheet(QStringLiteral("摘要报告"), {})); }},
    };
}

} // namespace vellicor::screenshots
