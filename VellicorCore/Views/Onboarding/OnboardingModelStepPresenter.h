#pragma once

#include "Domain/LLMProfile.h"
#include "Domain/ProviderModelOption.h"
#include "Views/Models/ModelConnectionState.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

class AppModel;

// Where the profile being edited stands in one purpose's chain.
struct OnboardingChainPosition {
    bool matchesPurpose = false;
    bool isFirst = true;
    bool isLast = true;

    bool operator==(const OnboardingChainPosition&) const = default;
};

// What the guide's model step is drawn from: the model editor fields and
// the chains of the application state, the account and library state, and
// the Unpaywall contact e-mail.
struct OnboardingModelStepSnapshot {
    ModelLibraryRefreshState library;
    // The editor's provider and the ChatGPT accounts.
    ModelConnectionPickerState connection;
    std::vector<LLMProfile> abstractProfiles;
    std::vector<LLMProfile> fullTextProfiles;
    std::optional<std::string> selectedProfileID;
    // Both purposes together; the last one cannot be deleted.
    std::size_t profileCount = 0;
    OnboardingChainPosition abstractPosition;
    OnboardingChainPosition fullTextPosition;
    std::string settingsDescription;
    std::vector<ProviderModelOption> availableModels;
    std::string selectedCatalogModelID;
    bool useAdvancedModelSettings = false;
    std::string customModelName;
    std::string baseURL;
    double modelTemperature = 0.2;
    std::string apiKeyDraft;
    // The selected provider's credential is stored.
    bool credentialStored = false;
    bool allowsAdvancedModelSettings = false;
    std::string credentialStatusText;
    std::string effectiveModelName;
    bool isTestingConnection = false;
    std::string unpaywallEmail;
    std::string unpaywallStatusText;
    bool unpaywallSaved = false;
    bool canDeleteUnpaywallEmail = false;
    // A workflow save runs.
    bool isSaving = false;

    bool operator==(const OnboardingModelStepSnapshot&) const = default;

    static OnboardingModelStepSnapshot of(AppModel& model);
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

    bool operator==(const OnboardingModelCardView&) const = default;
};

// The Unpaywall contact e-mail row under the full-text chain's title.
struct OnboardingUnpaywallView {
    QString status;
    bool isSaved = false;
    bool fieldEnabled = true;
    bool deleteEnabled = false;

    bool operator==(const OnboardingUnpaywallView&) const = default;
};

struct OnboardingModelStepView {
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

    static OnboardingModelStepView present(const OnboardingModelStepSnapshot& snapshot);
    static OnboardingChainCardView chainCard(const OnboardingModelStepSnapshot& snapshot,
                                             LLMProfilePurpose purpose);
    static OnboardingModelCardView modelCard(const OnboardingModelStepSnapshot& snapshot);
    static OnboardingUnpaywallView unpaywall(const OnboardingModelStepSnapshot& snapshot);
};

} // namespace vellicor
