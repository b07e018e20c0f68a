#include "Views/Outputs/OutputsPresenter.h"

#include "Domain/SharedCredentialKind.h"
#include "Platform/UnicodeText.h"
#include "Shell/ViewText.h"
#include "State/AppModel.h"

#include <algorithm>
#include <cstdint>

namespace vellicor {

namespace {

OutputsCardHead outputsCardHead(bool enabled, QString summary) {
    return {enabled, enabled ? QStringLiteral("已开启") : QStringLiteral("未开启"), enabled,
            std::move(summary)};
}

int outputsChoiceIndex(const std::vector<OutputsChoice>& choices, const std::string& value) {
    const auto found = std::find_if(choices.begin(), choices.end(),
                                    [&value](const OutputsChoice& choice) { return choice.value == value; });
    return found == choices.end() ? 0 : static_cast<int>(found - choices.begin());
}

} // namespace

OutputsSnapshot OutputsSnapshot::of(AppModel& model) {
    const auto& outputs = model.outputs().state();
    OutputsSnapshot snapshot;
    snapshot.settings = OutputAutosaveState::of(model);
    snapshot.notionTokenDraft = outputs.notionTokenDraft;
    snapshot.notionTargetDisplayText = outputs.notionTargetDisplayText();
    snapshot.notionTokenStored =
        model.modelEditor().state().configuredCredentialKinds.contains(SharedCredentialKind::notionToken());
    snapshot.availablePrinters = outputs.availablePrinters;
    snapshot.isLoadingNotionTargets = outputs.isLoadingNotionTargets;
    snapshot.isTestingNotion = outputs.isTestingNotion;
    snapshot.notionTargetPickerPresented = outputs.notionTargetPickerPresented;
    snapshot.notionTargetSearchQuery = outputs.notionTargetSearchQuery;
    snapshot.notionAvailableTargets = outputs.notionAvailableTargets;
    return snapshot;
}

QString OutputsPresenter::printerLabel(const std::string& name) {
    if (name.empty()) {
        return QStringLiteral("默认打印机");
    }
    return viewText(name).replace(QLatin1Char('_'), QLatin1Char(' '));
}

std::vector<OutputsChoice> OutputsPresenter::printerChoices(const std::vector<std::string>& printers,
                                                            const std::string& selected) {
    std::vector<OutputsChoice> choices{{printerLabel({}), {}}};
    for (const auto& name : printers) {
        choices.push_back({printerLabel(name), name});
    }
    if (outputsChoiceIndex(choices, selected) == 0 && !selected.empty()) {
        choices.push_back({printerLabel(selected), selected});
    }
    return choices;
}

std::vector<OutputsChoice> OutputsPresenter::paperChoices(const std::string& selected) {
    std::vector<OutputsChoice> choices{{QStringLiteral("A4"), "iso-a4"},
                                       {QStringLiteral("Letter"), "na-letter"}};
    if (outputsChoiceIndex(choices, selected) == 0 && selected != "iso-a4") {
        choices.push_back({viewText(selected), selected});
    }
    return choices;
}

QString OutputsPresenter::copiesLabel(int copies) {
    return QStringLiteral("份数：") + QString::number(copies);
}

OutputsView OutputsPresenter::present(const OutputsSnapshot& snapshot) {
    const auto& settings = snapshot.settings;
    OutputsView view;
    view.pdf = outputsCardHead(settings.pdfEnabled, viewText(settings.pdfDirectoryPath));
    view.pdfDirectoryPath = viewText(settings.pdfDirectoryPath);
    view.markdown = outputsCardHead(settings.markdownEnabled, viewText(settings.markdownDirectoryPath));
    view.markdownDirectoryPath = viewText(settings.markdownDirectoryPath);
    // The summary names the queue as stored; only the picker's labels trade
    // underscores for spaces.
    view.printer = outputsCardHead(settings.printerEnabled, settings.selectedPrinterName.empty()
                                                                ? printerLabel({})
                                                                : viewText(settings.selectedPrinterName));
    view.printers = printerChoices(snapshot.availablePrinters, settings.selectedPrinterName);
    view.printerIndex = outputsChoiceIndex(view.printers, settings.selectedPrinterName);
    view.papers = paperChoices(settings.selectedPaperName);
    view.paperIndex = outputsChoiceIndex(view.papers, settings.selectedPaperName);
    view.duplexEnabled = settings.duplexEnabled;
    view.copies = static_cast<int>(std::clamp<std::int64_t>(settings.copies, minimumCopies, maximumCopies));

    const auto targetText = viewText(snapshot.notionTargetDisplayText);
    view.notion = outputsCardHead(settings.notionEnabled, targetText);
    view.notionTargetText = targetText;
    view.browseTitle =
        snapshot.isLoadingNotionTargets ? QStringLiteral("加载中...") : QStringLiteral("浏览可用目标");
    view.browseEnabled = !snapshot.isLoadingNotionTargets;
    view.clearTargetEnabled = !trimmed(settings.notionDatabaseID).empty();
    view.notionDatabaseID = viewText(settings.notionDatabaseID);
    view.tokenDraft = viewText(snapshot.notionTokenDraft);
    const bool draftBlank = trimmed(snapshot.notionTokenDraft).empty();
    // A stored token is replaced by clearing it first: it is never read back.
    view.tokenLocked = snapshot.notionTokenStored && draftBlank;
    view.tokenStored = snapshot.notionTokenStored;
    view.tokenStatus = snapshot.notionTokenStored ? QStringLiteral("已存入钥匙串") : QStringLiteral("未配置");
    view.storeTokenEnabled = !draftBlank;
    view.clearTokenEnabled = snapshot.notionTokenStored;
    view.testTitle =
        snapshot.isTestingNotion ? QStringLiteral("测试中...") : QStringLiteral("测试 Notion 连接");
    view.testEnabled = !snapshot.isTestingNotion;
    return view;
}

NotionTargetPickerView OutputsPresenter::presentPicker(const OutputsSnapshot& snapshot) {
    NotionTargetPickerView view;
    view.searchQuery = viewText(snapshot.notionTargetSearchQuery);
    view.searchTitle = snapshot.isLoadingNotionTargets ? QStringLiteral("搜索中...") : QStringLiteral("搜索");
    view.searchEnabled = !snapshot.isLoadingNotionTargets;
    // A search hides the earlier list; a failed one brings it back.
    if (snapshot.isLoadingNotionTargets) {
        view.content = NotionTargetPickerContent::loading;
    } else if (!snapshot.notionAvailableTargets.empty()) {
        view.content = NotionTargetPickerContent::list;
    } else {
        view.content = NotionTargetPickerContent::empty;
    }
    for (const auto& target : snapshot.notionAvailableTargets) {
        NotionTargetRow row{target, viewText(target.title), viewText(target.subtitle), std::nullopt};
        if (target.url && !target.url->empty()) {
            row.url = viewText(*target.url);
        }
        view.rows.push_back(std::move(row));
    }
    return view;
}

} // namespace vellicor
