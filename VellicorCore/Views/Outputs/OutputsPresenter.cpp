/*
 * Turns the outputs state into plain values for the outputs page and the Notion target picker,
 * without touching a widget or keeping anything between calls. The page's view is filled from the
 * outputs fields plus the set of configured credentials, the picker's from the outputs fields
 * alone. Each choice list is built before its index is looked up, because building may append the
 * stored value as an extra entry. A stored printer or paper that is no longer offered therefore
 * stays selected instead of turning into the first entry.
 */
#include "Views/Outputs/OutputsPresenter.h"

#include "Domain/SharedCredentialKind.h"
#include "Platform/UnicodeText.h"
#include "Shell/ViewText.h"

#include <algorithm>
#include <cstdint>

namespace vellicor {

namespace {

// Badge text and badge colour both follow `enabled`, so the two can't disagree with the switch.
OutputsCardHead outputsCardHead(bool enabled, QString summary) {
    return {enabled, enabled ? QStringLiteral("已开启") : QStringLiteral("未开启"), enabled,
            std::move(summary)};
}

// Position of the first choice that stores `value`, or 0 when none does. The result is a valid row
// for any list that isn't empty, but 0 can mean either a match on the first entry or a miss, so
// callers that care must tell these apart themselves.
int outputsChoiceIndex(const std::vector<OutputsChoice>& choices, const std::string& value) {
    const auto found = std::find_if(choices.begin(), choices.end(),
                                    [&value](const OutputsChoice& choice) { return choice.value == value; });
    return found == choices.end() ? 0 : static_cast<int>(found - choices.begin());
}

} // namespace

QString OutputsPresenter::printerLabel(const std::string& name) {
    if (name.empty()) {
        return QStringLiteral("默认打印机");
    }
    // Changes the label only: the choice keeps the name with its underscores as its value, and
    // that value is what the lookup compares.
    return viewText(name).replace(QLatin1Char('_'), QLatin1Char(' '));
}

std::vector<OutputsChoice> OutputsPresenter::printerChoices(const std::vector<std::string>& printers,
                                                            const std::string& selected) {
    // The default printer is stored as the empty name and has to stay first, since a failed lookup
    // falls back to index 0.
    std::vector<OutputsChoice> choices{{printerLabel({}), {}}};
    for (const auto& name : printers) {
        choices.push_back({printerLabel(name), name});
    }
    // Index 0 with a name that isn't empty is a miss, as entry 0 stores the empty name. An empty
    // selection is the default printer itself and adds nothing.
    if (outputsChoiceIndex(choices, selected) == 0 && !selected.empty()) {
        choices.push_back({printerLabel(selected), selected});
    }
    return choices;
}

std::vector<OutputsChoice> OutputsPresenter::paperChoices(const std::string& selected) {
    std::vector<OutputsChoice> choices{{QStringLiteral("A4"), "iso-a4"},
                                       {QStringLiteral("Letter"), "na-letter"}};
    // Here entry 0 stores a real value, so A4 is ruled out by name: "na-letter" gives 1 and
    // "iso-a4" gives 0, and neither is appended, while "iso-a5" gives 0 as a miss and becomes
    // entry 2.
    if (outputsChoiceIndex(choices, selected) == 0 && selected != "iso-a4") {
        choices.push_back({viewText(selected), selected});
    }
    return choices;
}

QString OutputsPresenter::copiesLabel(int copies) {
    return QStringLiteral("份数：") + QString::number(copies);
}

OutputsView OutputsPresenter::present(const OutputsInputs& in) {
    const auto& outputs = in.outputs;
    // Tells only whether a token is configured; the token itself never enters the view.
    const bool notionTokenStored =
        in.modelEditor.configuredCredentialKinds.contains(SharedCredentialKind::notionToken());
    OutputsView view;
    view.pdf = outputsCardHead(outputs.pdfEnabled, viewText(outputs.pdfDirectoryPath));
    view.pdfDirectoryPath = viewText(outputs.pdfDirectoryPath);
    view.markdown = outputsCardHead(outputs.markdownEnabled, viewText(outputs.markdownDirectoryPath));
    view.markdownDirectoryPath = viewText(outputs.markdownDirectoryPath);
    // The summary names the queue as stored; only the picker's labels trade
    // underscores for spaces.
    view.printer = outputsCardHead(outputs.printerEnabled, outputs.selectedPrinterName.empty()
                                                               ? printerLabel({})
                                                               : viewText(outputs.selectedPrinterName));
    view.printers = printerChoices(outputs.availablePrinters, outputs.selectedPrinterName);
    // Looked up in the list just built, not in `availablePrinters`, because the default entry
    // shifts each queue by one. With queues A and B and a stored C, the list is default, A, B, C
    // and the index is 3.
    view.printerIndex = outputsChoiceIndex(view.printers, outputs.selectedPrinterName);
    view.papers = paperChoices(outputs.selectedPaperName);
    view.paperIndex = outputsChoiceIndex(view.papers, outputs.selectedPaperName);
    view.duplexEnabled = outputs.duplexEnabled;
    // Clamped while still 64 bits wide, so a huge stored count can't wrap when narrowed to int: 0
    // shows as 1 and 12 as 9. The state keeps its own value.
    view.copies = static_cast<int>(std::clamp<std::int64_t>(outputs.copies, minimumCopies, maximumCopies));

    const auto targetText = viewText(outputs.notionTargetDisplayText());
    view.notion = outputsCardHead(outputs.notionEnabled, targetText);
    view.notionTargetText = targetText;
    view.browseTitle =
        outputs.isLoadingNotionTargets ? QStringLiteral("加载中...") : QStringLiteral("浏览可用目标");
    view.browseEnabled = !outputs.isLoadingNotionTargets;
    // An ID of nothing but whitespace counts as no target here, though the field below still shows
    // it as typed.
    view.clearTargetEnabled = !trimmed(outputs.notionDatabaseID).empty();
    view.notionDatabaseID = viewText(outputs.notionDatabaseID);
    view.tokenDraft = viewText(outputs.notionTokenDraft);
    // A draft of only whitespace counts as none. With a token stored, a blank draft locks the
    // field and leaves just clearing enabled; a draft with text unlocks it and enables both
    // storing and clearing.
    const bool draftBlank = trimmed(outputs.notionTokenDraft).empty();
    // A stored token is replaced by clearing it first: it is never read back.
    view.tokenLocked = notionTokenStored && draftBlank;
    view.tokenStored = notionTokenStored;
    view.tokenStatus = notionTokenStored ? QStringLiteral("已存入钥匙串") : QStringLiteral("未配置");
    view.storeTokenEnabled = !draftBlank;
    view.clearTokenEnabled = notionTokenStored;
    view.testTitle =
        outputs.isTestingNotion ? QStringLiteral("测试中...") : QStringLiteral("测试 Notion 连接");
    view.testEnabled = !outputs.isTestingNotion;
    return view;
}

NotionTargetPickerView OutputsPresenter::presentPicker(const OutputsState& outputs) {
    NotionTargetPickerView view;
    view.searchQuery = viewText(outputs.notionTargetSearchQuery);
    view.searchTitle = outputs.isLoadingNotionTargets ? QStringLiteral("搜索中...") : QStringLiteral("搜索");
    view.searchEnabled = !outputs.isLoadingNotionTargets;
    // A search hides the earlier list; a failed one brings it back.
    if (outputs.isLoadingNotionTargets) {
        view.content = NotionTargetPickerContent::loading;
    } else if (!outputs.notionAvailableTargets.empty()) {
        view.content = NotionTargetPickerContent::list;
    } else {
        view.content = NotionTargetPickerContent::empty;
    }
    // Rows are filled while loading too; `content` alone decides whether they are to be shown.
    for (const auto& target : outputs.notionAvailableTargets) {
        NotionTargetRow row{target, viewText(target.title), viewText(target.subtitle), std::nullopt};
        // A missing URL and an empty one both leave `row.url` unset, so the view needs a single
        // test for the third line.
        if (target.url && !target.url->empty()) {
            row.url = viewText(*target.url);
        }
        view.rows.push_back(std::move(row));
    }
    return view;
}

} // namespace vellicor
