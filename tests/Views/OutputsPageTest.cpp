/*
 * Checks the output settings at two levels. The presenter tests turn an OutputsTestState into a
 * view and compare its fields; the fixture tests build OutputsPage or NotionTargetPickerSheet over
 * an AppModel, hand them a view through apply and then press their controls. Edits go from the
 * widget into the model's state, where the test reads them; the test itself supplies the views the
 * widgets show. Some presses start work that ends later, so settle has to run before its outcome
 * is read.
 */
#include "Views/Outputs/OutputsPage.h"
#include "Views/Outputs/NotionTargetPickerSheet.h"
#include "Views/Outputs/OutputsPresenter.h"

#include "Shell/WorkspaceBadge.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceDisclosure.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceStepper.h"
#include "Shell/WorkspaceTheme.h"
#include "StateSupport/AppModelTestSupport.h"
#include "StateSupport/AwaitTask.h"
#include "Views/OutputsTestState.h"

#include <algorithm>
#include <array>
#include <memory>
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

// The page and the picker over a real state. The test applies what they
// show; a press changes the state, which the test reads back.
class OutputsPageTest : public test::AppModelTest {
protected:
    // The model exists before the test body runs, because pageActions and pickerActions take their
    // parts from it.
    OutputsPageTest() { m_model = makeModel(); }
    // Releases the model while the base fixture is still whole. Pages and sheets are locals of the
    // test body, so they are gone before the model they act on.
    ~OutputsPageTest() override { m_model.reset(); }

    // Gathers the parts of the model that the page's controls act on. The picker needs fewer: the
    // outputs it edits and the Notion target operations.
    OutputsPage::Actions pageActions() const {
        return {m_model->outputs(), m_model->folderActions(), m_model->notionTarget(),
                m_model->storedCredentials()};
    }
    NotionTargetPickerSheet::Actions pickerActions() const {
        return {m_model->outputs(), m_model->notionTarget()};
    }
    // Lets the operations the page started finish and their outcomes land.
    void settle() {
        // One round may not be enough: waitForDone lets the running jobs end, draining the events
        // delivers their results to this thread, and a result may start another job. The count is
        // a fixed bound on such a chain, not a test for idleness.
        for (int round = 0; round < 40; ++round) {
            m_model->context().environment().workers->waitForDone();
            test::drainEvents();
        }
    }

    std::unique_ptr<AppModel> m_model;
};

using NotionTargetPickerSheetTest = OutputsPageTest;

// Sends the text as one key press straight to the field, so neither focus nor a visible window is
// needed. A QLineEdit inserts the event's text at its cursor and reports it as a user's edit,
// which setText would not do. Text already in the field stays: "x" typed after "ntn" gives "ntnx".
void outputsType(QWidget* field, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
}

// The address can be missing or present but empty; the tests use both, since the picker has to
// treat them alike.
NotionTargetSummary notionSummary(std::string id, std::string title, std::optional<std::string> url) {
    NotionTargetSummary summary;
    summary.id = std::move(id);
    summary.title = std::move(title);
    summary.subtitle = "Data Source";
    summary.url = std::move(url);
    return summary;
}

// Starts from the default state, where the four outputs are off. An unset PDF folder gives an
// empty summary, while the printer and Notion have texts for "nothing chosen".
TEST(OutputsPresenterTest, BadgesAndSummariesFollowEachOutput) {
    test::OutputsTestState state;
    auto view = OutputsPresenter::present(state.inputs());
    for (const auto* head : {&view.pdf, &view.markdown, &view.printer, &view.notion}) {
        EXPECT_EQ(head->badgeText, QStringLiteral("未开启"));
        EXPECT_FALSE(head->badgeOn);
    }
    EXPECT_EQ(view.pdf.summary, QString());
    EXPECT_EQ(view.printer.summary, QStringLiteral("默认打印机"));
    EXPECT_EQ(view.notion.summary, QStringLiteral("尚未选择 Notion 目标"));

    // Switching on Markdown must leave the PDF badge alone. The printer is not switched on here,
    // yet its summary follows the chosen queue, so summaries do not depend on the switch.
    state.outputs.markdownEnabled = true;
    state.outputs.markdownDirectoryPath = "/home/me/Notes";
    state.outputs.selectedPrinterName = "HP_LaserJet_4";
    view = OutputsPresenter::present(state.inputs());
    EXPECT_EQ(view.markdown.badgeText, QStringLiteral("已开启"));
    EXPECT_TRUE(view.markdown.badgeOn);
    EXPECT_FALSE(view.pdf.badgeOn);
    EXPECT_EQ(view.markdown.summary, QStringLiteral("/home/me/Notes"));
    // The summary shows the stored queue name as it is.
    EXPECT_EQ(view.printer.summary, QStringLiteral("HP_LaserJet_4"));
}

TEST(OutputsPresenterTest, PrinterSummaryKeepsTheUnderscoresOfTheStoredName) {
    test::OutputsTestState state;
    state.outputs.availablePrinters = {"Office_Laser_2"};
    state.outputs.selectedPrinterName = "Office_Laser_2";
    const auto view = OutputsPresenter::present(state.inputs());
    EXPECT_EQ(view.printer.summary, QStringLiteral("Office_Laser_2"));
    // The picker's label turns underscores into spaces for reading, unlike the summary.
    // printerIndex is signed, as combo box indexes are, hence the cast before it is used on the
    // vector.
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
    // Entry 0 is the default printer and stands for an empty stored name, which moves the real
    // queues up by one: "HP_LaserJet_4" is first among the printers but has index 1. With
    // "Brother" as the one printer present, the missing "Old_Queue" comes after it at index 2.
    const std::array rows{
        Row{"", {"HP_LaserJet_4", "Brother"}, {"默认打印机", "HP LaserJet 4", "Brother"}, 0},
        Row{"HP_LaserJet_4", {"HP_LaserJet_4", "Brother"}, {"默认打印机", "HP LaserJet 4", "Brother"}, 1},
        // A stored queue that is gone stays visible as a last entry.
        Row{"Old_Queue", {"Brother"}, {"默认打印机", "Brother", "Old Queue"}, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.selected);
        test::OutputsTestState state;
        state.outputs.availablePrinters = row.printers;
        state.outputs.selectedPrinterName = row.selected;
        const auto view = OutputsPresenter::present(state.inputs());
        std::vector<QString> labels;
        for (const auto& choice : view.printers) {
            labels.push_back(choice.label);
        }
        EXPECT_EQ(labels, row.labels);
        EXPECT_EQ(view.printerIndex, row.index);
        // The entry carries the stored name, not the label. Choosing "HP LaserJet 4" must store
        // "HP_LaserJet_4", since the text with spaces would no longer match the queue.
        EXPECT_EQ(view.printers[static_cast<std::size_t>(view.printerIndex)].value, row.selected);
    }
    // A known paper adds nothing to the two fixed choices. An unknown one such as "iso-a3" is
    // added at the end with its stored name as label, so the current value still has an entry to
    // select.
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
    // The token field is locked while a token is stored and no draft exists; the draft "ntn_new"
    // unlocks it. Storing needs a draft that is more than white space, and clearing the target
    // needs such an id: " x " is enough, " \t" is not. The busy row shows that running operations
    // leave these three alone.
    const std::array rows{
        Row{"stored, no draft", true, "", "", false, false, true, false, false},
        Row{"stored, draft typed", true, "ntn_new", " x ", false, false, false, true, true},
        Row{"none, blank draft", false, "  \n", " \t", false, false, false, false, false},
        Row{"busy", false, "ntn", "abc", true, true, false, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::OutputsTestState state;
        state.setTokenStored(row.stored);
        state.outputs.notionTokenDraft = row.draft;
        state.outputs.notionDatabaseID = row.id;
        state.outputs.isLoadingNotionTargets = row.loading;
        state.outputs.isTestingNotion = row.testing;
        const auto view = OutputsPresenter::present(state.inputs());
        EXPECT_EQ(view.tokenLocked, row.locked);
        EXPECT_EQ(view.storeTokenEnabled, row.storeEnabled);
        // Follows the stored token alone. A draft without a stored token, as in the busy row,
        // leaves nothing to clear.
        EXPECT_EQ(view.clearTokenEnabled, row.stored);
        EXPECT_EQ(view.clearTargetEnabled, row.clearTargetEnabled);
        EXPECT_EQ(view.tokenStatus, row.stored ? QStringLiteral("已存入钥匙串") : QStringLiteral("未配置"));
        // The loading and testing flags each change a title and disable the button that started
        // the work, so it cannot be started twice from there.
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
    // Loading takes precedence over a list that is already there. Without loading, the list
    // decides between the entries and the hint.
    const std::array rows{
        Row{true, true, NotionTargetPickerContent::loading},
        Row{true, false, NotionTargetPickerContent::loading},
        Row{false, true, NotionTargetPickerContent::list},
        Row{false, false, NotionTargetPickerContent::empty},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.content));
        test::OutputsTestState state;
        state.outputs.isLoadingNotionTargets = row.loading;
        if (row.listed) {
            state.outputs.notionAvailableTargets = {notionSummary("a", "日报", std::string()),
                                                    notionSummary("b", "周报", "https://www.notion.so/b")};
        }
        const auto view = OutputsPresenter::presentPicker(state.outputs);
        EXPECT_EQ(view.content, row.content);
        EXPECT_EQ(view.searchTitle, row.loading ? QStringLiteral("搜索中...") : QStringLiteral("搜索"));
        EXPECT_EQ(view.searchEnabled, !row.loading);
        // Also holds for the row that is loading: the entries are filled in regardless, and
        // content alone says which part is to be seen.
        if (row.listed) {
            ASSERT_EQ(view.rows.size(), 2U);
            // An empty address shows no third line.
            EXPECT_EQ(view.rows[0].url, std::nullopt);
            EXPECT_EQ(view.rows[1].url, QStringLiteral("https://www.notion.so/b"));
        }
    }
    test::OutputsTestState state;
    state.outputs.notionTargetPickerPresented = true;
    // An open picker with no targets searches by itself. Once targets are there, opening it again
    // shows them and leaves a new search to the user.
    EXPECT_TRUE(NotionTargetPickerSheet::startsSearch(state.outputs));
    state.outputs.notionAvailableTargets = {notionSummary("a", "日报", std::nullopt)};
    EXPECT_FALSE(NotionTargetPickerSheet::startsSearch(state.outputs));
}

// Both looks get the same view, so the differences checked below come from the style passed to the
// constructor.
TEST_F(OutputsPageTest, ThePageHidesDetailsBehindCollapsedGroupsAndTheGuideShowsThemFlat) {
    OutputsPage page(pageActions(), OutputsPage::Style::page);
    OutputsPage guide(pageActions(), OutputsPage::Style::guide);
    const auto view = OutputsPresenter::present(test::OutputsTestState().inputs());
    page.apply(view);
    guide.apply(view);

    const auto groups = page.findChildren<WorkspaceDisclosure*>();
    // One group per output: PDF, Markdown, printer and Notion.
    ASSERT_EQ(groups.size(), 4);
    for (const auto* group : groups) {
        EXPECT_FALSE(group->isExpanded());
        EXPECT_EQ(group->titleLabel()->text(), QStringLiteral("目标与详细设置"));
    }
    // The token status is a WorkspaceBadge too, so the count goes by the tag style and not by the
    // class.
    const auto badges = page.findChildren<WorkspaceBadge*>();
    EXPECT_EQ(
        std::count_if(badges.begin(), badges.end(),
                      [](const WorkspaceBadge* badge) { return badge->style() == WorkspaceBadgeStyle::tag; }),
        4);
    // findChild searches by ownership, not by visibility, so it finds the button although its
    // group is collapsed.
    EXPECT_NE(page.findChild<QAbstractButton*>(QStringLiteral("pdfRevealButton")), nullptr);
    EXPECT_NE(page.findChild<WorkspaceBadge*>(QStringLiteral("notionTokenStatus")), nullptr);

    EXPECT_TRUE(guide.findChildren<WorkspaceDisclosure*>().isEmpty());
    EXPECT_TRUE(guide.findChildren<WorkspaceBadge*>().isEmpty());
    EXPECT_EQ(guide.findChild<QAbstractButton*>(QStringLiteral("pdfRevealButton")), nullptr);
    // The guide uses the same object name for a plain label where the page has a badge, so the
    // type given to findChild matters as much as the name.
    EXPECT_EQ(guide.findChild<WorkspaceLabel*>(QStringLiteral("notionTokenStatus"))->text(),
              QStringLiteral("未配置"));
    // The note differs between the looks; comparing its beginning leaves the rest of the wording
    // free to change.
    EXPECT_TRUE(
        guide.findChild<WorkspaceLabel*>(QStringLiteral("notionNote"))->text().startsWith("现在只读取"));
    EXPECT_TRUE(
        page.findChild<WorkspaceLabel*>(QStringLiteral("notionNote"))->text().startsWith("请先在 Notion"));
}

TEST_F(OutputsPageTest, ThePrinterAndPaperPickersStartAtOneEdgeInBothLooks) {
    for (const auto style : {OutputsPage::Style::page, OutputsPage::Style::guide}) {
        SCOPED_TRACE(style == OutputsPage::Style::page ? "page" : "guide");
        OutputsPage page(pageActions(), style);
        page.apply(OutputsPresenter::present(test::OutputsTestState().inputs()));
        // The guide has no such group and skips this step. On the page the group must be open, so
        // that the pickers inside it are laid out and have positions to compare.
        if (auto* details = page.findChild<WorkspaceDisclosure*>(QStringLiteral("printerDetails"))) {
            details->setExpanded(true);
        }
        // Positions are read after the page is shown and the pending layout events have run;
        // before that the geometry is not yet settled.
        page.resize(900, 1600);
        page.show();
        test::drainEvents();
        // Maps to the page's coordinates, because the two pickers may have different parents and
        // their own x values would not compare. A missing picker is reported here and gives -1, so
        // the lambda does not follow a null pointer.
        const auto left = [&page](const char* name) {
            auto* picker = page.findChild<QComboBox*>(QString::fromLatin1(name));
            EXPECT_NE(picker, nullptr) << name;
            return picker ? picker->mapTo(&page, QPoint(0, 0)).x() : -1;
        };
        // "纸张规格" is the longer label; the printer's picker does not start
        // further left for its shorter one.
        EXPECT_EQ(left("printerPicker"), left("paperPicker"));
    }
}

// Walks one page through its controls, once per look, and reads the model after each step. The
// steps build on each other, so their order matters: the typed token is needed for browsing, and
// it is what gets stored afterwards.
TEST_F(OutputsPageTest, EditsGoToTheStateAsTyped) {
    for (const auto style : {OutputsPage::Style::page, OutputsPage::Style::guide}) {
        SCOPED_TRACE(static_cast<int>(style));
        // Both passes share one model, and the first ends with a stored token. Without clearing
        // it, the check for the stored credential further down could pass in the second round
        // without the button doing anything.
        test::awaitTask(m_model->storedCredentials().clearNotionCredential());
        // Puts both passes at the same start: PDF off, so that a click turns it on, one printer,
        // so that index 1 is that printer, and a draft to type on to.
        m_model->outputs().update([](OutputsState& state) {
            state = OutputsState{};
            state.pdfEnabled = false;
            state.availablePrinters = {"HP_LaserJet_4"};
            state.notionTokenDraft = "ntn";
        });
        // The answer to the folder chooser has to be waiting before the button is clicked.
        m_desktop->queueFolderChoice(QStringLiteral("/tmp/md"));
        OutputsPage page(pageActions(), style);
        page.apply(OutputsPresenter::present({m_model->outputs().state(), m_model->modelEditor().state()}));
        // Refers to the model's live state, so each check below sees the latest edit without
        // fetching the state again.
        const auto& outputs = m_model->outputs().state();

        page.findChild<QCheckBox*>(QStringLiteral("pdfToggle"))->click();
        EXPECT_TRUE(outputs.pdfEnabled);
        outputsType(page.findChild<QLineEdit*>(QStringLiteral("pdfDirectoryField")),
                    QStringLiteral("/tmp/r"));
        EXPECT_EQ(outputs.pdfDirectoryPath, "/tmp/r");
        // The choice arrives later than the click, so the title asked for and the stored path are
        // read after settle.
        page.findChild<QAbstractButton*>(QStringLiteral("markdownChooseButton"))->click();
        settle();
        ASSERT_FALSE(m_desktop->folderChooserTitles.empty());
        EXPECT_EQ(m_desktop->folderChooserTitles.back(), QStringLiteral("选择 Markdown 报告文件夹"));
        EXPECT_EQ(outputs.markdownDirectoryPath, "/tmp/md");
        auto* printer = page.findChild<QComboBox*>(QStringLiteral("printerPicker"));
        // Emits the signal a user's pick would send; setting the index from code does not send
        // activated. Entry 0 is the default printer, so 1 is the first real queue; for the paper,
        // 1 is Letter after A4.
        emit printer->activated(1);
        EXPECT_EQ(outputs.selectedPrinterName, "HP_LaserJet_4");
        emit page.findChild<QComboBox*>(QStringLiteral("paperPicker"))->activated(1);
        EXPECT_EQ(outputs.selectedPaperName, "na-letter");
        page.findChild<WorkspaceStepper*>(QStringLiteral("copiesStepper"))->incrementButton()->click();
        EXPECT_EQ(outputs.copies, 2);
        // The leading space must arrive in the state: edits are kept as typed, and deciding
        // whether an id is blank is left to the presenter.
        outputsType(page.findChild<QLineEdit*>(QStringLiteral("notionDatabaseIDField")),
                    QStringLiteral(" id"));
        EXPECT_EQ(outputs.notionDatabaseID, " id");
        outputsType(page.findChild<QLineEdit*>(QStringLiteral("notionTokenField")), QStringLiteral("x"));
        EXPECT_EQ(outputs.notionTokenDraft, "ntnx");

        page.findChild<QAbstractButton*>(QStringLiteral("notionBrowseButton"))->click();
        settle();
        EXPECT_TRUE(outputs.notionTargetPickerPresented) << "the typed token opens the picker";
        // The page acts on the stored credentials here, but the result shows in the model editor's
        // state, as a configured kind, and not in the outputs state.
        page.findChild<QAbstractButton*>(QStringLiteral("notionStoreTokenButton"))->click();
        settle();
        EXPECT_TRUE(m_model->modelEditor().state().configuredCredentialKinds.contains(
            SharedCredentialKind::notionToken()));
        {
            // Held while its flag is looked at: left free, the test may end before the click returns.
            test::WorkerGate testing(*m_model);
            page.findChild<QAbstractButton*>(QStringLiteral("notionTestButton"))->click();
            EXPECT_TRUE(outputs.isTestingNotion);
        }
        // Comes after the inner block, when the gate is gone: the held connection test can now end
        // and clear its flag.
        settle();
        EXPECT_FALSE(outputs.isTestingNotion);
    }
}

TEST_F(OutputsPageTest, TheTokenFieldIsLockedWhileATokenIsStoredAndNoDraftTyped) {
    // Kept for the last check. The view applied below comes from a separate test state, so nothing
    // in it should find its way into the model.
    const auto before = m_model->outputs().state();
    OutputsPage page(pageActions(), OutputsPage::Style::page);
    test::OutputsTestState state;
    state.setTokenStored(true);
    state.outputs.copies = 40;
    page.apply(OutputsPresenter::present(state.inputs()));
    auto* field = page.findChild<QLineEdit*>(QStringLiteral("notionTokenField"));
    EXPECT_FALSE(field->isEnabled());
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page.findChild<WorkspaceBadge*>(QStringLiteral("notionTokenStatus"))->text(),
              QStringLiteral("已存入钥匙串"));
    // Three buttons, three reasons: storing is off because no draft is typed, clearing the token
    // is on because one is stored, and clearing the target is off because no id is set.
    EXPECT_FALSE(page.findChild<QAbstractButton*>(QStringLiteral("notionStoreTokenButton"))->isEnabled());
    EXPECT_TRUE(page.findChild<QAbstractButton*>(QStringLiteral("notionClearTokenButton"))->isEnabled());
    EXPECT_FALSE(page.findChild<QAbstractButton*>(QStringLiteral("notionClearTargetButton"))->isEnabled());
    // Copies beyond the range show as its end and cannot go further.
    auto* copies = page.findChild<WorkspaceStepper*>(QStringLiteral("copiesStepper"));
    EXPECT_EQ(copies->value(), 9);
    EXPECT_FALSE(copies->incrementButton()->isEnabled());
    // Showing 40 copies as 9 is a matter of display. If apply let the stepper's corrected value
    // count as an edit, merely opening the page would overwrite the stored number.
    EXPECT_EQ(m_model->outputs().state(), before);
}

TEST_F(NotionTargetPickerSheetTest, AClickTakesTheEntryAndClosesTheSheet) {
    QDialog dialog;
    // The dialog is the parent of the sheet and the layout and deletes both, so the bare new needs
    // no matching delete.
    auto* sheet = new NotionTargetPickerSheet(pickerActions(), &dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(sheet);
    // open shows the dialog and returns at once; exec would wait here for it to close.
    dialog.open();
    test::OutputsTestState state;
    // The targets go into a separate test state and not into the model, so the click further down
    // has to work from what the entry itself carries.
    state.outputs.notionAvailableTargets = {notionSummary("a", "日报", std::nullopt),
                                            notionSummary("b", "周报", "https://www.notion.so/b")};
    sheet->apply(OutputsPresenter::presentPicker(state.outputs));
    // The stack is indexed by the enum's value, so its pages must be added in the order of
    // NotionTargetPickerContent.
    EXPECT_EQ(sheet->findChild<QStackedWidget*>(QStringLiteral("pickerContent"))->currentIndex(),
              static_cast<int>(NotionTargetPickerContent::list));
    EXPECT_EQ(sheet->findChildren<NotionTargetEntry*>().size(), 2);
    // Without an address the label is not created at all, so the row keeps no empty line for it.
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
    // The query follows the typing at once. Return is the riskier key: a line edit passes it on,
    // and a QDialog answers it by pressing its default button, which could start a search or close
    // the sheet.
    outputsType(search, QStringLiteral("周"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(search, &enter);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(m_model->outputs().state().notionTargetSearchQuery, "周");
    EXPECT_FALSE(m_model->outputs().state().isLoadingNotionTargets) << "no search started";

    sheet->findChild<QAbstractButton*>(QStringLiteral("notionTarget:b"))->click();
    // A choice sets two fields, the selected target and the id that can also be typed by hand, and
    // they must agree.
    EXPECT_EQ(m_model->outputs().state().selectedNotionTargetID, "b");
    EXPECT_EQ(m_model->outputs().state().notionDatabaseID, "b");
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(NotionTargetPickerSheetTest, TheEmptyStateTellsHowToConnectTheIntegration) {
    NotionTargetPickerSheet sheet(pickerActions());
    // The default state has no targets and no search running, which is what leads to the hint.
    sheet.apply(OutputsPresenter::presentPicker(test::OutputsTestState().outputs));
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
    // QRect::bottom is the last row inside the rectangle, one less than top plus height, hence the
    // extra 1. A title at 100 with height 20 has bottom 119; with the hint at 128, 128 - 119 - 1
    // gives 8. Both geometries are relative to the parent, so the two widgets must share one.
    EXPECT_EQ(hint->geometry().top() - title->geometry().bottom() - 1, 8);
    test::OutputsTestState state;
    state.outputs.isLoadingNotionTargets = true;
    // The same sheet gets a second view, which shows that apply updates the search button in
    // place.
    sheet.apply(OutputsPresenter::presentPicker(state.outputs));
    auto* button = sheet.findChild<QAbstractButton*>(QStringLiteral("pickerSearchButton"));
    EXPECT_EQ(button->text(), QStringLiteral("搜索中..."));
    EXPECT_FALSE(button->isEnabled());
}

} // namespace
