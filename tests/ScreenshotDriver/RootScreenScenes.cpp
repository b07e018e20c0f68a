// The main window's frame: its three phases, the sidebar with the banner
// area over the program's own pages, every page in the frame as a wide
// screen shows it, the paper database page's inline Zotero line, and the
// workflow sheets.
#include "ScreenshotScene.h"

#include "Domain/SidebarSection.h"
#include "Shell/RootScreen.h"
#include "Shell/RootScreenPresenter.h"
#include "Shell/ShellDesktopServices.h"
#include "Shell/WorkflowDeletionSheet.h"
#include "Shell/WorkflowEditorSheet.h"
#include "State/AppModel.h"
#include "Storage/AppPaths.h"
#include "Views/ViewsPageFactory.h"

#include <functional>
#include <memory>
#include <string>

#include <QObject>
#include <QTemporaryDir>

namespace vellicor::screenshots {

namespace {

// Builds the sample state that the scenes then adjust. Ids count from 1 and names follow the
// table, so three workflows give wf-1 to wf-3 with the first three names. Past seven the names
// repeat while the ids stay unique. The first workflow is the selected one; with 0 the list stays
// empty and no selection is set.
RootSnapshot sceneSnapshot(int workflows) {
    RootSnapshot snapshot;
    snapshot.isBootstrappingApp = false;
    const char* names[] = {"肿瘤免疫", "单细胞测序", "蛋白质设计", "神经退行性疾病",
                           "微生物组", "药物发现",   "气候模型"};
    for (int index = 0; index < workflows; ++index) {
        WorkflowRecord workflow;
        workflow.id = "wf-" + std::to_string(index + 1);
        workflow.name = names[index % 7];
        snapshot.workflows.workflows.push_back(workflow);
    }
    if (workflows > 0) {
        snapshot.workflows.selectedWorkflowID = "wf-1";
    }
    return snapshot;
}

// The state's folders live in a scratch home that goes with the picture.
class RootSceneHome final : public QObject {
public:
    // QTemporaryDir deletes its directory when destroyed. Holding it in a QObject lets the folder
    // become a child of the view, so it is removed along with the widget.
    QTemporaryDir folder;
};

// The window's content over the program's pages, on a fresh state that
// holds what `snapshot` shows (start-up, guide, workflows, page, messages).
QWidget* rootSceneFrame(const RootSnapshot& snapshot) {
    // Held by unique_ptr until the view exists to take it over; the path must be read before the
    // state is created on top of it.
    auto home = std::make_unique<RootSceneHome>();
    AppPathsEnvironment folders;
    folders.home = home->folder.path().toStdString();
    auto desktop = std::make_shared<ShellDesktopServices>([](const QUrl&) {});
    auto model = AppModel::live(desktop, folders);
    model->startup().update(
        [&](StartupState& state) { state.isBootstrappingApp = snapshot.isBootstrappingApp; });
    // Only the list, the selection and the current name are carried over. Other workflow fields of
    // the snapshot, such as the create and rename drafts or the deletion preview, do not reach the
    // frame; the sheet scenes pass them to the presenter directly.
    model->workflowStore().update([&](WorkflowStoreState& state) {
        state.workflows = snapshot.workflows.workflows;
        state.selectedWorkflowID = snapshot.workflows.selectedWorkflowID;
        if (!state.workflows.empty()) {
            // The name comes from the front of the list, which agrees with the selection because
            // sceneSnapshot selects wf-1 and puts it first. A scene that selects another workflow
            // would need this line changed too.
            state.workflowName = state.workflows.front().name;
        }
    });
    model->navigation().update([&](NavigationState& state) {
        state.selectedSection = snapshot.selectedSection;
        state.onboardingPresented = snapshot.onboardingPresented;
    });
    model->messages().update([&](MessagesState& state) { state = snapshot.messages; });
    // The state is filled before the view is built on it. The view gets a reference to the object,
    // not to the unique_ptr, so the reference stays good when the pointer is released to the view
    // below.
    auto* view = new RootScreen(*model, ViewsPageFactory::liveSeams(*model, desktop));
    // Children go in the order they came: the view's frame first, then the
    // state it shows, then the scratch home under both.
    model.release()->setParent(view);
    home.release()->setParent(view);
    return view;
}

// Sample figures for the filled deletion sheet. The id and name match the first workflow of
// sceneSnapshot, so preview and snapshot speak of the same one.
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

// Listing the scenes creates no widgets: each lambda builds its own snapshot and widget only when
// `build` is called, so scenes share no state and can be drawn in any order.
std::vector<ScreenshotScene> rootScreenScenes() {
    const QSize window(1120, 760);
    // A named vector rather than a directly returned list, because the page scenes are appended to
    // it in the loop at the end.
    std::vector<ScreenshotScene> scenes{
        {QStringLiteral("root-loading"), window,
         [] {
             auto snapshot = sceneSnapshot(1);
             snapshot.isBootstrappingApp = true;
             return rootSceneFrame(snapshot);
         }},
        {QStringLiteral("root-onboarding"), QSize(1400, 760),
         [] {
             auto snapshot = sceneSnapshot(1);
             snapshot.onboardingPresented = true;
             return rootSceneFrame(snapshot);
         }},
        {QStringLiteral("root-banners"), window,
         [] {
             // Messages are stored by workflow id. Both go under wf-1, the selected one, so the
             // status and the error belong to the same workflow while two others sit unselected in
             // the list.
             auto snapshot = sceneSnapshot(3);
             snapshot.messages.workflowStatusMessagesByID["wf-1"] =
                 "已抓取 24 篇新论文，其中 6 篇进入下一份报告。";
             snapshot.messages.workflowErrorMessagesByID["wf-1"] =
                 "推送到 Notion 失败：目标数据库不存在或未授权。";
             return rootSceneFrame(snapshot);
         }},
        {QStringLiteral("root-database-zotero"), window,
         [] {
             auto snapshot = sceneSnapshot(2);
             // The status is again keyed to the selected wf-1, but with the database section open
             // instead of the default one.
             snapshot.selectedSection = SidebarSection::database;
             snapshot.messages.workflowStatusMessagesByID["wf-1"] = "已保存 3 篇论文到 Zotero。";
             return rootSceneFrame(snapshot);
         }},
        {QStringLiteral("root-account-selected"), window,
         [] {
             // No workflows at all: the list is empty, nothing is selected, and the guard in
             // rootSceneFrame skips reading the front of the list.
             auto snapshot = sceneSnapshot(0);
             snapshot.selectedSection = SidebarSection::account;
             return rootSceneFrame(snapshot);
         }},
        {QStringLiteral("sheet-create-at-limit"), QSize(),
         [] {
             // Seven workflows use every sample name exactly once (index 0 to 6). The sheet is
             // built without any live state; the presenter turns the snapshot straight into its
             // form.
             auto snapshot = sceneSnapshot(7);
             snapshot.workflows.createWorkflowName = "新课题";
             auto* sheet = new WorkflowEditorSheet;
             sheet->setForm(RootScreenPresenter::createForm(snapshot));
             return static_cast<QWidget*>(sheet);
         }},
        {QStringLiteral("sheet-rename"), QSize(),
         [] {
             auto snapshot = sceneSnapshot(2);
             snapshot.workflows.renameWorkflowName = "肿瘤免疫";
             auto* sheet = new WorkflowEditorSheet;
             sheet->setForm(RootScreenPresenter::renameForm(snapshot));
             return static_cast<QWidget*>(sheet);
         }},
        {QStringLiteral("sheet-delete"), QSize(),
         [] {
             // The preview is what separates this scene from the waiting one below, which passes a
             // snapshot without it to the same presenter call.
             auto snapshot = sceneSnapshot(1);
             snapshot.workflows.workflowDeletionPreview = scenePreview();
             auto* sheet = new WorkflowDeletionSheet;
             sheet->setContent(RootScreenPresenter::deletionSheet(snapshot));
             return static_cast<QWidget*>(sheet);
         }},
        {QStringLiteral("sheet-delete-waiting"), QSize(),
         [] {
             auto* sheet = new WorkflowDeletionSheet;
             sheet->setContent(RootScreenPresenter::deletionSheet(sceneSnapshot(2)));
             return static_cast<QWidget*>(sheet);
         }},
    };
    // Every page where the frame puts it, to hold their titles and scroll
    // bars side by side ("root-page-dashboard", "root-page-database", ...).
    for (const auto& [section, name] : EnumTextTable<SidebarSection>::entries) {
        // The section is captured by value because `build` runs after the loop has ended. The name
        // is converted with its explicit length, so it need not end in a null character.
        scenes.push_back({QStringLiteral("root-page-") + QString::fromUtf8(name.data(), name.size()),
                          QSize(1600, 1000), [section] {
                              auto snapshot = sceneSnapshot(1);
                              snapshot.selectedSection = section;
                              return rootSceneFrame(snapshot);
                          }});
    }
    return scenes;
}

} // namespace vellicor::screenshots
