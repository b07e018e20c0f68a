#pragma once

#include "State/ModelLibraryState.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// What pressing an account row's button does.
enum class ModelAccountRowAction { signInAgain, use };

// One signed-in ChatGPT account with its button.
struct ModelAccountRowView {
    std::string accountID;
    QString label;
    bool active = false;
    QString buttonTitle;
    ModelAccountRowAction action = ModelAccountRowAction::use;

    bool operator==(const ModelAccountRowView&) const = default;
};

// The status element at the top of the profile sheet's account block.
enum class ModelAccountStatus { signedIn, manualToken, signedOut };

// The ChatGPT account block of the profile sheet's settings form.
struct ModelEditorAccountBlockView {
    ModelAccountStatus status = ModelAccountStatus::signedOut;
    // The active account's e-mail, or "ChatGPT 账户".
    QString activeName;
    std::vector<ModelAccountRowView> rows;
    bool showsSignOut = false;
    QString refreshTitle;
    bool refreshEnabled = false;
    std::optional<QString> message;
    // Already passed through the failure mapping.
    std::optional<QString> error;

    bool operator==(const ModelEditorAccountBlockView&) const = default;
};

// The button beside the connection picker's sign-in button.
enum class ModelSignInSecondButton { none, cancelSignIn, signOut };

// The connection picker's ChatGPT section.
struct ModelPickerAccountSectionView {
    std::vector<ModelAccountRowView> rows;
    bool rowsEnabled = true;
    QString signInTitle;
    bool signInEnabled = true;
    ModelSignInSecondButton secondButton = ModelSignInSecondButton::none;
    QString modelsTitle;
    bool modelsEnabled = false;
    std::optional<QString> error;
    std::optional<QString> message;

    bool operator==(const ModelPickerAccountSectionView&) const = default;
};

// The rules of the ChatGPT account controls of the profile sheet and the
// connection picker. Pure; any thread.
class ModelAccountBlockPresenter {
public:
    ModelAccountBlockPresenter() = delete;

    // Both read the ChatGPT accounts of this computer and the route's busy
    // flags and texts; `tokenStored` says the route's credential
    // ("chatgpt_subscription_token") is stored.
    static ModelEditorAccountBlockView editorBlock(const ModelLibraryState& library, bool tokenStored);
    static ModelPickerAccountSectionView pickerSection(const ModelLibraryState& library, bool tokenStored);
    // The active account among the listed ones; none when the id matches none.
    static const ChatGPTAccountSummary* activeAccount(const ModelLibraryState& library);

    // The ChatGPT usage settings page and the token-sharing documentation.
    static QUrl usageSettingsURL();
    static QUrl tokenSharingURL();
};

} // namespace vellicor
