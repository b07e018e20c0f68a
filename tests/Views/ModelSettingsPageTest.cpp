/*
 * Drives the real model page over a live application model and checks both ends: what the widgets
 * show, and what the state holds after a click. The fixture loads the state, puts a two-profile
 * chain in it, then builds the page and ties it to the model. Tests find widgets by object name,
 * trigger them, and let worker threads and queued events run before they look at the result.
 * Draining events is enough after a plain state update, while work sent to the pool needs
 * settle(). Where a loading flag has to be seen, a gate holds the workers back during the check.
 */
#include "Views/Models/ModelSettingsPage.h"

#include "Shell/WorkspaceBadge.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceTabs.h"
#include "StateSupport/AppModelTestSupport.h"
#include "StateSupport/AwaitTask.h"
#include "Views/Models/CloudModelQuotaCard.h"
#include "Views/Models/ModelInlineNotice.h"
#include "Views/Models/ModelLibraryCard.h"

#include "ModelSettingsActions.h"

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

// Profiles made here share provider, model and default key reference, so within one purpose they
// differ just by id and priority. The workflow id has to be that of the selected workflow for the
// page to accept changes to the chain.
LLMProfile modelPageProfile(std::string id, std::string workflowID, LLMProfilePurpose purpose,
                            std::int64_t priority) {
    LLMProfile profile;
    profile.id = std::move(id);
    profile.workflowID = std::move(workflowID);
    profile.purpose = purpose;
    profile.priority = priority;
    profile.provider = LLMProvider{"deepseek"};
    profile.model = "deepseek-chat";
    profile.apiKeyRef = ModelProfileChain::defaultCredentialReference(profile.provider);
    return profile;
}

// The model page over the live state, as the window builds it: the selected
// workflow's abstract chain holds "a" (tested and passing) and "b".
class ModelSettingsPageTest : public AppModelTest {
protected:
    ModelSettingsPageTest() {
        m_model = makeModel();
        // The reload must be finished and its events delivered before the selected workflow is
        // read, because both profiles are filed under that id.
        awaitTask(m_model->reload().reloadState());
        drainEvents();
        m_workflowID = m_model->workflowStore().state().selectedWorkflowID.value_or("");
        const auto a = modelPageProfile("a", m_workflowID, LLMProfilePurpose::abstractAnalysis, 0);
        const auto b = modelPageProfile("b", m_workflowID, LLMProfilePurpose::abstractAnalysis, 1);
        // The assignment replaces whatever profiles the reload brought in, so the chain is exactly
        // a, b at priorities 0 and 1.
        m_model->modelEditor().update([&](ModelEditorState& fields) { fields.llmProfiles = {a, b}; });
        m_model->modelEditor().update([&](ModelEditorState& fields) {
            // This tells the state that a key of this kind exists; no key is stored here.
            fields.configuredCredentialKinds.insert(a.provider.credentialKind());
        });
        // The signature is taken from the same profile that sits in the chain, so the recorded
        // check belongs to its present settings. The empty last value means that no error was
        // found.
        auto& tests = m_model->modelConnectionTests();
        tests.recordModelConnectionCheck("a",
                                         {tests.modelConnectionSignature(a), m_clock.now(), std::nullopt});
        // The id source and the clock are fixed, which makes a profile added by the page
        // predictable: the adding test looks for exactly this id.
        m_page = std::make_unique<ModelSettingsPage>(
            modelPageActions(*m_model), [] { return std::string("fresh-id"); },
            [] { return Date{std::chrono::seconds(1'700'000'000)}; });
        followModelPage(*m_model, *m_page);
        m_page->resize(1000, 700);
        m_page->show();
        settle();
    }
    // The page goes before the model, since its actions were built over that model and must not
    // outlive it.
    ~ModelSettingsPageTest() override {
        m_page.reset();
        m_model.reset();
    }

    // Lets the pool's work finish and its callers resume, turn after turn.
    void settle() {
        // A worker that finishes can resume a caller that then queues more work, which a single
        // wait and drain would miss. The loop has a fixed bound of 40 rounds and does not look at
        // whether anything is left.
        for (int round = 0; round < 40; ++round) {
            m_model->context().environment().workers->waitForDone();
            drainEvents();
        }
    }
    // The ids of the state's chain of one purpose, in order.
    std::vector<std::string> chainIDs(LLMProfilePurpose purpose) const {
        // The presenter puts the chain in order, so the ids compare with what the page displays
        // and not with the raw order of the profile list.
        std::vector<std::string> ids;
        for (const auto& profile :
             ModelSettingsPresenter::chain(m_model->modelEditor().state().llmProfiles, purpose)) {
            ids.push_back(profile.id);
        }
        return ids;
    }
    QWidget* row(const char* id) const {
        return m_page->findChild<QWidget*>(QStringLiteral("row:") + QString::fromLatin1(id));
    }
    // A missing row records a failure and yields null. EXPECT is used because the ASSERT macros
    // return without a value and so cannot stand in a function that returns a pointer.
    QAction* rowAction(const char* id, const char* action) const {
        auto* box = row(id);
        EXPECT_NE(box, nullptr) << id;
        auto* menu = box ? box->findChild<QToolButton*>(QStringLiteral("menu"))->menu() : nullptr;
        return menu ? menu->findChild<QAction*>(QString::fromLatin1(action)) : nullptr;
    }
    // A notice that is absent and one that is hidden both read as empty text, so an isEmpty()
    // check covers either way of clearing it.
    QString noticeText(const char* name) const {
        auto* notice = m_page->findChild<ModelInlineNotice*>(QString::fromLatin1(name));
        return notice && notice->isVisible() ? notice->text() : QString();
    }

    std::unique_ptr<AppModel> m_model;
    std::string m_workflowID;
    std::unique_ptr<ModelSettingsPage> m_page;
};

// With two rows, a is at the top and b at the bottom, so a cannot go up and b cannot go down.
// Moving b up turns the chain into b, a.
TEST_F(ModelSettingsPageTest, RowsShowReadinessAndMoveThroughTheState) {
    ASSERT_NE(row("a"), nullptr);
    EXPECT_EQ(row("a")->findChild<WorkspaceBadge*>(QStringLiteral("readiness"))->text(),
              QStringLiteral("连接成功"));
    auto* up = rowAction("b", "moveUp");
    ASSERT_NE(up, nullptr);
    EXPECT_FALSE(rowAction("a", "moveUp")->isEnabled());
    EXPECT_FALSE(rowAction("b", "moveDown")->isEnabled());
    up->trigger();
    settle();
    EXPECT_EQ(chainIDs(LLMProfilePurpose::abstractAnalysis), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(noticeText("modelSuccessNotice"), QStringLiteral("模型顺序已保存。"));

    // A refusal replaces the success: the page still shows the chain of a
    // workflow that is no longer the selected one.
    m_model->workflowStore().update([](WorkflowStoreState& fields) { fields.selectedWorkflowID = "other"; });
    // Qt ignores trigger() on a disabled action. After the swap b is the first of two and may move
    // down, so the request does reach the state and the refusal comes from there.
    rowAction("b", "moveDown")->trigger();
    settle();
    EXPECT_EQ(chainIDs(LLMProfilePurpose::abstractAnalysis), (std::vector<std::string>{"b", "a"}));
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

// The pool is read three times here: on the first showing of the tab, on the refresh button, and
// when the tab is shown again. Each time the loading flag is the proof that a read has started.
TEST_F(ModelSettingsPageTest, TheQuotaTabReadsThePoolOnEachShowingAndKeepsAnEarlierReply) {
    auto* card = m_page->findChild<CloudModelQuotaCard*>(QStringLiteral("modelQuotaCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->isVisible());
    EXPECT_FALSE(m_model->cloudPool().state().cloudPoolError.has_value()) << "nothing read before the tab";
    auto* tabs = m_page->findChild<WorkspaceTabs*>(QStringLiteral("modelPageTabs"));
    // Each read is held while its flag is looked at: left free, it may end
    // before the click returns.
    {
        WorkerGate reading(*m_model);
        tabs->choiceButton(QStringLiteral("quota"))->click();
        EXPECT_TRUE(m_model->cloudPool().state().isLoadingCloudPool);
    }
    // The gate has gone out of scope by now. Settling inside the block would wait for the very
    // work that the gate holds back.
    settle();
    EXPECT_TRUE(card->isVisible());
    // Nothing is sent without an account session.
    EXPECT_EQ(m_model->cloudPool().state().cloudPoolError,
              std::optional<std::string>("请登录账户后查看云端额度。"));
    EXPECT_TRUE(card->findChild<QWidget*>(QStringLiteral("cloudQuotaEmpty"))->isVisible());

    // An earlier reply, a failure and a running read are set together, which is the hardest mix
    // for the card. It should keep the figures with a stale mark beside them, show no loading
    // placeholder, and lock the refresh button until the read ends.
    m_model->cloudPool().update([](CloudPoolState& fields) {
        fields.cloudPoolSnapshot = CloudPoolSnapshot{};
        fields.cloudPoolSnapshot->quota.tokenLimit = 1000;
        fields.cloudPoolSnapshot->quota.usedTokens = 500;
        fields.cloudPoolError = "云端模型服务暂不可用。";
        fields.isLoadingCloudPool = true;
    });
    drainEvents();
    EXPECT_TRUE(card->findChild<QWidget*>(QStringLiteral("cloudQuotaBlock"))->isVisible());
    EXPECT_TRUE(card->findChild<QWidget*>(QStringLiteral("cloudQuotaStale"))->isVisible());
    EXPECT_FALSE(card->findChild<QWidget*>(QStringLiteral("cloudQuotaLoading"))->isVisible());
    auto* refresh = card->findChild<WorkspaceButton*>(QStringLiteral("refreshCloudQuota"));
    EXPECT_FALSE(refresh->isEnabled());
    // The flag has to drop and the card has to follow before the click below, because click() does
    // nothing on a disabled button.
    m_model->cloudPool().update([](CloudPoolState& fields) { fields.isLoadingCloudPool = false; });
    drainEvents();
    {
        WorkerGate reading(*m_model);
        refresh->click();
        EXPECT_TRUE(m_model->cloudPool().state().isLoadingCloudPool);
    }
    settle();
    // The earlier reply stays beside the new failure.
    EXPECT_TRUE(m_model->cloudPool().state().cloudPoolSnapshot.has_value());

    // The tab must be left first, so that choosing quota again counts as a new showing.
    tabs->choiceButton(QStringLiteral("configuration"))->click();
    {
        WorkerGate reading(*m_model);
        tabs->choiceButton(QStringLiteral("quota"))->click();
        EXPECT_TRUE(m_model->cloudPool().state().isLoadingCloudPool);
    }
    settle();
}

// The first half checks that the button starts an update and that the flag falls when it ends. The
// second half sets the state by hand to look at the texts of a running and a finished update.
TEST_F(ModelSettingsPageTest, TheLibraryButtonOpensThePopoverThatRefreshesTheLibrary) {
    m_page->findChild<WorkspaceButton*>(QStringLiteral("modelLibraryButton"))->click();
    drainEvents();
    auto* popover = m_page->libraryPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->width(), 420);
    auto* refresh = popover->findChild<WorkspaceButton*>(QStringLiteral("refreshModelLibrary"));
    ASSERT_NE(refresh, nullptr);
    {
        WorkerGate updating(*m_model);
        refresh->click();
        EXPECT_TRUE(m_model->modelLibrary().state().isUpdatingModelLibrary);
    }
    settle();
    EXPECT_FALSE(m_model->modelLibrary().state().isUpdatingModelLibrary);

    // No worker runs for this flag, so it stays up until the test lowers it and the busy look can
    // be checked without a gate.
    m_model->modelLibrary().update([](ModelLibraryState& fields) { fields.isUpdatingModelLibrary = true; });
    drainEvents();
    EXPECT_EQ(refresh->text(), QStringLiteral("更新中…"));
    EXPECT_FALSE(refresh->isEnabled());
    m_model->modelLibrary().update([](ModelLibraryState& fields) {
        fields.isUpdatingModelLibrary = false;
        fields.modelLibraryMessage = "模型库已更新至 9";
        fields.modelLibraryError = std::nullopt;
    });
    drainEvents();
    // The message in the state ends in a 9, which the popover leaves out of its status line.
    EXPECT_EQ(popover->findChild<QLabel*>(QStringLiteral("modelLibraryStatus"))->text(),
              QStringLiteral("模型库已更新。"));
    popover->close();
    drainEvents();
    // The pointer is read after the drain, so that clean-up left to the event loop has had its
    // turn.
    EXPECT_EQ(m_page->libraryPopover(), nullptr);
}

TEST_F(ModelSettingsPageTest, RemovalWaitsForTheConfirmation) {
    // Cancelling removes nothing.
    rowAction("b", "remove")->trigger();
    drainEvents();
    ASSERT_NE(m_page->removalAlert(), nullptr);
    m_page->removalAlert()->reject();
    settle();
    EXPECT_EQ(chainIDs(LLMProfilePurpose::abstractAnalysis), (std::vector<std::string>{"a", "b"}));

    // Both profiles survived the cancel, so a still has a companion and may be removed.
    rowAction("a", "remove")->trigger();
    drainEvents();
    auto* alert = m_page->removalAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("仅移除这项模型配置，已保存的账户和密钥会保留。"));
    // Settling with the question still open gives a removal sent too early the time to show: a
    // would be gone from the chain below.
    settle();
    EXPECT_EQ(chainIDs(LLMProfilePurpose::abstractAnalysis), (std::vector<std::string>{"a", "b"}));
    alert->findChild<QAbstractButton*>(QStringLiteral("confirmRemoval"))->click();
    settle();
    EXPECT_EQ(chainIDs(LLMProfilePurpose::abstractAnalysis), (std::vector<std::string>{"b"}));
    EXPECT_EQ(noticeText("modelSuccessNotice"), QStringLiteral("模型已移除，账户和密钥已保留。"));
}

TEST_F(ModelSettingsPageTest, AddingOpensTheEditorOnANewCloudProfileAndTheSaveTintsItsRow) {
    std::optional<LLMProfile> requested;
    bool requestedNew = false;
    // A connection to a plain lambda is direct, so the captured values are filled in before
    // click() returns and the checks need no drain.
    QObject::connect(m_page.get(), &ModelSettingsPage::editorRequested,
                     [&](const LLMProfile& profile, bool isNew) {
                         requested = profile;
                         requestedNew = isNew;
                     });
    m_page->findChild<WorkspaceButton*>(QStringLiteral("add:abstract"))->click();
    ASSERT_TRUE(requested.has_value());
    EXPECT_TRUE(requestedNew);
    EXPECT_EQ(requested->id, "fresh-id");
    // Profiles a and b hold priorities 0 and 1, so the new one takes 2 and lands at the end of the
    // chain.
    EXPECT_EQ(requested->priority, 2);
    EXPECT_EQ(requested->provider, LLMProvider::mosswickCloud());
    // The cloud route starts at the companion service's address.
    EXPECT_EQ(requested->baseURL, m_model->cloudServiceBaseURL());
    EXPECT_EQ(requested->workflowID, m_workflowID);

    // Opening an existing row sends the same signal with the flag lowered, which is how a listener
    // tells editing from adding.
    row("b")->findChild<QAbstractButton*>(QStringLiteral("open"))->click();
    EXPECT_EQ(requested->id, "b");
    EXPECT_FALSE(requestedNew);

    // The save is reported to the page directly, with no editor involved. Profile b is second in
    // the chain, so the row at index 1 takes the tint.
    m_page->editorSaved(modelPageProfile("b", m_workflowID, LLMProfilePurpose::abstractAnalysis, 1), false);
    drainEvents();
    EXPECT_EQ(m_page->view().abstractChain.rows.at(1).highlighted, true);
    // The message starts with the provider's display name, so just its fixed ending is compared.
    EXPECT_TRUE(noticeText("modelSuccessNotice").endsWith(QStringLiteral(" 的设置已保存。")));
}

} // namespace
} // namespace vellicor::test
