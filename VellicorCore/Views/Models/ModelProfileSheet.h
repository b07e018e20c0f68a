#pragma once

#include "Domain/LLMProfile.h"
#include "Platform/Clock.h"
#include "Shell/WorkspaceSheet.h"
#include "Views/Models/ModelProfileEditorPresenter.h"

#include <functional>

class QLineEdit;
class QVBoxLayout;

namespace vellicor {

class ChatGPTAccounts;
class DesktopServices;
class ModelConnectionTests;
class ModelEditorConcern;
class ModelInlineNotice;
class ModelLibraryConcern;
class ModelProfileDrafts;
struct ModelEditorAccountBlockView;
class StoredCredentials;
class WorkspaceButton;
class WorkspaceLabel;
class WorkspaceSpinner;

// The sheet that adds a profile to the workflow's chain or edits one: the
// choice of model source, then the settings form (provider, model, key,
// advanced settings, connection test). The footer saves the draft with a
// newly typed key through the state's profile drafts, after a passing test or
// directly, hands the saved profile to `onSave` and closes. A typed key
// lives only here and is dropped when the sheet closes. GUI thread only.
class ModelProfileSheet final : public WorkspaceSheet {
    Q_OBJECT

public:
    using OnSave = std::function<void(const LLMProfile& saved)>;

    // What the sheet reads and calls of the state. Its ChatGPT account
    // actions leave the main window's model editor alone (their failures
    // stay in the account texts).
    struct Actions {
        const ModelEditorConcern& editor;
        const ModelLibraryConcern& library;
        ModelProfileDrafts& drafts;
        ModelConnectionTests& connectionTests;
        StoredCredentials& credentials;
        ChatGPTAccounts& chatGPT;
        DesktopServices& desktop;
    };

    ModelProfileSheet(Actions actions, const LLMProfile& profile, bool isNew, OnSave onSave, NowFunction now,
                      QWidget* parent = nullptr);
    ~ModelProfileSheet() override;

    const ModelEditorSheetState& state() const { return m_state; }
    // The state changed underneath (credentials, accounts, subscription models).
    void refreshFromState();
    // The sheet's opening read of the ChatGPT accounts has come back.
    bool accountsSettled() const { return m_accountsSettled; }

    // Closes without saving, except while a test or a save runs.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    void refreshChrome();
    QWidget* buildSourceGrid();
    void buildFooter(QVBoxLayout* column);
    QWidget* buildForm();
    void buildProviderField(QVBoxLayout* column, QWidget* form);
    void buildModelField(QVBoxLayout* column, QWidget* form);
    void buildStatusRow(QVBoxLayout* column, QWidget* form);
    QWidget* buildKeyField();
    QWidget* buildAdvanced();
    QWidget* buildAccountBlock();
    void buildAccountStatus(QVBoxLayout* column, QWidget* box, const ModelEditorAccountBlockView& view);
    void buildAccountControls(QVBoxLayout* column, QWidget* box, const ModelEditorAccountBlockView& view);
    void takeState(bool accountsSettled);
    void accountsRestored();
    void cancelSignIn();
    void edited();
    void test(std::function<void()> then);
    void save(bool testFirst);
    void storeDraft();
    void confirmClearCredential();
    void clearCredential();
    bool busy() const;
    bool signingIn() const { return m_context.library.isSigningInToChatGPT; }

    ModelEditorContext context() const;

    Actions m_actions;
    OnSave m_onSave;
    NowFunction m_now;
    ModelEditorContext m_context;
    ModelEditorSheetState m_state;
    bool m_accountsSettled = false;

    WorkspaceLabel* m_title;
    WorkspaceLabel* m_subtitle;
    QVBoxLayout* m_body;
    QWidget* m_content = nullptr;
    ModelInlineNotice* m_notice;
    WorkspaceSpinner* m_spinner;
    WorkspaceButton* m_cancelSignIn;
    WorkspaceButton* m_cancel;
    WorkspaceButton* m_save;
    WorkspaceButton* m_testAndSave;
    WorkspaceLabel* m_status = nullptr;
    WorkspaceLabel* m_temperatureRefusal = nullptr;
};

} // namespace vellicor
