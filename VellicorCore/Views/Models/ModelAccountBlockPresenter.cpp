/*
 * Derives the ChatGPT account controls of the profile sheet and the connection picker from the
 * library state and the `tokenStored` flag. `editorBlock` and `pickerSection` both walk the listed
 * accounts and mark the active one through `accountIsActive`, then work out titles and enabled
 * flags from the busy flags. They share the text helpers but differ in row titles and in how
 * sign-out is offered.
 */
#include "Views/Models/ModelAccountBlockPresenter.h"

#include "Shell/UserFacingMessage.h"
#include "Shell/ViewText.h"

namespace vellicor {

namespace {

std::optional<QString> accountText(const std::optional<std::string>& text) {
    return text ? std::optional<QString>(viewText(*text)) : std::nullopt;
}

// Unlike `accountText`, this sends the text through the user-facing error mapping, so callers must
// not map it again. An absent text stays absent and does not become an empty message.
std::optional<QString> accountError(const std::optional<std::string>& text) {
    return text ? std::optional<QString>(UserFacingMessage::error(viewText(*text))) : std::nullopt;
}

// With no active id set, no account counts as active, and every row then offers `use`.
bool accountIsActive(const ModelLibraryState& library, const ChatGPTAccountSummary& account) {
    return library.activeChatGPTAccountID && *library.activeChatGPTAccountID == account.id;
}

} // namespace

// The pointer leads into the library's own account list, so it must not outlive that state or a
// change to the list. Callers have to test for null.
const ChatGPTAccountSummary* ModelAccountBlockPresenter::activeAccount(const ModelLibraryState& library) {
    for (const auto& account : library.chatGPTAccounts) {
        if (accountIsActive(library, account)) {
            return &account;
        }
    }
    return nullptr;
}

ModelEditorAccountBlockView ModelAccountBlockPresenter::editorBlock(const ModelLibraryState& library,
                                                                    bool tokenStored) {
    ModelEditorAccountBlockView view;
    // A listed active account comes first, then a stored token without one; with neither, the
    // status keeps its default `signedOut`.
    if (const auto* active = activeAccount(library)) {
        view.status = ModelAccountStatus::signedIn;
        view.activeName = viewText(active->email.value_or("ChatGPT 账户"));
    } else if (tokenStored) {
        view.status = ModelAccountStatus::manualToken;
    }
    for (const auto& account : library.chatGPTAccounts) {
        const bool active = accountIsActive(library, account);
        // The sheet's rows switch any other account, with or without a stored credential.
        view.rows.push_back({account.id, viewText(account.label()), active,
                             active ? QStringLiteral("重新登录") : QStringLiteral("使用此账户"),
                             active ? ModelAccountRowAction::signInAgain : ModelAccountRowAction::use});
    }
    // Follows the active id, not the status: an id that matches no listed account still offers
    // sign-out, even while the status reads `manualToken` or `signedOut`.
    view.showsSignOut = library.activeChatGPTAccountID.has_value();
    view.refreshTitle =
        library.isLoadingSubscriptionModels ? QStringLiteral("获取中…") : QStringLiteral("刷新账户可用模型");
    // Fetching the account's models needs a stored token and no fetch already running.
    view.refreshEnabled = !library.isLoadingSubscriptionModels && tokenStored;
    view.message = accountText(library.chatGPTMessage);
    view.error = accountError(library.chatGPTError);
    return view;
}

ModelPickerAccountSectionView ModelAccountBlockPresenter::pickerSection(const ModelLibraryState& library,
                                                                        bool tokenStored) {
    ModelPickerAccountSectionView view;
    for (const auto& account : library.chatGPTAccounts) {
        const bool active = accountIsActive(library, account);
        QString title;
        // The title looks at credentials, while the action below looks only at `active`. An
        // inactive account without credentials therefore reads "重新登录" but carries `use`.
        if (active || !account.hasCredentials) {
            title = QStringLiteral("重新登录");
        } else {
            title = QStringLiteral("使用此账户");
        }
        view.rows.push_back({account.id, viewText(account.label()), active, title,
                             active ? ModelAccountRowAction::signInAgain : ModelAccountRowAction::use});
    }
    view.rowsEnabled = !library.isSigningInToChatGPT;
    view.signInTitle = library.isSigningInToChatGPT ? QStringLiteral("等待浏览器授权…")
                                                    : QStringLiteral("使用 ChatGPT 登录");
    view.signInEnabled = !library.isSigningInToChatGPT;
    // A running sign-in comes first, so cancel replaces sign-out even when an account is already
    // active. With neither, the second button stays `none`.
    if (library.isSigningInToChatGPT) {
        view.secondButton = ModelSignInSecondButton::cancelSignIn;
    } else if (library.activeChatGPTAccountID) {
        view.secondButton = ModelSignInSecondButton::signOut;
    }
    view.modelsTitle =
        library.isLoadingSubscriptionModels ? QStringLiteral("获取中…") : QStringLiteral("获取账户可用模型");
    // Stricter than the editor's refresh: a running sign-in blocks the fetch as well.
    view.modelsEnabled = !library.isLoadingSubscriptionModels && !library.isSigningInToChatGPT && tokenStored;
    view.error = accountError(library.chatGPTError);
    view.message = accountText(library.chatGPTMessage);
    return view;
}

// This and the next function only supply addresses; the connection card passes them on through
// `linkActivated` and does not open them itself.
QUrl ModelAccountBlockPresenter::usageSettingsURL() {
    return QUrl(QStringLiteral("https://chatgpt.com/settings/usage"));
}

QUrl ModelAccountBlockPresenter::tokenSharingURL() {
    return QUrl(QStringLiteral("https://developers.openai.com/siwc/token-sharing-open-source"));
}

} // namespace vellicor
