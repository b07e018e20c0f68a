/*
 * Turns the editor, library, settings and workflow state into plain view values for the model step
 * of the guide. Data passes through two stages. OnboardingModelDerived::of first copies out the
 * values that must be asked of the state objects; present then reads that copy and the plain state
 * structs and assembles the connection picker, both chain cards, the model card and the e-mail
 * row. No state is held here between calls, so a change of state reaches the view only when both
 * stages run again.
 */
#include "Views/Onboarding/OnboardingModelStepPresenter.h"

#include "Domain/LLMModelTuning.h"
#include "Domain/ModelTemperatureGuidance.h"
#include "Shell/ViewText.h"
#include "State/ChatGPTAccounts.h"
#include "State/DerivedState.h"
#include "State/ModelEditorConcern.h"
#include "Views/Models/ModelAccountBlockPresenter.h"

namespace vellicor {

namespace {

// Text made only of spaces counts as blank, so it neither unlocks a locked credential field nor
// enables the store button.
bool stepBlank(const std::string& text) {
    return viewText(text).trimmed().isEmpty();
}

// The three answers are about the selected profile, seen from the given purpose. They are bools
// matched to the struct's fields by position, so two swapped lines would still compile.
OnboardingChainPosition onboardingPosition(const DerivedState& derived, LLMProfilePurpose purpose) {
    return {derived.selectedLLMProfileMatchesPurpose(purpose), derived.selectedLLMProfileIsFirst(purpose),
            derived.selectedLLMProfileIsLast(purpose)};
}

// Looks the credential up by its kind, not by the provider, and answers for the provider now
// selected in the editor.
bool stepCredentialStored(const ModelEditorState& editor) {
    return editor.configuredCredentialKinds.contains(editor.selectedProvider.credentialKind());
}

} // namespace

// The fields are values, so the result outlives a later change of the state but does not follow
// it. Call this again after a change, or the cards show old chains and texts.
OnboardingModelDerived OnboardingModelDerived::of(const DerivedState& derived,
                                                  const ModelEditorConcern& editor,
                                                  const ChatGPTAccounts& chatGPT) {
    OnboardingModelDerived values;
    values.selectableProviders = chatGPT.selectableProviders();
    values.abstractProfiles = derived.abstractLLMProfilesForDisplay();
    values.fullTextProfiles = derived.fullTextLLMProfilesForDisplay();
    values.profileCount = derived.llmProfilesForDisplay().size();
    values.abstractPosition = onboardingPosition(derived, LLMProfilePurpose::abstractAnalysis);
    values.fullTextPosition = onboardingPosition(derived, LLMProfilePurpose::fullTextAnalysis);
    values.settingsDescription = derived.selectedLLMProfileSettingsDescription();
    values.availableModels = derived.availableModels();
    values.credentialStatusText = derived.providerCredentialStatusText();
    values.effectiveModelName = editor.effectiveModelName();
    values.unpaywallStatusText = derived.unpaywallEmailSaveStatusText();
    values.unpaywallSaved = derived.unpaywallEmailSaveStatusIsSaved();
    values.canDeleteUnpaywallEmail = derived.canDeleteUnpaywallEmail();
    return values;
}

// Builds one card for either purpose: the flag picks the matching profile list and chain position,
// and the rest is shared. The two must be picked together, or the buttons would act on a chain
// other than the one listed.
OnboardingChainCardView OnboardingModelStepPresenter::chainCard(const OnboardingModelStepInputs& in,
                                                                LLMProfilePurpose purpose) {
    const auto& derived = in.derived;
    const bool abstract = purpose == LLMProfilePurpose::abstractAnalysis;
    const auto& profiles = abstract ? derived.abstractProfiles : derived.fullTextProfiles;
    const auto& position = abstract ? derived.abstractPosition : derived.fullTextPosition;
    OnboardingChainCardView card;
    card.purpose = purpose;
    card.title = abstract ? QStringLiteral("摘要分析模型链") : QStringLiteral("全文 PDF 分析模型链");
    card.isEmpty = profiles.empty();
    for (const auto& profile : profiles) {
        OnboardingChainRowView row;
        row.profileID = profile.id;
        // Priorities count from zero while the rows count from one: priority 0 reads "1", priority
        // 2 reads "3".
        row.number = QString::number(profile.priority + 1);
        // The id is optional and is tested before it is read; with no profile selected, no row is
        // highlighted.
        row.highlighted = in.editor.selectedLLMProfileID && *in.editor.selectedLLMProfileID == profile.id;
        // The profile open in the card reads as the card does, whatever the
        // list still holds: the row and the card never name two models.
        const auto& provider = row.highlighted ? in.editor.selectedProvider : profile.provider;
        const auto& model = row.highlighted ? derived.effectiveModelName : profile.model;
        row.providerName = viewText(provider.displayName());
        row.caption =
            provider == LLMProvider::mosswickCloud() ? QStringLiteral("云端自动调配") : viewText(model);
        card.rows.push_back(std::move(row));
    }
    // A selected profile in the middle of a chain can move both ways. In a chain of one it is both
    // first and last, so both moves are off. The card of the other purpose has matchesPurpose
    // false and offers neither a move nor a deletion.
    card.canMoveUp = position.matchesPurpose && !position.isFirst;
    card.canMoveDown = position.matchesPurpose && !position.isLast;
    // With one profile for each purpose the count is 2, so the selected one may go even though its
    // own chain becomes empty. At a count of 1 deletion is off.
    card.canDelete = position.matchesPurpose && derived.profileCount >= 2;
    return card;
}

// Fills the card from the selected provider and the editor's drafts. Two special providers steer
// most of the choices: the cloud one swaps in its note, and the subscription one turns the key
// wording into token wording.
OnboardingModelCardView OnboardingModelStepPresenter::modelCard(const OnboardingModelStepInputs& in) {
    const auto& editor = in.editor;
    const auto& derived = in.derived;
    const auto& provider = editor.selectedProvider;
    const bool credentialStored = stepCredentialStored(editor);
    const bool cloud = provider == LLMProvider::mosswickCloud();
    const bool subscription = provider == LLMProvider::chatGPTSubscription();
    OnboardingModelCardView card;
    card.hint = viewText(derived.settingsDescription);
    card.showsCloudNote = cloud;
    card.modelPickerEnabled = !editor.useAdvancedModelSettings;
    card.showsCredentialRow = provider.requiresCredential();
    card.credentialTitle =
        subscription ? QStringLiteral("订阅 Access Token") : QStringLiteral("全局 API Key");
    card.credentialPlaceholder = subscription ? QStringLiteral("粘贴授权使用 ChatGPT 订阅额度的 access_token")
                                              : QStringLiteral("输入新 API Key");
    // With a stored credential and an empty draft the field is locked. A draft of "abc" opens it
    // again, and without a stored credential it is open whatever the draft holds.
    card.credentialFieldEnabled = !(credentialStored && stepBlank(editor.apiKeyDraft));
    card.credentialStatus = viewText(derived.credentialStatusText);
    card.showsCustomToggle = editor.selectedProviderAllowsAdvancedModelSettings();
    // The flag alone is not enough: if it is still set while the selected provider does not allow
    // these settings, the fields stay hidden.
    card.showsCustomFields =
        editor.selectedProviderAllowsAdvancedModelSettings() && editor.useAdvancedModelSettings;
    card.showsTemperature = !cloud && !subscription;
    // Guidance is asked for the effective model name, the same name the highlighted chain row
    // uses, and not for the id selected in the picker.
    const auto guidance = LLMModelTuning::guidance(provider, derived.effectiveModelName);
    card.temperatureEnabled = !guidance.fixedValue.has_value();
    if (guidance.fixedValue) {
        card.fixedTemperatureText = QStringLiteral("固定为 ") +
                                    viewText(ModelEditorConcern::formattedTemperature(*guidance.fixedValue));
    }
    card.guidanceSummary = viewText(guidance.summary);
    card.showsCredentialButtons = provider.requiresCredential();
    card.storeTitle = subscription ? QStringLiteral("存入 Token") : QStringLiteral("存入 API Key");
    card.clearTitle = subscription ? QStringLiteral("清除 Token") : QStringLiteral("清除 API Key");
    // Storing depends on the draft and clearing on what is stored, so both buttons are enabled
    // while a replacement is being typed.
    card.storeEnabled = !stepBlank(editor.apiKeyDraft);
    card.clearEnabled = credentialStored;
    card.testTitle = editor.isTestingConnection ? QStringLiteral("测试中...") : QStringLiteral("测试连接");
    card.testEnabled = !editor.isTestingConnection;
    card.models = derived.availableModels;
    card.selectedModelID = editor.selectedCatalogModelID;
    card.credentialDraft = viewText(editor.apiKeyDraft);
    card.credentialStored = credentialStored;
    card.usesCustomSettings = editor.useAdvancedModelSettings;
    card.customModelName = editor.customModelName;
    card.baseURL = viewText(editor.baseURL);
    card.temperature = editor.modelTemperature;
    return card;
}

OnboardingUnpaywallView OnboardingModelStepPresenter::unpaywall(const OnboardingModelStepInputs& in) {
    OnboardingUnpaywallView view;
    view.email = viewText(in.settings.unpaywallEmail);
    view.status = viewText(in.derived.unpaywallStatusText);
    view.isSaved = in.derived.unpaywallSaved;
    view.fieldEnabled = !in.derived.unpaywallSaved;
    // Deleting also waits for a running workflow save to end.
    view.deleteEnabled = in.derived.canDeleteUnpaywallEmail && !in.workflows.isSaving;
    return view;
}

OnboardingModelStepView OnboardingModelStepPresenter::present(const OnboardingModelStepInputs& in) {
    // This asks for the subscription token whichever provider is selected, because the picker's
    // account section needs it even while another provider is being edited.
    const bool tokenStored =
        in.editor.configuredCredentialKinds.contains(SharedCredentialKind::chatGPTSubscriptionToken());
    // The values fill OnboardingModelStepView in the order of its fields. Both chain cards have
    // the same type, so swapping them would compile and put each chain under the wrong name.
    return {ModelLibraryRefreshState::of(in.library),
            {in.editor.selectedProvider, in.derived.selectableProviders,
             ModelAccountBlockPresenter::pickerSection(in.library, tokenStored),
             in.library.isSigningInToChatGPT},
            chainCard(in, LLMProfilePurpose::abstractAnalysis),
            chainCard(in, LLMProfilePurpose::fullTextAnalysis),
            modelCard(in),
            unpaywall(in)};
}

} // namespace vellicor
