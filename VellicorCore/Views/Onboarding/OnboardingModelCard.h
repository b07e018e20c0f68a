#pragma once

#include "Views/Onboarding/OnboardingModelStepPresenter.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QComboBox;
class QCheckBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vellicor {

class ApplicationSettingsConcern;
class ChatGPTAccounts;
class CloudModelPool;
class DesktopServices;
class ModelConnectionCard;
class ModelConnectionTests;
class ModelEditorConcern;
class ModelProfileChain;
class RowList;
class ModelLibraryCard;
class StoredCredentials;
class WorkflowPersist;
class WorkspaceButton;
class WorkspaceLabel;

// The guide's model step: the model library control, the abstract and
// full-text chains (the latter with the Unpaywall contact e-mail under its
// title) and the card that edits the selected profile through the
// connection picker, the model, the credential, the custom settings and the
// temperature, with the credential and test buttons. It keeps nothing: every
// value comes from `apply` and every edit goes to the state through its
// `Actions`, which outlive the step. GUI thread only.
class OnboardingModelCard final : public QWidget {
    Q_OBJECT

public:
    // What the step calls of the state. The account actions and the model
    // list follow the main window's model editor.
    struct Actions {
        // The model card's fields (none of them saves).
        ModelEditorConcern& editor;
        ModelProfileChain& chain;
        ChatGPTAccounts& chatGPT;
        StoredCredentials& credentials;
        ModelConnectionTests& connectionTests;
        CloudModelPool& cloud;
        // The Unpaywall contact e-mail, stored with the next workflow save;
        // its deletion saves the workflow at once.
        ApplicationSettingsConcern& settings;
        WorkflowPersist& persist;
        DesktopServices& desktop;
    };

    explicit OnboardingModelCard(Actions actions, QWidget* parent = nullptr);
    ~OnboardingModelCard() override;

    void apply(const OnboardingModelStepView& view);
    const OnboardingModelStepView& view() const { return m_view; }

private:
    QWidget* buildChainCard(LLMProfilePurpose purpose);
    QWidget* buildUnpaywall();
    void buildConnectionPicker(QVBoxLayout* content, QWidget* card);
    void buildModelRow(QVBoxLayout* content, QWidget* card);
    void buildCredentialRow(QVBoxLayout* content, QWidget* card);
    void buildCustomFields(QVBoxLayout* content, QWidget* card);
    void buildTemperatureBlock(QVBoxLayout* content, QWidget* card);
    void buildCredentialActions(QVBoxLayout* content, QWidget* card);
    QPushButton* makeProfileRow(const OnboardingChainRowView& row, QWidget* owner);
    QWidget* makeChainBar(const OnboardingChainCardView& card, QWidget* owner);
    QWidget* buildModelCard();
    void renderChain(const OnboardingChainCardView& card);
    void renderModelCard();
    void followValues(const OnboardingModelStepView& view);

    Actions m_actions;
    bool m_applied = false;
    OnboardingModelStepView m_view;

    ModelLibraryCard* m_library;
    ModelConnectionCard* m_picker;
    // Per purpose: the rows' holder and the action bar.
    QVBoxLayout* m_abstractRows = nullptr;
    QVBoxLayout* m_fullTextRows = nullptr;
    std::unique_ptr<RowList> m_abstractList;
    std::unique_ptr<RowList> m_fullTextList;
    std::optional<OnboardingChainCardView> m_shownAbstract;
    std::optional<OnboardingChainCardView> m_shownFullText;

    QLineEdit* m_unpaywallField = nullptr;
    WorkspaceLabel* m_unpaywallStatus = nullptr;
    WorkspaceButton* m_unpaywallDelete = nullptr;

    WorkspaceLabel* m_hint = nullptr;
    WorkspaceLabel* m_cloudNote = nullptr;
    QWidget* m_modelRow = nullptr;
    QComboBox* m_modelPicker = nullptr;
    QWidget* m_credentialRow = nullptr;
    WorkspaceLabel* m_credentialTitle = nullptr;
    WorkspaceLabel* m_credentialStatus = nullptr;
    QLineEdit* m_credentialField = nullptr;
    WorkspaceLabel* m_credentialText = nullptr;
    QCheckBox* m_customToggle = nullptr;
    QWidget* m_customFields = nullptr;
    QLineEdit* m_customModel = nullptr;
    QLineEdit* m_baseURL = nullptr;
    QWidget* m_temperatureBlock = nullptr;
    QLineEdit* m_temperature = nullptr;
    WorkspaceButton* m_restoreTemperature = nullptr;
    WorkspaceLabel* m_fixedTemperature = nullptr;
    WorkspaceLabel* m_guidance = nullptr;
    WorkspaceButton* m_store = nullptr;
    WorkspaceButton* m_clear = nullptr;
    WorkspaceButton* m_test = nullptr;
};

} // namespace vellicor
