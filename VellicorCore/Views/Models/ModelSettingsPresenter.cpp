/*
 * Turns the state's inputs, the readiness words and the page's own values into the view that the
 * model page draws. `present` builds both chain cards through one helper, which takes the sorted
 * profiles from `chain` and the row texts and badges from the smaller functions. The page also
 * calls `chain`, `newProfile` and `savedMessage` directly when it adds a profile or reports a
 * save. Priorities count from zero throughout, and shown positions add one.
 */
#include "Views/Models/ModelSettingsPresenter.h"

#include "Domain/LLMModelTuning.h"
#include "Domain/ModelTemperatureGuidance.h"
#include "Shell/UserFacingMessage.h"
#include "Shell/ViewText.h"
#include "State/ModelProfileChain.h"

#include <algorithm>

namespace vellicor {

namespace {

// The only model the cloud route offers; the cloud picks the real one.
constexpr const char* modelSettingsCloudAutoModel = "mosswick-cloud-auto";
constexpr std::int64_t modelSettingsNewProfileMaxTokens = 1600;

// Builds one purpose's card. `readiness` is keyed by profile id; a profile without an entry gets
// an empty word and therefore a badge in the secondary tone.
ModelChainCardView modelSettingsCard(const ModelSettingsInputs& in,
                                     const std::map<std::string, std::string>& readiness,
                                     const ModelSettingsPageValues& page, LLMProfilePurpose purpose) {
    ModelChainCardView card;
    card.purpose = purpose;
    card.title = purpose == LLMProfilePurpose::abstractAnalysis ? QStringLiteral("摘要分析")
                                                                : QStringLiteral("全文 PDF 分析");
    const auto profiles = ModelSettingsPresenter::chain(in.editor.llmProfiles, purpose);
    card.count = QString::number(profiles.size());
    card.canAdd = in.workflows.selectedWorkflowID.has_value();
    card.isEmpty = profiles.empty();
    // The fallback hint needs a second profile to make sense; a chain of none or one gets the note
    // about testing the connection.
    card.footnote = profiles.size() >= 2 ? QStringLiteral("首选失败时，按顺序尝试备用模型。")
                                         : QStringLiteral("配置保存后，仍可测试连接确认是否可用。");
    for (const auto& profile : profiles) {
        ModelChainRowView row;
        row.profileID = profile.id;
        row.number = QString::number(profile.priority + 1);
        row.title = ModelSettingsPresenter::rowTitle(profile);
        row.settingsLine = ModelSettingsPresenter::rowSettingsLine(profile);
        const auto word = readiness.find(profile.id);
        row.badge =
            ModelSettingsPresenter::readinessBadge(word == readiness.end() ? std::string() : word->second);
        row.highlighted = page.highlightedID == profile.id;
        // Compares with the ends of the sorted chain and not with priority values, so gaps do no
        // harm. With priorities 0, 1 and 4 the last row still cannot move down, and a lone profile
        // can move neither way.
        row.canMoveUp = profile.id != profiles.front().id;
        row.canMoveDown = profile.id != profiles.back().id;
        // Counts the profiles of both purposes. With one in each chain either may be removed,
        // which leaves that chain empty; the very last profile cannot be.
        row.canRemove = in.editor.llmProfiles.size() >= 2;
        row.menuAccessibleName = viewText(profile.provider.displayName()) + QStringLiteral(" 的排序与移除");
        card.rows.push_back(std::move(row));
    }
    return card;
}

} // namespace

ModelSettingsView ModelSettingsPresenter::present(const ModelSettingsInputs& in,
                                                  const std::map<std::string, std::string>& readiness,
                                                  const ModelSettingsPageValues& page) {
    ModelSettingsView view;
    view.tab = page.tab;
    view.subtitle = page.tab == ModelPageTab::configuration
                        ? QStringLiteral("为当前工作流选择首选与备用模型。")
                        : QStringLiteral("查看账户的官方云端模型用量。");
    if (page.error) {
        view.errorNotice = notice(*page.error, true);
    }
    if (page.message) {
        view.successNotice = notice(*page.message, false);
    }
    view.abstractChain = modelSettingsCard(in, readiness, page, LLMProfilePurpose::abstractAnalysis);
    view.fullTextChain = modelSettingsCard(in, readiness, page, LLMProfilePurpose::fullTextAnalysis);
    // Blocks both cards while a model configuration is being saved, so no second change starts
    // from them in the meantime.
    view.chainsEnabled = !in.editor.isSavingModelConfiguration;
    view.footer = QStringLiteral("模型顺序用于当前工作流；账户与密钥在工作流间共用。");
    view.workflowName = viewText(in.workflows.workflowName);
    // The unfiltered list of both purposes, which the page searches when a row is pressed.
    view.profiles = in.editor.llmProfiles;
    view.workflowID = in.workflows.selectedWorkflowID;
    view.cloudPool = in.cloudPool;
    view.library = ModelLibraryRefreshState::of(in.library);
    return view;
}

QString ModelSettingsPresenter::tabTitle(ModelPageTab tab) {
    return tab == ModelPageTab::configuration ? QStringLiteral("模型配置") : QStringLiteral("云端额度");
}

// Matches the exact wording of the readiness text. A word that is reworded elsewhere without a
// change here drops to the secondary tone, as an empty one does.
ModelTone ModelSettingsPresenter::readinessTone(const std::string& word) {
    if (word == "连接成功") {
        return ModelTone::green;
    }
    if (word == "连接失败") {
        return ModelTone::red;
    }
    if (word == "待配置" || word == "待登录" || word == "缺少密钥" || word == "未测试") {
        return ModelTone::orange;
    }
    return ModelTone::secondary;
}

ModelReadinessBadgeView ModelSettingsPresenter::readinessBadge(const std::string& word) {
    return {viewText(word), readinessTone(word)};
}

// Failure text passes through UserFacingMessage before it is shown, while success text, which the
// page words itself, is used as it is.
ModelInlineNoticeView ModelSettingsPresenter::notice(const QString& text, bool isError) {
    if (isError) {
        return {UserFacingMessage::error(text), true, QStringLiteral("exclamationmark.circle"),
                ModelTone::red};
    }
    return {text, false, QStringLiteral("checkmark.circle"), ModelTone::green};
}

// Returns the profiles of one purpose as copies, lowest priority first. The sort is stable, so
// profiles with equal priority keep their order from the input and rows do not swap between two
// views.
std::vector<LLMProfile> ModelSettingsPresenter::chain(const std::vector<LLMProfile>& profiles,
                                                      LLMProfilePurpose purpose) {
    std::vector<LLMProfile> result;
    std::copy_if(profiles.begin(), profiles.end(), std::back_inserter(result),
                 [purpose](const LLMProfile& profile) { return profile.purpose == purpose; });
    std::stable_sort(result.begin(), result.end(), [](const LLMProfile& lhs, const LLMProfile& rhs) {
        return lhs.priority < rhs.priority;
    });
    return result;
}

QString ModelSettingsPresenter::rowTitle(const LLMProfile& profile) {
    if (profile.provider == LLMProvider::mosswickCloud()) {
        return QStringLiteral("Mosswick 云端");
    }
    return viewText(profile.provider.displayName());
}

// Names the place in the chain, then the model. Priority 0 reads as the preferred one; priority 2
// reads as fallback 2 although its row number is 3, because the preferred one is not counted as a
// fallback.
QString ModelSettingsPresenter::rowSettingsLine(const LLMProfile& profile) {
    const QString position = profile.priority == 0
                                 ? QStringLiteral("首选")
                                 : QStringLiteral("备用 ") + QString::number(profile.priority);
    const QString model = profile.provider == LLMProvider::mosswickCloud() ? QStringLiteral("自动选择")
                                                                           : viewText(profile.model);
    return position + QStringLiteral(" · ") + model;
}

LLMProfile ModelSettingsPresenter::newProfile(LLMProfilePurpose purpose, std::int64_t chainCount,
                                              const std::string& workflowID, const std::string& cloudBaseURL,
                                              const std::string& id, Date now) {
    const auto cloud = LLMProvider::mosswickCloud();
    LLMProfile profile;
    profile.id = id;
    profile.workflowID = workflowID;
    // Existing priorities are expected to run from 0 to `chainCount` - 1, so this value puts the
    // profile behind them.
    profile.priority = chainCount;
    profile.purpose = purpose;
    profile.provider = cloud;
    profile.model = modelSettingsCloudAutoModel;
    profile.baseURL = cloudBaseURL;
    profile.apiKeyRef = ModelProfileChain::defaultCredentialReference(cloud);
    // Reads `profile.model`, so the model has to be set before this line; otherwise the guidance
    // would be looked up for an empty name.
    profile.temperature = LLMModelTuning::guidance(cloud, profile.model).recommendedValue;
    profile.maxTokens = modelSettingsNewProfileMaxTokens;
    profile.enabled = true;
    profile.createdAt = now;
    profile.updatedAt = now;
    return profile;
}

// An edited profile is confirmed by name alone. A new one is also told its purpose and place:
// priority 1 in the full text chain is reported as its item 2.
QString ModelSettingsPresenter::savedMessage(const LLMProfile& saved, bool isNew) {
    const QString name = viewText(saved.provider.displayName());
    if (!isNew) {
        return name + QStringLiteral(" 的设置已保存。");
    }
    const QString purpose = saved.purpose == LLMProfilePurpose::fullTextAnalysis ? QStringLiteral("全文分析")
                                                                                 : QStringLiteral("摘要分析");
    return QStringLiteral("已添加 ") + name + QStringLiteral("，作为") + purpose + QStringLiteral("的第 ") +
           QString::number(saved.priority + 1) + QStringLiteral(" 项。");
}

} // namespace vellicor
