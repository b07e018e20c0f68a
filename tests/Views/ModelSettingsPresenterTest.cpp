/*
 * Checks how the presenter turns plain state into the texts, colours and allowed actions of the
 * model page, with no widgets and no running model. Most cases fill a ModelSettingsTestState, call
 * present() and read the resulting view; the others call a static helper of the presenter
 * directly. Since the state is held by value, a test can change a field and present again to
 * compare. Expected texts are the exact words shown to users, so a change of wording has to be
 * made here as well.
 */
#include "Views/Models/ModelSettingsPresenter.h"

#include "Shell/UserFacingMessage.h"
#include "State/ModelProfileChain.h"

#include "ModelSettingsTestState.h"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

// The workflow id is fixed to the one that the chain test selects. Provider and model have
// defaults because most rows differ just in id, purpose and priority.
LLMProfile modelPresenterProfile(std::string id, LLMProfilePurpose purpose, std::int64_t priority,
                                 std::string provider = "deepseek", std::string model = "deepseek-chat") {
    LLMProfile profile;
    profile.id = std::move(id);
    profile.workflowID = "wf";
    profile.purpose = purpose;
    profile.priority = priority;
    profile.provider = LLMProvider{std::move(provider)};
    profile.model = std::move(model);
    return profile;
}

constexpr auto modelPresenterAbstract = LLMProfilePurpose::abstractAnalysis;
constexpr auto modelPresenterFullText = LLMProfilePurpose::fullTextAnalysis;

// The last two rows cover the fallback: an unknown word and an empty one both take the secondary
// colour, and the text is passed through as it came.
TEST(ModelSettingsPresenterTest, ReadinessWordsTakeTheirColours) {
    struct Row {
        const char* word;
        ModelTone tone;
    };
    const std::array rows{
        Row{"连接成功", ModelTone::green},   Row{"连接失败", ModelTone::red},
        Row{"待配置", ModelTone::orange},    Row{"待登录", ModelTone::orange},
        Row{"缺少密钥", ModelTone::orange},  Row{"未测试", ModelTone::orange},
        Row{"已停用", ModelTone::secondary}, Row{"免配置", ModelTone::secondary},
        Row{"别的词", ModelTone::secondary}, Row{"", ModelTone::secondary},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.word);
        const auto badge = ModelSettingsPresenter::readinessBadge(row.word);
        EXPECT_EQ(badge.text, QString::fromUtf8(row.word));
        EXPECT_EQ(badge.tone, row.tone);
    }
}

TEST(ModelSettingsPresenterTest, NoticesMapOnlyFailures) {
    // The same raw text goes in twice. As a success it must come out untouched, although it reads
    // like an error; as a failure it must be replaced by the wording meant for users.
    const auto success = ModelSettingsPresenter::notice(QStringLiteral("database is locked"), false);
    EXPECT_EQ(success.text, QStringLiteral("database is locked"));
    EXPECT_EQ(success.tone, ModelTone::green);
    EXPECT_EQ(success.icon, QStringLiteral("checkmark.circle"));

    const auto mapped = ModelSettingsPresenter::notice(QStringLiteral("database is locked"), true);
    EXPECT_EQ(mapped.text, UserFacingMessage::error(QStringLiteral("database is locked")));
    EXPECT_NE(mapped.text, QStringLiteral("database is locked"));
    EXPECT_EQ(mapped.tone, ModelTone::red);
    EXPECT_EQ(mapped.icon, QStringLiteral("exclamationmark.circle"));

    // A failure that is already worded for users has to survive the mapping unchanged.
    const auto plain = ModelSettingsPresenter::notice(QStringLiteral("至少保留一个模型。"), true);
    EXPECT_EQ(plain.text, QStringLiteral("至少保留一个模型。"));
}

TEST(ModelSettingsPresenterTest, ChainsShowOrderPositionsAndAllowedActions) {
    ModelSettingsTestState state;
    state.selectWorkflow("wf", "课题");
    // Equal priorities keep their order in the list.
    state.editor.llmProfiles = {
        modelPresenterProfile("b", modelPresenterAbstract, 1),
        modelPresenterProfile("cloud", modelPresenterAbstract, 0, "mosswick_cloud", "mosswick-cloud-auto"),
        modelPresenterProfile("c", modelPresenterAbstract, 1, "deepseek", "deepseek-reasoner"),
    };
    // Profile c has no word in the map, so presenting also has to cope with an id whose readiness
    // is not given.
    state.readiness = {{"cloud", "免配置"}, {"b", "缺少密钥"}};
    state.page.highlightedID = "c";
    const auto view = state.present();

    // The list holds b, cloud, c with priorities 1, 0, 1. Sorting by priority brings cloud to the
    // front, and the tie leaves b ahead of c.
    const auto& rows = view.abstractChain.rows;
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0].profileID, "cloud");
    EXPECT_EQ(rows[1].profileID, "b");
    EXPECT_EQ(rows[2].profileID, "c");
    EXPECT_EQ(rows[0].title, QStringLiteral("Mosswick 云端"));
    EXPECT_EQ(rows[0].settingsLine, QStringLiteral("首选 · 自动选择"));
    EXPECT_EQ(rows[0].number, QStringLiteral("1"));
    // The caption agrees with the stored priority and not with the place in the list: c stands
    // third but has priority 1, so it reads 备用 1.
    EXPECT_EQ(rows[2].settingsLine, QStringLiteral("备用 1 · deepseek-reasoner"));
    EXPECT_EQ(rows[0].badge.tone, ModelTone::secondary);
    EXPECT_EQ(rows[1].badge.tone, ModelTone::orange);
    // The first row cannot go up and the last cannot go down, while the middle one may do both.
    EXPECT_FALSE(rows[0].canMoveUp);
    EXPECT_TRUE(rows[1].canMoveUp);
    EXPECT_TRUE(rows[1].canMoveDown);
    EXPECT_FALSE(rows[2].canMoveDown);
    EXPECT_TRUE(rows[2].highlighted);
    EXPECT_FALSE(rows[0].highlighted);
    EXPECT_TRUE(rows[0].canRemove);
    EXPECT_EQ(view.abstractChain.count, QStringLiteral("3"));
    EXPECT_EQ(view.abstractChain.footnote, QStringLiteral("首选失败时，按顺序尝试备用模型。"));

    // An empty purpose: count 0, empty state, the single-profile footnote.
    EXPECT_TRUE(view.fullTextChain.isEmpty);
    EXPECT_EQ(view.fullTextChain.count, QStringLiteral("0"));
    EXPECT_EQ(view.fullTextChain.footnote, QStringLiteral("配置保存后，仍可测试连接确认是否可用。"));
    EXPECT_EQ(view.fullTextChain.title, QStringLiteral("全文 PDF 分析"));
    EXPECT_TRUE(view.fullTextChain.canAdd);
    EXPECT_EQ(view.workflowName, QStringLiteral("课题"));
}

// Removal is judged over the whole workflow and not within one chain. In the second case the
// abstract chain still has a single row, yet it can be removed because a full-text profile
// remains.
TEST(ModelSettingsPresenterTest, RemovalAndAddingFollowTheWorkflow) {
    struct Row {
        const char* name;
        std::vector<LLMProfile> profiles;
        bool removable;
    };
    const std::array rows{
        Row{"one profile in the workflow", {modelPresenterProfile("a", modelPresenterAbstract, 0)}, false},
        Row{"one in each purpose",
            {modelPresenterProfile("a", modelPresenterAbstract, 0),
             modelPresenterProfile("f", modelPresenterFullText, 0)},
            true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ModelSettingsTestState state;
        state.editor.llmProfiles = row.profiles;
        const auto view = state.present();
        // A chain of one has nowhere to move in either case, whether or not its row may be
        // removed.
        const auto& single = view.abstractChain.rows.at(0);
        EXPECT_EQ(single.canRemove, row.removable);
        EXPECT_FALSE(single.canMoveUp);
        EXPECT_FALSE(single.canMoveDown);
        // No selected workflow: nothing can be added.
        EXPECT_FALSE(view.abstractChain.canAdd);
        EXPECT_FALSE(view.fullTextChain.canAdd);
    }
}

// Error and success are both set to show that the presenter keeps them as two separate notices and
// does not let one hide the other. A save in progress locks the chains.
TEST(ModelSettingsPresenterTest, TabsNoticesAndTheSavingLock) {
    ModelSettingsTestState state;
    state.editor.isSavingModelConfiguration = true;
    state.page.error = QStringLiteral("工作流已切换。");
    state.page.message = QStringLiteral("模型顺序已保存。");
    auto view = state.present();
    EXPECT_FALSE(view.chainsEnabled);
    EXPECT_EQ(view.subtitle, QStringLiteral("为当前工作流选择首选与备用模型。"));
    ASSERT_TRUE(view.errorNotice.has_value());
    EXPECT_TRUE(view.errorNotice->isError);
    ASSERT_TRUE(view.successNotice.has_value());
    EXPECT_FALSE(view.successNotice->isError);

    // The tab is one of the page's own values, so changing it and presenting again is enough to
    // swap the subtitle.
    state.page.tab = ModelPageTab::quota;
    view = state.present();
    EXPECT_EQ(view.subtitle, QStringLiteral("查看账户的官方云端模型用量。"));
    EXPECT_EQ(ModelSettingsPresenter::tabTitle(ModelPageTab::quota), QStringLiteral("云端额度"));
    EXPECT_EQ(ModelSettingsPresenter::tabTitle(ModelPageTab::configuration), QStringLiteral("模型配置"));
}

TEST(ModelSettingsPresenterTest, NewProfilesAndSaveMessages) {
    // The time is passed in, so both timestamps can be compared exactly.
    const Date now{std::chrono::seconds(1'700'000'000)};
    const auto added = ModelSettingsPresenter::newProfile(modelPresenterAbstract, 2, "wf",
                                                          "https://cloud.example", "new-id", now);
    EXPECT_EQ(added.id, "new-id");
    EXPECT_EQ(added.workflowID, "wf");
    EXPECT_EQ(added.priority, 2);
    EXPECT_EQ(added.provider, LLMProvider::mosswickCloud());
    EXPECT_EQ(added.model, "mosswick-cloud-auto");
    EXPECT_EQ(added.baseURL, std::optional<std::string>("https://cloud.example"));
    EXPECT_EQ(added.apiKeyRef, ModelProfileChain::defaultCredentialReference(LLMProvider::mosswickCloud()));
    EXPECT_EQ(added.maxTokens, 1600);
    EXPECT_TRUE(added.enabled);
    EXPECT_EQ(added.createdAt, now);
    EXPECT_EQ(added.updatedAt, now);

    // The name is asked of the provider and not written out, so the messages below test the
    // wording around it.
    const QString name = QString::fromStdString(LLMProvider::mosswickCloud().displayName());
    // Priorities count from 0 and the message counts from 1, so priority 2 is announced as item 3.
    EXPECT_EQ(ModelSettingsPresenter::savedMessage(added, true),
              QStringLiteral("已添加 ") + name + QStringLiteral("，作为摘要分析的第 3 项。"));
    auto fullText = added;
    fullText.purpose = modelPresenterFullText;
    fullText.priority = 0;
    // Priority 0 becomes item 1, and the purpose changes the name of the chain in the sentence.
    EXPECT_EQ(ModelSettingsPresenter::savedMessage(fullText, true),
              QStringLiteral("已添加 ") + name + QStringLiteral("，作为全文分析的第 1 项。"));
    // With the flag lowered the message is about an edit, so it gives no position.
    EXPECT_EQ(ModelSettingsPresenter::savedMessage(added, false), name + QStringLiteral(" 的设置已保存。"));
}

} // namespace
} // namespace vellicor::test
