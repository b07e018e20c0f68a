#pragma once

#include "Views/Models/ModelAccountBlockPresenter.h"
#include "Views/Models/ModelConnectionState.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <string>

class QComboBox;
class QVBoxLayout;

namespace vellicor {

class RowList;
class WorkspaceButton;
class WorkspaceLabel;

// How the model being edited connects: "接入方式" (provider API or the
// ChatGPT account), then the provider picker or the ChatGPT section with
// the signed-in accounts, sign-in, cancel, sign-out and the account's model
// list. It keeps no state: `apply` hands it what it draws, and every
// control only asks through a signal; the owner
// calls the state's operations, whose busy flags refuse a second request.
// GUI thread only.
class ModelConnectionCard final : public QWidget {
    Q_OBJECT

public:
    explicit ModelConnectionCard(QWidget* parent = nullptr);
    ~ModelConnectionCard() override;

    void apply(const ModelConnectionPickerView& view);
    const ModelConnectionPickerView& view() const { return m_view; }

    // Width of the labels before the pickers ("接入方式", "供应商"): a
    // picker placed under this one lines up when its label takes as much.
    static int labelColumnWidth();

    // The ChatGPT route is the one selected.
    static bool subscriptionSelected(const ModelConnectionPickerView& view);

signals:
    void connectionTypeChosen(bool subscription);
    void providerChosen(const QString& providerID);
    // A new account; `signInAgainRequested` names a stored one.
    void signInRequested();
    void signInAgainRequested(const QString& accountID);
    void accountChosen(const QString& accountID);
    void cancelSignInRequested();
    void signOutRequested();
    void subscriptionModelsRequested();
    void linkActivated(const QUrl& url);

private:
    void buildChatGPTSection(QVBoxLayout* column);
    void rebuildAccounts(const ModelPickerAccountSectionView& view);

    ModelConnectionPickerView m_view;
    bool m_applied = false;
    QComboBox* m_type;
    QComboBox* m_provider;
    QWidget* m_providerRow;
    QWidget* m_chatGPT;
    // The accounts' rows, each with its button.
    std::unique_ptr<RowList> m_accountRows;
    WorkspaceButton* m_signIn;
    WorkspaceButton* m_cancel;
    WorkspaceButton* m_signOut;
    WorkspaceButton* m_models;
    WorkspaceLabel* m_error;
    WorkspaceLabel* m_message;
};

} // namespace vellicor
