#pragma once

#include "Domain/LLMProfile.h"
#include "Domain/ProviderModelOption.h"
#include "State/ApplicationSettingsState.h"
#include "State/ModelEditorState.h"
#include "State/ModelLibraryState.h"
#include "State/WorkflowStoreState.h"
#include "Views/Models/ModelConnectionState.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

class ChatGPTAccounts;
class DerivedState;
class ModelEditorConcern;

// Where the profile being edited stands in one purpose's chain.
struct OnboardingChainPosition {
    bool matchesPurpose = false;
    bool isFirst = true;
    bool isLast = true;

    bool operator==(const OnboardingChainPosition&) const = default;
};

// The model step's values over several concerns, as the state derives them:
// the selected workflow's chains, the editor's models and credential text,
// the providers offered and the contact e-mail's save status.
struct OnboardingModelDerived {
    std::vector<LLMProvider> selectableProviders;
    std::vector<LLMProfile> abstractProfiles;
    std::vector<LLMProfile> fullTextProfiles;
    // Both purposes together; the last one cannot be deleted.
    std::size_t profileCount = 0;
    OnboardingChainPosition abstractPosition;
    OnboardingChainPosition fullTextPosition;
    std::string settingsDescription;
    std::vector<ProviderModelOption> availableModels;
    std::string credentialStatusText;
    std::string effectiveModelName;
    std::string unpaywallStatusText;
    bool unpaywallSaved = false;
    bool canDeleteUnpaywallEmail = false;

    static OnboardingModelDerived of(const DerivedState& derived, const ModelEditorConcern& editor,
                                     const ChatGPTAccounts& chatGPT);
};

// What the guide's model step reads: the model editor, library, settings and
// workflow fields by reference, and the derived values.
struct OnboardingModelStepInputs {
    const ModelEditorState& editor;
    const ModelLibraryState& library;
    const ApplicationSettingsState& settings;
    const WorkflowStoreState& workflows;
    const OnboardingModelDerived& derived;
};

// One profile of a chain card.
struct OnboardingChainRowView {
    std::string profileID;
    QString number;
    QString providerName;
    QString caption;
    bool highlighted = false;

    bool operator==(const OnboardingChainRowView&) const = default;
};

// One chain card of the model step.
struct OnboardingChainCardView {
    LLMProfilePurpose purpose = LLMProfilePurpose::abstractAnalysis;
    QString title;
    bool isEmpty = true;
    std::vector<OnboardingChainRowView> rows;
    bool canMoveUp = false;
    bool canMoveDown = false;
    bool canDelete = false;

    bool operator==(const OnboardingChainCardView&) const = default;
};

// The model card that edits the selected profile.
struct OnboardingModelCardView {
    QString hint;
    // The cloud route shows its note in place of the model picker.
    bool showsCloudNote = false;
    bool modelPickerEnabled = true;
    bool showsCredentialRow = false;
    QString credentialTitle;
    QString credentialPlaceholder;
    // Locked while a credential is stored and nothing is typed.
    bool credentialFieldEnabled = true;
    QString credentialStatus;
    bool showsCustomToggle = false;
    bool showsCustomFields = false;
    bool showsTemperature = false;
    bool temperatureEnabled = true;
    // "固定为 " and the value when the model fixes the temperature.
    std::optional<QString> fixedTemperatureText;
    QString guidanceSummary;
    bool showsCredentialButtons = false;
    QString storeTitle;
    QString clearTitle;
    bool storeEnabled = false;
    bool clearEnabled = false;
    QString testTitle;
    bool testEnabled = true;

    // The values the card's controls show; the model id and the custom name
    // are also what the step follows (see `OnboardingModelCard`).
    std::vector<ProviderModelOption> models;
    std::string selectedModelID;
    QString credentialDraft;
    // The selected provider's credential is stored.
    bool credentialStored = false;
    bool usesCustomSettings = false;
    std::string customModelName;
    QString baseURL;
    double temperature = 0.2;

    bool operator==(const OnboardingModelCardView&) const = default;
};

// The Unpaywall contact e-mail row under the full-text chain's title.
struct OnboardingUnpaywallView {
    QString email;
    QString status;
    bool isSaved = false;
    bool fieldEnabled = true;
    bool deleteEnabled = false;

    bool operator==(const OnboardingUnpaywallView&) const = default;
};

struct OnboardingModelStepView {
    ModelLibraryRefreshState library;
    ModelConnectionPickerView connection;
    OnboardingChainCardView abstractChain;
    OnboardingChainCardView fullTextChain;
    OnboardingModelCardView card;
    OnboardingUnpaywallView unpaywall;

    bool operator==(const OnboardingModelStepView&) const = default;
};

// The rules of the guide's model step. Pure; any thread.
class OnboardingModelStepPresenter {
public:
    OnboardingModelStepPresenter() = delete;

    static OnboardingModelStepView present(const OnboardingModelStepInputs& in);
    static OnboardingChainCardView chainCard(const OnboardingModelStepInputs& in, LLMProfilePurpose purpose);
    static OnboardingModelCardView modelCard(const OnboardingModelStepInputs& in);
    static OnboardingUnpaywallView unpaywall(const OnboardingModelStepInputs& in);
};

} // namespace vellicor
