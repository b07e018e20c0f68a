#include "Views/Models/ModelSettingsPage.h"

#include "Shell/WorkspaceBadge.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceTabs.h"
#include "StateSupport/AwaitTask.h"
#include "Views/Models/CloudModelQuotaView.h"
#include "Views/Models/ModelInlineNotice.h"
#include "Views/Models/ModelLibraryControls.h"
#include "Views/Models/ModelSettingsOperations.h"

#include "ModelSettingsFakes.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QToolButton>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

LLMProfile modelPageProfile(std::string id, LLMProfilePurpose purpose, std::int64_t priority) {
    LLMProfile profile;
    profile.id = std::move(id);
    profile.workflowID = "wf";
    profile.purpose = purpose;
    profile.priority = priority;
    profile.provider = LLMProvider{"deepseek"};
    profile.model = "deepseek-chat";
    return profile;
}

class ModelSettingsPageTest : public ::testing::Test {
protected:
    ModelSettingsPageTest() {
        m_page = std::make_unique<ModelSettingsPage>(
            m_operations, [] { return std::string("fresh-id"); },
            [] { return Date{std::chrono::seconds(1'700'000'000)}; });
        ModelSettingsSnapshot state;
        state.selectedWorkflowID = "wf";
        state.workflowName = "课题";
        state.profiles = {modelPageProfile("a", LLMProfilePurpose::abstractAnalysis, 0),
                          modelPageProfile("b", LLMProfilePurpose::abstractAnalysis, 1)};
        state.readiness = {{"a", "连接成功"}, {"b", "未测试"}};
        m_page->apply(state);
        m_page->resize(1000, 700);
        m_page->show();
        drainEvents();
    }

    QWidget* row(const char* id) const {
        return m_page->findChild<QWidget*>(QStringLiteral("row:") + QString::fromLatin1(id));
    }
    QAction* rowAction(const char* id, const char* action) const {
        auto* box = row(id);
        EXPECT_NE(box, nullptr) << id;
        auto* menu = box ? box->findChild<QToolButton*>(QStringLiteral("menu"))->menu() : nullptr;
        return menu ? menu->findChild<QAction*>(QString::fromLatin1(action)) : nullptr;
    }
    QString noticeText(const char* name) const {
        auto* notice = m_page->findChild<ModelInlineNotice*>(QString::fromLatin1(name));
        return notice && notice->isVisible() ? notice->text() : QString();
    }

    RecordingModelSettingsOperations m_operations;
    std::unique_ptr<ModelSettingsPage> m_page;
};

TEST_F(ModelSettingsPageTest, RowsShowReadinessAndMoveThroughTheState) {
    ASSERT_NE(row("a"), nullptr);
    EXPECT_EQ(row("a")->findChild<WorkspaceBadge*>(QStringLiteral("readiness"))->text(),
              QStringLiteral("连接成功"));
    auto* up = rowAction("b", "moveUp");
    ASSERT_NE(up, nullptr);
    EXPECT_FALSE(rowAction("a", "moveUp")->isEnabled());
    EXPECT_FALSE(rowAction("b", "moveDown")->isEnabled());
    up->trigger();
    ASSERT_EQ(m_operations.calls.size(), 1U);
    EXPECT_EQ(m_operations.calls[0].kind, "reorder");
    EXPECT_EQ(m_operations.calls[0].profileID, "b");
    EXPECT_EQ(m_operations.calls[0].offset, -1);
    m_operations.pending(std::nullopt);
    drainEvents();
    EXPECT_EQ(noticeText("modelSuccessNotice"), QStringLiteral("模型顺序已保存。"));

    // A refusal replaces the success and is mapped before it is shown.
    rowAction("a", "moveDown")->trigger();
    m_operations.pending(std::string("工作流已切换。"));
    drainEvents();
    EXPECT_EQ(noticeText("modelErrorNotice"), QStringLiteral("工作流已切换。"));
    EXPECT_TRUE(noticeText("modelSuccessNotice").isEmpty());

    // A tab switch clears both notices.
    m_page->findChild<WorkspaceTabs*>(QStringLiteral("modelPageTabs"))
        ->choiceButton(QStringLiteral("quota"))
        ->click();
    drainEvents();
    EXPECT_EQ(m_page->tab(), ModelPageTab::quota);
    EXPECT_TRUE(noticeText("modelErrorNotice").isEmpty());
}

TEST_F(ModelSettingsPageTest, TheQuotaTabReadsThePoolOnEachShowingAndKeepsAnEarlierReply) {
    auto* card = m_page->findChild<CloudModelQuotaView*>(QStringLiteral("modelQuotaCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(m_operations.poolRequests, 0);
    auto* tabs = m_page->findChild<WorkspaceTabs*>(QStringLiteral("modelPageTabs"));
    tabs->choiceButton(QStringLiteral("quota"))->click();
    drainEvents();
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(m_operations.poolRequests, 1);
    EXPECT_TRUE(card->findChild<QWidget*>(QStringLiteral("cloudQuotaEmpty"))->isVisible());

    ModelSettingsSnapshot state;
    state.cloudPool.cloudPoolSnapshot = CloudPoolSnapshot{};
    state.cloudPool.cloudPoolSnapshot->quota.tokenLimit = 1000;
    state.cloudPool.cloudPoolSnapshot->quota.usedTokens = 500;
    state.cloudPool.cloudPoolError = "云端模型服务暂不可用。";
    state.cloudPool.isLoadingCloudPool = true;
    m_page->apply(state);
    drainEvents();
    EXPECT_TRUE(card->findChild<QWidget*>(QStringLiteral("cloudQuotaBlock"))->isVisible());
    EXPECT_TRUE(card->findChild<QWidget*>(QStringLiteral("cloudQuotaStale"))->isVisible());
    EXPECT_FALSE(card->findChild<QWidget*>(QStringLiteral("cloudQuotaLoading"))->isVisible());
    auto* refresh = card->findChild<WorkspaceButton*>(QStringLiteral("refreshCloudQuota"));
    EXPECT_FALSE(refresh->isEnabled());
    state.cloudPool.isLoadingCloudPool = false;
    m_page->apply(state);
    refresh->click();
    EXPECT_EQ(m_operations.poolRequests, 2);

    tabs->choiceButton(QStringLiteral("configuration"))->click();
    tabs->choiceButton(QStringLiteral("quota"))->click();
    drainEvents();
    EXPECT_EQ(m_operations.poolRequests, 3);
}

TEST_F(ModelSettingsPageTest, TheLibraryButtonOpensThePopoverThatRefreshesTheLibrary) {
    m_page->findChild<WorkspaceButton*>(QStringLiteral("modelLibraryButton"))->click();
    drainEvents();
    auto* popover = m_page->libraryPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->width(), 420);
    auto* refresh = popover->findChild<WorkspaceButton*>(QStringLiteral("refreshModelLibrary"));
    ASSERT_NE(refresh, nullptr);
    refresh->click();
    EXPECT_EQ(m_operations.libraryRequests, 1);

    ModelSettingsSnapshot state;
    state.library.isUpdating = true;
    m_page->apply(state);
    EXPECT_EQ(refresh->text(), QStringLiteral("更新中…"));
    EXPECT_FALSE(refresh->isEnabled());
    state.library = {false, "模型库已更新至 9", std::nullopt};
    m_page->apply(state);
    EXPECT_EQ(popover->findChild<QLabel*>(QStringLiteral("modelLibraryStatus"))->text(),
              QStringLiteral("模型库已更新。"));
    popover->close();
    drainEvents();
    EXPECT_EQ(m_page->libraryPopover(), nullptr);
}

TEST_F(ModelSettingsPageTest, RemovalWaitsForTheConfirmation) {
    rowAction("a", "remove")->trigger();
    drainEvents();
    auto* alert = m_page->removalAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("仅移除这项模型配置，已保存的账户和密钥会保留。"));
    EXPECT_TRUE(m_operations.calls.empty());
    alert->findChild<QAbstractButton*>(QStringLiteral("confirmRemoval"))->click();
    drainEvents();
    ASSERT_EQ(m_operations.calls.size(), 1U);
    EXPECT_EQ(m_operations.calls[0].kind, "delete");
    EXPECT_EQ(m_operations.calls[0].profileID, "a");
    m_operations.pending(std::nullopt);
    drainEvents();
    EXPECT_EQ(noticeText("modelSuccessNotice"), QStringLiteral("模型已移除，账户和密钥已保留。"));

    // Cancelling removes nothing.
    rowAction("b", "remove")->trigger();
    drainEvents();
    ASSERT_NE(m_page->removalAlert(), nullptr);
    m_page->removalAlert()->reject();
    drainEvents();
    EXPECT_EQ(m_operations.calls.size(), 1U);
}

TEST_F(ModelSettingsPageTest, AddingOpensTheEditorOnANewCloudProfileAndTheSaveTintsItsRow) {
    std::optional<LLMProfile> requested;
    bool requestedNew = false;
    QObject::connect(m_page.get(), &ModelSettingsPage::editorRequested,
                     [&](const LLMProfile& profile, bool isNew) {
                         requested = profile;
                         requestedNew = isNew;
                     });
    m_page->findChild<WorkspaceButton*>(QStringLiteral("add:abstract"))->click();
    ASSERT_TRUE(requested.has_value());
    EXPECT_TRUE(requestedNew);
    EXPECT_EQ(requested->id, "fresh-id");
    EXPECT_EQ(requested->priority, 2);
    EXPECT_EQ(requested->provider, LLMProvider::mosswickCloud());
    EXPECT_EQ(requested->baseURL, std::optional<std::string>("https://base.test/mosswick_cloud"));

    row("b")->findChild<QAbstractButton*>(QStringLiteral("open"))->click();
    EXPECT_EQ(requested->id, "b");
    EXPECT_FALSE(requestedNew);

    m_page->editorSaved(modelPageProfile("b", LLMProfilePurpose::abstractAnalysis, 1), false);
    drainEvents();
    EXPECT_EQ(m_page->view().abstractChain.rows.at(1).highlighted, true);
    EXPECT_TRUE(noticeText("modelSuccessNotice").endsWith(QStringLiteral(" 的设置已保存。")));
}

} // namespace
} // namespace vellicor::test
