#include "Views/Outputs/OutputsPage.h"
#include "Views/Outputs/NotionTargetPickerSheet.h"
#include "Views/Outputs/OutputsOperations.h"
#include "Views/Outputs/OutputsPresenter.h"

#include "Shell/WorkspaceBadge.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceDisclosure.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceStepper.h"
#include "Shell/WorkspaceTheme.h"
#include "StateSupport/AwaitTask.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vellicor;

namespace {

// Records every call of the page and the picker.
class RecordingOutputsOperations final : public OutputsOperations {
public:
    std::vector<std::string> calls;

    void setPdfEnabled(bool enabled) override { record("pdf", enabled); }
    void setPdfDirectoryPath(const std::string& path) override { calls.push_back("pdfPath " + path); }
    void setMarkdownEnabled(bool enabled) override { record("markdown", enabled); }
    void setMarkdownDirectoryPath(const std::string& path) override {
        calls.push_back("markdownPath " + path);
    }
    void setPrinterEnabled(bool enabled) override { record("printer", enabled); }
    void setSelectedPrinterName(const std::string& name) override { calls.push_back("printerName " + name); }
    void setSelectedPaperName(const std::string& paper) override { calls.push_back("paper " + paper); }
    void setDuplexEnabled(bool enabled) override { record("duplex", enabled); }
    void setCopies(std::int64_t copies) override { calls.push_back("copies " + std::to_string(copies)); }
    void setNotionEnabled(bool enabled) override { record("notion", enabled); }
    void setNotionDatabaseID(const std::string& id) override { calls.push_back("id " + id); }
    void setNotionTokenDraft(const std::string& draft) override { calls.push_back("draft " + draft); }
    void chooseOutputDirectory(OutputDirectoryTarget target) override {
        calls.push_back(target == OutputDirectoryTarget::pdf ? "choose pdf" : "choose markdown");
    }
    void revealReportsDirectory(OutputDirectoryTarget target) override {
        calls.push_back(target == OutputDirectoryTarget::pdf ? "reveal pdf" : "reveal markdown");
    }
    void presentNotionTargetPicker() override { calls.emplace_back("browse"); }
    void clearNotionTargetSelection() override { calls.emplace_back("clearTarget"); }
    void updateNotionCredential() override { calls.emplace_back("storeToken"); }
    void clearNotionCredential() override { calls.emplace_back("clearToken"); }
    void testNotionConnection() override { calls.emplace_back("test"); }
    void setNotionTargetSearchQuery(const std::string& query) override { calls.push_back("query " + query); }
    void searchNotionTargets() override { calls.emplace_back("search"); }
    void selectNotionTarget(const NotionTargetSummary& target) override {
        calls.push_back("select " + target.id);
    }

private:
    void record(const char* name, bool on) { calls.push_back(std::string(name) + (on ? " on" : " off")); }
};

void outputsType(QWidget* field, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
}

OutputsSnapshot outputsSnapshot() {
    OutputsSnapshot snapshot;
    snapshot.settings.selectedPaperName = "iso-a4";
    snapshot.notionTargetDisplayText = "尚未选择 Notion 目标";
    return snapshot;
}

NotionTargetSummary notionSummary(std::string id, std::string title, std::optional<std::string> url) {
    NotionTargetSummary summary;
    summary.id = std::move(id);
    summary.title = std::move(title);
    summary.subtitle = "Data Source";
    summary.url = std::move(url);
    return summary;
}

TEST(OutputsPresenterTest, BadgesAndSummariesFollowEachOutput) {
    auto snapshot = outputsSnapshot();
    auto view = OutputsPresenter::present(snapshot);
    for (const auto* head : {&view.pdf, &view.markdown, &view.printer, &view.notion}) {
        EXPECT_EQ(head->badgeText, QStringLiteral("未开启"));
        EXPECT_FALSE(head->badgeOn);
    }
    EXPECT_EQ(view.pdf.summary, QString());
    EXPECT_EQ(view.printer.summary, QStringLiteral("默认打印机"));
    EXPECT_EQ(view.notion.summary, QStringLiteral("尚未选择 Notion 目标"));

    snapshot.settings.markdownEnabled = true;
    snapshot.settings.markdownDirectoryPath = "/home/me/Notes";
    snapshot.settings.selectedPrinterName = "HP_LaserJet_4";
    view = OutputsPresenter::present(snapshot);
    EXPECT_EQ(view.markdown.badgeText, QStringLiteral("已开启"));
    EXPECT_TRUE(view.markdown.badgeOn);
    EXPECT_FALSE(view.pdf.badgeOn);
    EXPECT_EQ(view.markdown.summary, QStringLiteral("/home/me/Notes"));
    // The summary shows the stored queue name as it is.
    EXPECT_EQ(view.printer.summary, QStringLiteral("HP_LaserJet_4"));
}

TEST(OutputsPresenterTest, PrinterSummaryKeepsTheUnderscoresOfTheStoredName) {
    auto snapshot = outputsSnapshot();
    snapshot.availablePrinters = {"Office_Laser_2"};
    snapshot.settings.selectedPrinterName = "Office_Laser_2";
    const auto view = OutputsPresenter::present(snapshot);
    EXPECT_EQ(view.printer.summary, QStringLiteral("Office_Laser_2"));
    EXPECT_EQ(view.printers[static_cast<std::size_t>(view.printerIndex)].label,
              QStringLiteral("Office Laser 2"));
}

TEST(OutputsPresenterTest, PrintersAndPapersOfferWhatCanBeStored) {
    struct Row {
        const char* selected;
        std::vector<std::string> printers;
        std::vector<QString> labels;
        int index;
    };
    const std::array rows{
        Row{"", {"HP_LaserJet_4", "Brother"}, {"默认打印机", "HP LaserJet 4", "Brother"}, 0},
        Row{"HP_LaserJet_4", {"HP_LaserJet_4", "Brother"}, {"默认打印机", "HP LaserJet 4", "Brother"}, 1},
        // A stored queue that is gone stays visible as a last entry.
        Row{"Old_Queue", {"Brother"}, {"默认打印机", "Brother", "Old Queue"}, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.selected);
        auto snapshot = outputsSnapshot();
        snapshot.availablePrinters = row.printers;
        snapshot.settings.selectedPrinterName = row.selected;
        const auto view = OutputsPresenter::present(snapshot);
        std::vector<QString> labels;
        for (const auto& choice : view.printers) {
            labels.push_back(choice.label);
        }
        EXPECT_EQ(labels, row.labels);
        EXPECT_EQ(view.printerIndex, row.index);
        EXPECT_EQ(view.printers[static_cast<std::size_t>(view.printerIndex)].value, row.selected);
    }
    EXPECT_EQ(OutputsPresenter::paperChoices("na-letter"),
              (std::vector<OutputsChoice>{{"A4", "iso-a4"}, {"Letter", "na-letter"}}));
    EXPECT_EQ(OutputsPresenter::paperChoices("iso-a3").back(), (OutputsChoice{"iso-a3", "iso-a3"}));
    EXPECT_EQ(OutputsPresenter::copiesLabel(3), QStringLiteral("份数：3"));
}

TEST(OutputsPresenterTest, NotionControlsFollowTheTokenTargetAndBusyFlags) {
    struct Row {
        const char* name;
        bool stored;
        const char* draft;
        const char* id;
        bool loading;
        bool testing;
        bool locked;
        bool storeEnabled;
        bool clearTargetEnabled;
    };
    const std::array rows{
        Row{"stored, no draft", true, "", "", false, false, true, false, false},
        Row{"stored, draft typed", true, "ntn_new", " x ", false, false, false, true, true},
        Row{"none, blank draft", false, "  \n", " \t", false, false, false, false, false},
        Row{"busy", false, "ntn", "abc", true, true, false, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto snapshot = outputsSnapshot();
        snapshot.notionTokenStored = row.stored;
        snapshot.notionTokenDraft = row.draft;
        snapshot.settings.notionDatabaseID = row.id;
        snapshot.isLoadingNotionTargets = row.loading;
        snapshot.isTestingNotion = row.testing;
        const auto view = OutputsPresenter::present(snapshot);
        EXPECT_EQ(view.tokenLocked, row.locked);
        EXPECT_EQ(view.storeTokenEnabled, row.storeEnabled);
        EXPECT_EQ(view.clearTokenEnabled, row.stored);
        EXPECT_EQ(view.clearTargetEnabled, row.clearTargetEnabled);
        EXPECT_EQ(view.tokenStatus, row.stored ? QStringLiteral("已存入钥匙串") : QStringLiteral("未配置"));
        EXPECT_EQ(view.browseTitle,
                  row.loading ? QStringLiteral("加载中...") : QStringLiteral("浏览可用目标"));
        EXPECT_EQ(view.browseEnabled, !row.loading);
        EXPECT_EQ(view.testTitle,
                  row.testing ? QStringLiteral("测试中...") : QStringLiteral("测试 Notion 连接"));
        EXPECT_EQ(view.testEnabled, !row.testing);
    }
}

TEST(OutputsPresenterTest, ThePickerShowsLoadingThenTheListOrTheHint) {
    struct Row {
        bool loading;
        bool listed;
        NotionTargetPickerContent content;
    };
    const std::array rows{
        Row{true, true, NotionTargetPickerContent::loading},
        Row{true, false, NotionTargetPickerContent::loading},
        Row{false, true, NotionTargetPickerContent::list},
        Row{false, false, NotionTargetPickerContent::empty},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.content));
        auto snapshot = outputsSnapshot();
        snapshot.isLoadingNotionTargets = row.loading;
        if (row.listed) {
            snapshot.notionAvailableTargets = {notionSummary("a", "日报", std::string()),
                                               notionSummary("b", "周报", "https://www.notion.so/b")};
        }
        const auto view = OutputsPresenter::presentPicker(snapshot);
        EXPECT_EQ(view.content, row.content);
        EXPECT_EQ(view.searchTitle, row.loading ? QStringLiteral("搜索中...") : QStringLiteral("搜索"));
        EXPECT_EQ(view.searchEnabled, !row.loading);
        if (row.listed) {
            ASSERT_EQ(view.rows.size(), 2U);
            // An empty address shows no third line.
            EXPECT_EQ(view.rows[0].url, std::nullopt);
            EXPECT_EQ(view.rows[1].url, QStringLiteral("https://www.notion.so/b"));
        }
    }
    auto snapshot = outputsSnapshot();
    snapshot.notionTargetPickerPresented = true;
    EXPECT_TRUE(NotionTargetPickerSheet::startsSearch(snapshot));
    snapshot.notionAvailableTargets = {notionSummary("a", "日报", std::nullopt)};
    EXPECT_FALSE(NotionTargetPickerSheet::startsSearch(snapshot));
}

TEST(OutputsPageTest, ThePageHidesDetailsBehindCollapsedGroupsAndTheGuideShowsThemFlat) {
    RecordingOutputsOperations operations;
    OutputsPage page(operations, OutputsPage::Style::page);
    OutputsPage guide(operations, OutputsPage::Style::guide);
    const auto view = OutputsPresenter::present(outputsSnapshot());
    page.apply(view);
    guide.apply(view);

    const auto groups = page.findChildren<WorkspaceDisclosure*>();
    ASSERT_EQ(groups.size(), 4);
    for (const auto* group : groups) {
        EXPECT_FALSE(group->isExpanded());
        EXPECT_EQ(group->titleLabel()->text(), QStringLiteral("目标与详细设置"));
    }
    const auto badges = page.findChildren<WorkspaceBadge*>();
    EXPECT_EQ(
        std::count_if(badges.begin(), badges.end(),
                      [](const WorkspaceBadge* badge) { return badge->style() == WorkspaceBadgeStyle::tag; }),
        4);
    EXPECT_NE(page.findChild<QAbstractButton*>(QStringLiteral("pdfRevealButton")), nullptr);
    EXPECT_NE(page.findChild<WorkspaceBadge*>(QStringLiteral("notionTokenStatus")), nullptr);

    EXPECT_TRUE(guide.findChildren<WorkspaceDisclosure*>().isEmpty());
    EXPECT_TRUE(guide.findChildren<WorkspaceBadge*>().isEmpty());
    EXPECT_EQ(guide.findChild<QAbstractButton*>(QStringLiteral("pdfRevealButton")), nullptr);
    EXPECT_EQ(guide.findChild<WorkspaceLabel*>(QStringLiteral("notionTokenStatus"))->text(),
              QStringLiteral("未配置"));
    EXPECT_TRUE(
        guide.findChild<WorkspaceLabel*>(QStringLiteral("notionNote"))->text().startsWith("现在只读取"));
    EXPECT_TRUE(
        page.findChild<WorkspaceLabel*>(QStringLiteral("notionNote"))->text().startsWith("请先在 Notion"));
}

TEST(OutputsPageTest, EditsGoToTheStateAsTyped) {
    for (const auto style : {OutputsPage::Style::page, OutputsPage::Style::guide}) {
        SCOPED_TRACE(static_cast<int>(style));
        RecordingOutputsOperations operations;
        OutputsPage page(operations, style);
        auto snapshot = outputsSnapshot();
        snapshot.availablePrinters = {"HP_LaserJet_4"};
        snapshot.notionTokenDraft = "ntn";
        page.apply(OutputsPresenter::present(snapshot));

        page.findChild<QCheckBox*>(QStringLiteral("pdfToggle"))->click();
        outputsType(page.findChild<QLineEdit*>(QStringLiteral("pdfDirectoryField")),
                    QStringLiteral("/tmp/r"));
        page.findChild<QAbstractButton*>(QStringLiteral("markdownChooseButton"))->click();
        auto* printer = page.findChild<QComboBox*>(QStringLiteral("printerPicker"));
        emit printer->activated(1);
        emit page.findChild<QComboBox*>(QStringLiteral("paperPicker"))->activated(1);
        page.findChild<WorkspaceStepper*>(QStringLiteral("copiesStepper"))->incrementButton()->click();
        outputsType(page.findChild<QLineEdit*>(QStringLiteral("notionDatabaseIDField")),
                    QStringLiteral(" id"));
        outputsType(page.findChild<QLineEdit*>(QStringLiteral("notionTokenField")), QStringLiteral("x"));
        for (const char* name : {"notionBrowseButton", "notionStoreTokenButton", "notionTestButton"}) {
            page.findChild<QAbstractButton*>(QString::fromLatin1(name))->click();
        }
        const std::vector<std::string> expected{"pdf on",
                                                "pdfPath /tmp/r",
                                                "choose markdown",
                                                "printerName HP_LaserJet_4",
                                                "paper na-letter",
                                                "copies 2",
                                                "id  id",
                                                "draft ntnx",
                                                "browse",
                                                "storeToken",
                                                "test"};
        EXPECT_EQ(operations.calls, expected);
    }
}

TEST(OutputsPageTest, TheTokenFieldIsLockedWhileATokenIsStoredAndNoDraftTyped) {
    RecordingOutputsOperations operations;
    OutputsPage page(operations, OutputsPage::Style::page);
    auto snapshot = outputsSnapshot();
    snapshot.notionTokenStored = true;
    snapshot.settings.copies = 40;
    page.apply(OutputsPresenter::present(snapshot));
    auto* field = page.findChild<QLineEdit*>(QStringLiteral("notionTokenField"));
    EXPECT_FALSE(field->isEnabled());
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page.findChild<WorkspaceBadge*>(QStringLiteral("notionTokenStatus"))->text(),
              QStringLiteral("已存入钥匙串"));
    EXPECT_FALSE(page.findChild<QAbstractButton*>(QStringLiteral("notionStoreTokenButton"))->isEnabled());
    EXPECT_TRUE(page.findChild<QAbstractButton*>(QStringLiteral("notionClearTokenButton"))->isEnabled());
    EXPECT_FALSE(page.findChild<QAbstractButton*>(QStringLiteral("notionClearTargetButton"))->isEnabled());
    // Copies beyond the range show as its end and cannot go further.
    auto* copies = page.findChild<WorkspaceStepper*>(QStringLiteral("copiesStepper"));
    EXPECT_EQ(copies->value(), 9);
    EXPECT_FALSE(copies->incrementButton()->isEnabled());
    EXPECT_TRUE(operations.calls.empty());
}

TEST(NotionTargetPickerSheetTest, AClickTakesTheEntryAndClosesTheSheet) {
    RecordingOutputsOperations operations;
    QDialog dialog;
    auto* sheet = new NotionTargetPickerSheet(operations, &dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(sheet);
    dialog.open();
    auto snapshot = outputsSnapshot();
    snapshot.notionAvailableTargets = {notionSummary("a", "日报", std::nullopt),
                                       notionSummary("b", "周报", "https://www.notion.so/b")};
    sheet->apply(OutputsPresenter::presentPicker(snapshot));
    EXPECT_EQ(sheet->findChild<QStackedWidget*>(QStringLiteral("pickerContent"))->currentIndex(),
              static_cast<int>(NotionTargetPickerContent::list));
    EXPECT_EQ(sheet->findChildren<NotionTargetEntry*>().size(), 2);
    EXPECT_EQ(sheet->findChild<QWidget*>(QStringLiteral("notionTarget:a"))->findChild<QWidget*>("entryURL"),
              nullptr);
    const auto* entry = sheet->findChild<QWidget*>(QStringLiteral("notionTarget:b"));
    const auto* url = entry->findChild<WorkspaceLabel*>(QStringLiteral("entryURL"));
    ASSERT_NE(url, nullptr);
    // The address is the smallest and faintest line of the row.
    const auto* title = entry->findChild<WorkspaceLabel*>(QStringLiteral("entryTitle"));
    const auto* subtitle = entry->findChild<WorkspaceLabel*>(QStringLiteral("entrySubtitle"));
    EXPECT_LT(url->font().pixelSize(), subtitle->font().pixelSize());
    EXPECT_LT(url->font().pixelSize(), title->font().pixelSize());
    EXPECT_EQ(url->font(), WorkspaceTheme::font(WorkspaceTextStyle::caption2));
    EXPECT_EQ(url->ink(), WorkspaceTheme::tertiary());

    // Typing and Return search nothing.
    auto* search = sheet->findChild<QLineEdit*>(QStringLiteral("pickerSearchField"));
    outputsType(search, QStringLiteral("周"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(search, &enter);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(operations.calls, std::vector<std::string>{"query 周"});

    sheet->findChild<QAbstractButton*>(QStringLiteral("notionTarget:b"))->click();
    EXPECT_EQ(operations.calls.back(), "select b");
    EXPECT_FALSE(dialog.isVisible());
}

TEST(NotionTargetPickerSheetTest, TheEmptyStateTellsHowToConnectTheIntegration) {
    RecordingOutputsOperations operations;
    NotionTargetPickerSheet sheet(operations);
    sheet.apply(OutputsPresenter::presentPicker(outputsSnapshot()));
    EXPECT_EQ(sheet.findChild<QStackedWidget*>(QStringLiteral("pickerContent"))->currentIndex(),
              static_cast<int>(NotionTargetPickerContent::empty));
    const auto* hint = sheet.findChild<QLabel*>(QStringLiteral("pickerEmptyHint"));
    EXPECT_EQ(hint->textFormat(), Qt::MarkdownText);
    EXPECT_GE(sheet.minimumWidth(), 760);
    EXPECT_GE(sheet.minimumHeight(), 520);
    // Title and hint stay 8 px apart, however tall the sheet.
    sheet.resize(760, 620);
    sheet.show();
    const auto* title = sheet.findChild<QWidget*>(QStringLiteral("pickerEmptyTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(hint->geometry().top() - title->geometry().bottom() - 1, 8);
    auto snapshot = outputsSnapshot();
    snapshot.isLoadingNotionTargets = true;
    sheet.apply(OutputsPresenter::presentPicker(snapshot));
    auto* button = sheet.findChild<QAbstractButton*>(QStringLiteral("pickerSearchButton"));
    EXPECT_EQ(button->text(), QStringLiteral("搜索中..."));
    EXPECT_FALSE(button->isEnabled());
}

} // namespace
