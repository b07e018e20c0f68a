#include "Views/Models/ModelAccountBlockPresenter.h"

#include "Shell/UserFacingMessage.h"
#include "Shell/ViewText.h"

namespace vellicor {

namespace {

std::optional<QString> accountText(const std::optional<std::string>& text) {
    return text ? std::optional<QString>(viewText(*text)) : std::nullopt;
}

std::optional<QString> accountError(const std::optional<std::string>& text) {
    return text ? std::optional<QString>(UserFacingMessage::error(viewText(*text))) : std::nullopt;
}

bool accountIsActive(const ChatGPTAccountsSnapshot& state, const ChatGPTAccountSummary& account) {
    return state.activeAccountID && *state.activeAccountID == account.id;
}

} // namespace

const ChatGPTAccountSummary* ModelAccountBlockPresenter::activeAccount(const ChatGPTAccountsSnapshot& state) {
    for (const auto& account : state.accounts) {
        if (accountIsActive(state, account)) {
            return &account;
        }
    }
    return nullptr;
}

ModelEditorAccountBlockView ModelAccountBlockPresenter::editorBlock(const ChatGPTAccountsSnapshot& state) {
    ModelEditorAccountBlockView view;
    if (const auto* active = activeAccount(state)) {
        view.status = ModelAccountStatus::signedIn;
        view.activeName = viewText(active->email.value_or("ChatGPT 账户"));
    } else if (state.tokenStored) {
        view.status = ModelAccountStatus::manualToken;
    }
    for (const auto& account : state.accounts) {
        const bool active = accountIsActive(state, account);
        // The sheet's rows switch any other account, with or without a stored credential.
        view.rows.push_back({account.id, viewText(account.label()), active,
                             active ? QStringLiteral("重新登录") : QStringLiteral("使用此账户"),
                             active ? ModelAccountRowAction::signInAgain : ModelAccountRowAction::use});
    }
    view.showsSignOut = state.activeAccountID.has_value();
    view.refreshTitle =
        state.isLoadingModels ? QStringLiteral("获取中…") : QStringLiteral("刷新账户可用模型");
    view.refreshEnabled = !state.isLoadingModels && state.tokenStored;
    view.message = accountText(state.message);
    view.error = accountError(state.error);
    return view;
}

ModelPickerAccountSectionView
ModelAccountBlockPresenter::pickerSection(const ChatGPTAccountsSnapshot& state) {
    ModelPickerAccountSectionView view;
    for (const auto& account : state.accounts) {
        const bool active = accountIsActive(state, account);
        QString title;
        if (active || !account.hasCredentials) {
            title = QStringLiteral("重新登录");
        } else {
            title = QStringLiteral("使用此账户");
        }
        view.rows.push_back({account.id, viewText(account.label()), active, title,
                             active ? ModelAccountRowAction::signInAgain : ModelAccountRowAction::use});
    }
    view.rowsEnabled = !state.isSigningIn;
    view.signInTitle =
        state.isSigningIn ? QStringLiteral("等待浏览器授权…") : QStringLiteral("使用 ChatGPT 登录");
    view.signInEnabled = !state.isSigningIn;
    if (state.isSigningIn) {
        view.secondButton = ModelSignInSecondButton::cancelSignIn;
    } else if (state.activeAccountID) {
        view.secondButton = ModelSignInSecondButton::signOut;
    }
    view.modelsTitle = state.isLoadingModels ? QStringLiteral("获取中…") : QStringLiteral("获取账户可用模型");
    view.modelsEnabled = !state.isLoadingModels && !state.isSigningIn && state.tokenStored;
    view.error = accountError(state.error);
    view.message = accountText(state.message);
    return view;
}

QUrl ModelAccountBlockPresenter::usageSettingsURL() {
    return QUrl(QStringLiteral("https://chatgpt.com/settings/usage"));
}

QUrl ModelAccountBlockPresenter::tokenSharingURL() {
    return QUrl(QStringLiteral("https://developers.openai.com/siwc/token-sharing-open-source"));
}

} // namespace vellicor
