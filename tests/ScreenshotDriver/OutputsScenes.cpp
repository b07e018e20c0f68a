// The outputs page, the Notion target picker, the guide's outputs step and
// the Zotero action icons.
#include "ScreenshotScene.h"

#include "Pipeline/CoreEnvironment.h"
#include "Platform/SecretStore.h"
#include "Shell/ShellDesktopServices.h"
#include "Shell/WorkspaceDisclosure.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceTheme.h"
#include "State/AppModel.h"
#include "Storage/AppPaths.h"
#include "Views/Onboarding/OnboardingPage.h"
#include "Views/Outputs/NotionTargetPickerSheet.h"
#include "Views/Outputs/OutputsPage.h"
#include "Views/Outputs/OutputsPresenter.h"
#include "Views/Outputs/ZoteroIcon.h"
#include "Views/OutputsTestState.h"

#include <QGridLayout>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace vellicor::screenshots {
namespace {

// A picture keeps no secret and reads none.
class StillSecretStore final : public SecretStore {
public:
    // Saving is dropped and loading finds nothing, so a scene that shows a stored token has to say
    // so in its test state, as setTokenStored(true) does below.
    void save(const std::string&, const std::string&) override {}
    std::optional<std::string> load(const std::string&) override { return std::nullopt; }
    void deleteSecret(const std::string&) noexcept override {}
};

OutputsPage::Actions outputsActions() {
    // The actions come from a model that is never destroyed, so pages may keep using them for the
    // rest of the process. What the pages display comes from sceneOutputs() instead.
    auto& model = stillSceneModel();
    return {model.outputs(), model.folderActions(), model.notionTarget(), model.storedCredentials()};
}

NotionTargetSummary sceneTarget(const char* id, const char* title, std::optional<std::string> url) {
    NotionTargetSummary target;
    target.id = id;
    target.title = title;
    target.subtitle = "Data Source";
    // Without a url the target has no link; the picker's list holds targets of both kinds.
    target.url = std::move(url);
    return target;
}

// PDF and Notion on, a printer with underscores chosen, a target picked
// and the token stored.
test::OutputsTestState sceneOutputs() {
    test::OutputsTestState state;
    auto& outputs = state.outputs;
    outputs.pdfEnabled = true;
    outputs.pdfDirectoryPath = "/home/lin/文档/Vellicor/Reports";
    // The selected printer has to be one of the available ones listed next.
    outputs.selectedPrinterName = "HP_LaserJet_Pro_M404";
    outputs.availablePrinters = {"HP_LaserJet_Pro_M404", "Brother_HL_L2350DW"};
    outputs.selectedPaperName = "iso-a4";
    outputs.duplexEnabled = true;
    outputs.copies = 2;
    outputs.notionEnabled = true;
    outputs.notionDatabaseID = "e3631578-250e-4899-bddb-daf07de42f22";
    // The saved database and the selected target are the same id, so the choice reads as already
    // saved.
    outputs.selectedNotionTargetID = outputs.notionDatabaseID;
    outputs.notionTargetName = "每日文献";
    state.setTokenStored(true);
    return state;
}

QWidget* outputsPageScene(bool expanded) {
    auto* page = new OutputsPage(outputsActions(), OutputsPage::Style::page);
    page->apply(OutputsPresenter::present(sceneOutputs().inputs()));
    if (expanded) {
        // The search covers nested groups as well. It returns a finished list, so a group created
        // while another one expands would not be opened.
        for (auto* group : page->findChildren<WorkspaceDisclosure*>()) {
            group->setExpanded(true);
        }
    }
    return page;
}

// Three of the flag pairs are used: listed gives a search with results, neither gives an empty
// picker, and loading alone gives a picker still waiting for its list.
QWidget* pickerScene(bool listed, bool loading) {
    auto* sheet =
        new NotionTargetPickerSheet({stillSceneModel().outputs(), stillSceneModel().notionTarget()});
    auto outputs = sceneOutputs().outputs;
    outputs.notionTargetSearchQuery = listed ? "文献" : "";
    outputs.isLoadingNotionTargets = loading;
    if (listed) {
        // The ids here are "a", "b" and "c", so no row carries the id selected in sceneOutputs().
        // The second title is long to try the row's width.
        outputs.notionAvailableTargets = {
            sceneTarget("a", "每日文献", "https://www.notion.so/3839ce7b60a48168ba4d000b1ee50a86"),
            sceneTarget("b", "文献阅读笔记（课题组共享，按周归档的长标题示例）", std::nullopt),
            sceneTarget("c", "组会报告", "https://www.notion.so/bcd70e037cdd493e959754d38ba4032c"),
        };
    }
    sheet->apply(OutputsPresenter::presentPicker(outputs));
    return sheet;
}

QWidget* zoteroIconsScene() {
    auto* panel = new QWidget;
    panel->setAutoFillBackground(true);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setSpacing(16);
    // States and names run in parallel: a column takes both at the same index. The loop's bound of
    // 4 has to change with them.
    const std::array states{ZoteroActionState::setupRequired, ZoteroActionState::ready,
                            ZoteroActionState::saved, ZoteroActionState::failed};
    const std::array names{"setupRequired", "ready", "saved", "failed"};
    for (int column = 0; column < 4; ++column) {
        grid->addWidget(new WorkspaceLabel(QString::fromLatin1(names[static_cast<std::size_t>(column)]),
                                           WorkspaceTextStyle::caption, panel),
                        0, column, Qt::AlignCenter);
        // Row 0 holds the caption, so the three sizes fill rows 1 to 3 of each column.
        int row = 1;
        for (const double side : {30.0, 34.0, 64.0}) {
            grid->addWidget(new ZoteroActionIcon(states[static_cast<std::size_t>(column)], side, panel),
                            row++, column, Qt::AlignCenter);
        }
    }
    // Row 4 is the first one free below the three sizes. A fourth size would land on the same row.
    grid->addWidget(new ZoteroIcon(40, 1.0, panel), 4, 0, Qt::AlignCenter);
    return panel;
}

} // namespace

AppModel& stillSceneModel() {
    // Has to come before the model, whose initializer reads this path. Being static, it can be
    // used in the lambda without a capture.
    static QTemporaryDir folder;
    // Never destroyed: the driver's pages refer to it until the process ends.
    static AppModel* model = [] {
        AppPathsEnvironment folders;
        folders.home = folder.path().toStdString();
        // Given to AppModel::live to change the environment: secrets go to the store that keeps
        // none, and no cloud service address is set.
        auto adjust = [](CoreEnvironment& environment) {
            environment.secretStore = std::make_shared<StillSecretStore>();
            environment.cloudServiceBaseURL = std::nullopt;
        };
        return AppModel::live(std::make_shared<ShellDesktopServices>([](const QUrl&) {}), folders, adjust)
            .release();
    }();
    return *model;
}

QWidget* withOutputsStep(QWidget* guideScreen) {
    // Works only once the guide is in the screen's widget tree, which setGuide() in
    // onboardingScene() sees to. If no guide is found, the screen is returned as it came.
    if (auto* guide = guideScreen->findChild<OnboardingPage*>()) {
        guide->setStepContent(OnboardingStep::outputs, [] {
            auto* step = new OutputsPage(outputsActions(), OutputsPage::Style::guide);
            auto state = sceneOutputs();
            // The reverse of the outputs page scene: no token stored yet, and one partly typed in
            // the field.
            state.setTokenStored(false);
            state.outputs.notionTokenDraft = "ntn_abc";
            step->apply(OutputsPresenter::present(state.inputs()));
            return step;
        });
    }
    return guideScreen;
}

// The pickers are wrapped by sheetScene and listed with QSize(); the pages and the icon grid have
// explicit sizes. The expanded page is given 1500 px of height instead of 760 to make room for the
// opened groups.
std::vector<ScreenshotScene> outputsScenes() {
    return {
        {QStringLiteral("outputs-page"), QSize(1000, 760), [] { return outputsPageScene(false); }},
        {QStringLiteral("outputs-page-expanded"), QSize(1000, 1500), [] { return outputsPageScene(true); }},
        {QStringLiteral("notion-picker"), QSize(), [] { return sheetScene(pickerScene(true, false)); }},
        {QStringLiteral("notion-picker-empty"), QSize(),
         [] { return sheetScene(pickerScene(false, false)); }},
        {QStringLiteral("notion-picker-loading"), QSize(),
         [] { return sheetScene(pickerScene(false, true)); }},
        {QStringLiteral("zotero-icons"), QSize(420, 300), zoteroIconsScene},
    };
}

} // namespace vellicor::screenshots
