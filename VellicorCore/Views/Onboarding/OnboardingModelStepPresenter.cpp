#include "Views/Onboarding/OnboardingModelStepPresenter.h"

#include "Domain/LLMModelTuning.h"
#include "Domain/ModelTemperatureGuidance.h"
#include "Shell/ViewText.h"
#include "State/ModelEditorConcern.h"

namespace vellicor {

namespace {

bool stepBlank(const std::string& text) {
    return viewText(text).trimmed().isEmpty();
}

} // namespace

OnboardingChainCardView OnboardingModelStepPresenter::chainCard(const OnboardingModelStepSnapshot& snapshot,
                                                                LLMProfilePurpose purpose) {
    const bool abstract = purpose == LLMProfilePurpose::abstractAnalysis;
    const auto& profiles = abstract ? snapshot.abstractProfiles : snapshot.fullTextProfiles;
    const auto& position = abstract ? snapshot.abstractPosition : snapshot.fullTextPosition;
    OnboardingChainCardView card;
    card.purpose = purpose;
    card.title = abstract ? QStringLiteral("摘要分析模型链") : QStringLiteral("全文 PDF 分析模型链");
    card.isEmpty = profiles.empty();
    for (const auto& profile : profiles) {
        OnboardingChainRowView row;
        row.profileID = profile.id;
        row.number = QString::number(profile.priority + 1);
        row.highlighted = snapshot.selectedProfileID && *snapshot.selectedProfileID == profile.id;
        // The profile open in the card reads as the card does, whatever the
        // list still holds: the row and the card never name two models.
        const auto& provider = row.highlighted ? snapshot.connection.selectedProvider : profile.provider;
        const auto& model = row.highlighted ? snapshot.effectiveModelName : profile.model;
        row.providerName = viewText(provider.displayName());
        row.caption =
            provider == LLMProvider::mosswickCloud() ? QStringLiteral("云端自动调配") : viewText(model);
        card.rows.push_back(std::move(row));
    }
    card.canMoveUp = position.matchesPurpose && !position.isFirst;
    card.canMoveDown = position.matchesPurpose && !position.isLast;
    card.canDelete = position.matchesPurpose && snapshot.profileCount >= 2;
    return card;
}

OnboardingModelCardView OnboardingModelStepPresenter::modelCard(const OnboardingModelStepSnapshot& snapshot) {
    const auto& provider = snapshot.connection.selectedProvider;
    const bool cloud = provider == LLMProvider::mosswickCloud();
    const bool subscription = provider == LLMProvider::chatGPTSubscription();
    OnboardingModelCardView card;
    card.hint = viewText(snapshot.settingsDescription);
    card.showsCloudNote = cloud;
    card.modelPickerEnabled = !snapshot.useAdvancedModelSettings;
    card.showsCredentialRow = provider.requiresCredential();
    card.credentialTitle =
        subscription ? QStringLiteral("订阅 Access Token") : QStringLiteral("全局 API Key");
    card.credentialPlaceholder = subscription ? QStringLiteral("粘贴授权使用 ChatGPT 订阅额度的 access_token")
                                              : QStringLiteral("输入新 API Key");
    card.credentialFieldEnabled = !(snapshot.credentialStored && stepBlank(snapshot.apiKeyDraft));
    card.credentialStatus = viewText(snapshot.credentialStatusText);
    card.showsCustomToggle = snapshot.allowsAdvancedModelSettings;
    card.showsCustomFields = snapshot.allowsAdvancedModelSettings && snapshot.useAdvancedModelSettings;
    card.showsTemperature = !cloud && !subscription;
    const auto guidance = LLMModelTuning::guidance(provider, snapshot.effectiveModelName);
    card.temperatureEnabled = !guidance.fixedValue.has_value();
    if (guidance.fixedValue) {
        card.fixedTemperatureText = QStringLiteral("固定为 ") +
                                    viewText(ModelEditorConcern::formattedTemperature(*guidance.fixedValue));
    }
    card.guidanceSummary = viewText(guidance.summary);
    card.showsCredentialButtons = provider.requiresCredential();
    card.storeTitle = subscription ? QStringLiteral("存入 Token") : QStringLiteral("存入 API Key");
    card.clearTitle = subscription ? QStringLiteral("清除 Token") : QStringLiteral("清除 API Key");
    card.storeEnabled = !stepBlank(snapshot.apiKeyDraft);
    card.clearEnabled = snapshot.credentialStored;
    card.testTitle = snapshot.isTestingConnection ? QStringLiteral("测试中...") : QStringLiteral("测试连接");
    card.testEnabled = !snapshot.isTestingConnection;
    return card;
}

OnboardingUnpaywallView OnboardingModelStepPresenter::unpaywall(const OnboardingModelStepSnapshot& snapshot) {
    OnboardingUnpaywallView view;
    view.status = viewText(snapshot.unpaywallStatusText);
    view.isSaved = snapshot.unpaywallSaved;
    view.fieldEnabled = !snapshot.unpaywallSaved;
    view.deleteEnabled = snapshot.canDeleteUnpaywallEmail && !snapshot.isSaving;
    return view;
}

OnboardingModelStepView OnboardingModelStepPresenter::present(const OnboardingModelStepSnapshot& snapshot) {
    return {chainCard(snapshot, LLMProfilePurpose::abstractAnalysis),
            chainCard(snapshot, LLMProfilePurpose::fullTextAnalysis), modelCard(snapshot),
            unpaywall(snapshot)};
}

} // namespace vellicor
