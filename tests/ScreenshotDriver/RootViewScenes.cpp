// The main window's frame: its three phases, the sidebar with the banner
// area, the paper database page's inline Zotero line, and the workflow sheets.
#include "ScreenshotScene.h"

#include "Shell/PlaceholderPageFactory.h"
#include "Shell/RootFrame.h"
#include "Shell/RootViewPresenter.h"
#include "Shell/WorkflowDeletionSheet.h"
#include "Shell/WorkflowEditorSheet.h"

#include <string>

namespace vellicor::screenshots {

namespace {

// Ids and the selection depend on the order here: index 0 becomes wf-1, which is also the selected
// id, and the scenes below key their messages to it. The anonymous namespace keeps this helper
// private to the file, so a helper of the same name elsewhere does not clash.
RootSnapshot sceneSnapshot(int workflows) {
    RootSnapshot snapshot;
    snapshot.isBootstrappingApp = false;
    const char* names[] = {"肿瘤免疫", "单细胞测序", "蛋白质设计", "神经退行性疾病",
                           "微生物组", "药物发现",   "气候模型"};
    for (int index = 0; index < workflows; ++index) {
        WorkflowRecord workflow;
        workflow.id = "wf-" + std::to_string(index + 1);
        // The remainder keeps the index inside the seven names: an eighth workflow would be wf-8
        // with the first name again.
        workflow.name = names[index % 7];
        snapshot.workflows.workflows.push_back(workflow);
    }
    if (workflows > 0) {
        snapshot.workflows.selectedWorkflowID = "wf-1";
    }
    return snapshot;
}

// The frame over placeholder pages that live as long as the program.
QWidget* sceneFrame(const RootSnapshot& snapshot) {
    // Static because the frame is handed this factory and outlives the call; a local one would be
    // destroyed while the frame is still in use. Every frame built here shares it.
    static PlaceholderPageFactory pages;
    auto* frame = new RootFrame(pages);
    // The whole snapshot is rendered directly, with no application state behind it, so a scene can
    // set any snapshot field without a copying step here. The caller receives a frame without a
    // parent and must own it.
    frame->render(snapshot);
    return frame;
}

// Fixed counts for the deletion sheet, under the id and name that sceneSnapshot gives its first
// workflow. Keep the two in step when changing either.
WorkflowDeletionPreview scenePreview() {
    WorkflowDeletionPreview preview;
    preview.workflowID = "wf-1";
    preview.workflowName = "肿瘤免疫";
    preview.journalSourceCount = 12;
    preview.llmProfileCount = 2;
    preview.outputConfigCount = 3;
    preview.paperCount = 1840;
    preview.reportCount = 64;
    preview.runCount = 131;
    preview.cachedPDFCount = 57;
    preview.zoteroSaveCount = 9;
    preview.zoteroSyncCount = 2;
    return preview;
}

} // namespace

// Every entry is a name, a size and a deferred builder. The frame scenes render a snapshot through
// sceneFrame; the sheet scenes ask the presenter for their content and have fixed sizes of their
// own, so a change in a sheet's content may call for a new size here.
std::vector<ScreenshotScene> rootViewScenes() {
    const QSize window(1120, 760);
    return {
        {QStringLiteral("root-loading"), window,
         [] {
             // One workflow is present even while loading, so the start-up flag alone sets this
             // scene apart from an ordinary frame.
             auto snapshot = sceneSnapshot(1);
             snapshot.isBootstrappingApp = true;
             return sceneFrame(snapshot);
         }},
        {QStringLiteral("root-onboarding"), QSize(1400, 760),
         [] {
             auto snapshot = sceneSnapshot(1);
             snapshot.onboardingPresented = true;
             return sceneFrame(snapshot);
         }},
        {QStringLiteral("root-banners"), window,
         [] {
             // Both maps use the selected id wf-1, giving one workflow a status and an error at
             // the same time.
             auto snapshot = sceneSnapshot(3);
             snapshot.messages.workflowStatusMessagesByID["wf-1"] =
                 "已抓取 24 篇新论文，其中 6 篇进入下一份报告。";
             snapshot.messages.workflowErrorMessagesByID["wf-1"] =
                 "推送到 Notion 失败：目标数据库不存在或未授权。";
             return sceneFrame(snapshot);
         }},
        {QStringLiteral("root-database-zotero"), window,
         [] {
             auto snapshot = sceneSnapshot(2);
             snapshot.selectedSection = SidebarSection::database;
             snapshot.messages.workflowStatusMessagesByID["wf-1"] = "已保存 3 篇论文到 Zotero。";
             return sceneFrame(snapshot);
         }},
        {QStringLiteral("root-account-selected"), window,
         [] {
             // With 0 workflows the selected id is never set, so this shows the account section
             // without any workflow to fall back on.
             auto snapshot = sceneSnapshot(0);
             snapshot.selectedSection = SidebarSection::account;
             return sceneFrame(snapshot);
         }},
        {QStringLiteral("sheet-create-at-limit"), QSize(480, 200),
         [] {
             auto snapshot = sceneSnapshot(7);
             snapshot.workflows.createWorkflowName = "新课题";
             auto* sheet = new WorkflowEditorSheet;
             sheet->setForm(RootViewPresenter::createForm(snapshot));
             return static_cast<QWidget*>(sheet);
         }},
        {QStringLiteral("sheet-rename"), QSize(480, 170),
         [] {
             // The rename draft equals the current name of wf-1, the selected workflow, so the
             // form is pictured before any edit.
             auto snapshot = sceneSnapshot(2);
             snapshot.workflows.renameWorkflowName = "肿瘤免疫";
             auto* sheet = new WorkflowEditorSheet;
             sheet->setForm(RootViewPresenter::renameForm(snapshot));
             return static_cast<QWidget*>(sheet);
         }},
        {QStringLiteral("sheet-delete"), QSize(560, 560),
         [] {
             auto snapshot = sceneSnapshot(1);
             snapshot.workflows.workflowDeletionPreview = scenePreview();
             auto* sheet = new WorkflowDeletionSheet;
             sheet->setContent(RootViewPresenter::deletionSheet(snapshot));
             return static_cast<QWidget*>(sheet);
         }},
        {QStringLiteral("sheet-delete-waiting"), QSize(560, 130),
         [] {
             // No preview is set, so the presenter works from a snapshot that lacks one. The scene
             // is 130 px high against 560 for the filled sheet above.
             auto* sheet = new WorkflowDeletionSheet;
             sheet->setContent(RootViewPresenter::deletionSheet(sceneSnapshot(2)));
             return static_cast<QWidget*>(sheet);
         }},
    };
}

} // namespace vellicor::screenshots
