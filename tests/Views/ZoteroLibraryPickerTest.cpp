/*
 * Tests the Zotero library picker in two layers. The presenter is given plain states and must
 * choose between loading, empty and list, while the sheet runs over a live model with a database
 * and a test server. In the sheet tests the library list is either filled beforehand or left
 * empty, and the sheet is then clicked until it closes itself. What counts afterwards is the
 * presented flag, the stored configuration and the message shown.
 */
#include "Views/Outputs/ZoteroLibraryPickerSheet.h"

#include "StateSupport/AppModelTestSupport.h"

#include "Shell/WorkspaceButton.h"
#include "State/ZoteroConcern.h"
#include "StateSupport/AwaitTask.h"
#include "Storage/AppDatabase.h"
#include "Storage/WorkflowRepository.h"
#include "Views/Outputs/ZoteroLibraryPickerPresenter.h"

#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

// Without a key and a path the target is the library itself; with them it is a collection inside
// that library, which the label shows by adding the path.
ZoteroLibraryTarget libraryTarget(ZoteroLibraryType type, std::int64_t id, std::string name,
                                  std::optional<std::string> key = std::nullopt, std::string path = {}) {
    return ZoteroLibraryTarget{type, id, std::move(name), true, true, std::move(key), std::move(path), 0};
}

TEST(ZoteroLibraryPickerPresenterTest, LoadingHidesTheListAndTheListKeepsItsOrder) {
    struct Row {
        bool loading;
        bool listed;
        ZoteroLibraryPickerContent content;
        const char* reload;
    };
    // The first row has both a list and a running load: loading wins, and the listed libraries
    // aren't shown as content. The view still carries the rows, which the loop checks for each
    // state with a list.
    const std::array rows{
        Row{true, true, ZoteroLibraryPickerContent::loading, "读取中..."},
        Row{true, false, ZoteroLibraryPickerContent::loading, "读取中..."},
        Row{false, false, ZoteroLibraryPickerContent::empty, "重新读取文库"},
        Row{false, true, ZoteroLibraryPickerContent::list, "重新读取文库"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reload);
        ZoteroState state;
        state.isLoadingZoteroLibraries = row.loading;
        if (row.listed) {
            // The collection stands before its own library on purpose, so a presenter that sorted
            // the rows would fail.
            state.zoteroAvailableLibraries = {
                libraryTarget(ZoteroLibraryType::user, 1, "个人文库"),
                libraryTarget(ZoteroLibraryType::group, 9, "Lab", "C1", "A / B"),
                libraryTarget(ZoteroLibraryType::group, 9, "Lab")};
        }
        const auto view = ZoteroLibraryPickerPresenter::present(state);
        EXPECT_EQ(view.content, row.content);
        EXPECT_EQ(view.reloadTitle, QString::fromUtf8(row.reload));
        EXPECT_EQ(view.reloadEnabled, !row.loading);
        if (row.listed) {
            ASSERT_EQ(view.rows.size(), 3U);
            EXPECT_EQ(view.rows[0].label, QStringLiteral("个人文库"));
            EXPECT_EQ(view.rows[1].label, QStringLiteral("Lab（群组） / A / B"));
            // The id joins type, library id and collection key, which keeps apart the two rows of
            // group 9.
            EXPECT_EQ(view.rows[1].id, QStringLiteral("group:9:C1"));
            EXPECT_EQ(view.rows[2].label, QStringLiteral("Lab（群组）"));
        }
    }
}

// The sheet over a live state whose library list is filled in advance.
class ZoteroLibraryPickerSheetTest : public AppModelTest {
protected:
    // The reload is awaited so that the model has its stored state, including the selected
    // workflow whose configuration a test reads later.
    ZoteroLibraryPickerSheetTest() {
        m_model = makeModel();
        awaitTask(m_model->reload().reloadState());
        drainEvents();
    }
    // The sheet was given parts of the model, so it is deleted first. If it has already closed and
    // deleted itself, the pointer is null and the delete does nothing.
    ~ZoteroLibraryPickerSheetTest() override {
        delete m_sheet.data();
        m_model.reset();
    }

    std::unique_ptr<AppModel> m_model;
    // A QPointer turns null when the sheet is destroyed, which is how the tests see that it has
    // closed.
    QPointer<ZoteroLibraryPickerSheet> m_sheet;
};

TEST_F(ZoteroLibraryPickerSheetTest, AListedLibraryIsShownWithoutARequestAndAClickStoresItAndCloses) {
    const auto library = libraryTarget(ZoteroLibraryType::user, 1, "个人文库");
    const auto collection = libraryTarget(ZoteroLibraryType::user, 1, "个人文库", "C1", "Reading");
    // Filled before the sheet is presented: a list that is already there must be shown without
    // asking the server, as the empty request log proves below.
    m_model->zotero().update([&](ZoteroState& fields) {
        fields.zoteroAvailableLibraries = {library, collection};
    });
    m_sheet = presentZoteroLibraryPicker({m_model->zoteroLibraryChoice(), m_model->zotero()}, nullptr);
    drainEvents();
    EXPECT_TRUE(m_model->zotero().state().zoteroLibraryPickerPresented);
    EXPECT_FALSE(m_model->zotero().state().isLoadingZoteroLibraries);
    EXPECT_TRUE(m_server.requests().empty());
    auto* content = m_sheet->findChild<QStackedWidget*>(QStringLiteral("zoteroLibraryPickerContent"));
    ASSERT_TRUE(content);
    EXPECT_EQ(content->currentWidget()->objectName(), QStringLiteral("zoteroLibraryPickerList"));
    auto* reload = m_sheet->findChild<WorkspaceButton*>(QStringLiteral("zoteroLibraryPickerReload"));
    ASSERT_TRUE(reload);
    EXPECT_EQ(reload->text(), QStringLiteral("重新读取文库"));

    // The row's name ends in the target's id. With the key C1 this is the collection and not the
    // library listed before it.
    auto* row = m_sheet->findChild<QPushButton*>(QStringLiteral("zoteroLibraryRow:user:1:C1"));
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton);
    // The sheet doesn't have to be gone as soon as the click returns, so the check is repeated
    // with events running until the pointer is null.
    QTRY_VERIFY(!m_sheet);
    // Read back from the database and not from the store, so that a choice kept only in memory
    // would fail. The selected workflow's id must be set here, since the optional is dereferenced
    // unchecked.
    const auto stored = m_model->services()
                            .database->workflows()
                            .loadConfiguration(*m_model->workflowStore().state().selectedWorkflowID)
                            .zoteroSettings;
    EXPECT_EQ(stored.syncCollectionKey, "C1");
    EXPECT_EQ(stored.syncCollectionPath, "Reading");
    EXPECT_FALSE(m_model->zotero().state().zoteroLibraryPickerPresented);
    EXPECT_EQ(m_model->messages().currentStatusMessage(), "已选择 Zotero 自动同步位置：个人文库 / Reading");
}

// Nothing is listed beforehand here, so the sheet tries to read the libraries itself.
TEST_F(ZoteroLibraryPickerSheetTest, ClosingClearsThePresentedFlagAndAnEmptyListShowsItsHint) {
    m_sheet = presentZoteroLibraryPicker({m_model->zoteroLibraryChoice(), m_model->zotero()}, nullptr);
    // Without a key the listing fails at once: the empty state stays.
    drainEvents();
    EXPECT_EQ(m_model->messages().currentErrorMessage(), "请先输入或保存全局 Zotero API Key。");
    auto* content = m_sheet->findChild<QStackedWidget*>(QStringLiteral("zoteroLibraryPickerContent"));
    ASSERT_TRUE(content);
    // Retried, because the content may pass through another page before it rests on the empty one.
    QTRY_COMPARE(content->currentWidget()->objectName(), QStringLiteral("zoteroLibraryPickerEmpty"));
    auto* close = m_sheet->findChild<WorkspaceButton*>(QStringLiteral("zoteroLibraryPickerClose"));
    ASSERT_TRUE(close);
    // Closing by the button has to clear the flag just as choosing a row does, though nothing was
    // chosen.
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_VERIFY(!m_sheet);
    EXPECT_FALSE(m_model->zotero().state().zoteroLibraryPickerPresented);
}

} // namespace
} // namespace vellicor::test
