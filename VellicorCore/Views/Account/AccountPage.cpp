/*
 * Builds the page's widgets once and afterwards only rewrites them, in a loop that runs through
 * the page's owner. A keystroke or mode choice lands in `m_form` and raises `formChanged`; the
 * owner presents form and account state together and calls `apply`, which stores the view and has
 * `render` write both back into the widgets. Submitting reads `m_form` rather than the fields,
 * starts a task on the account actions and empties the passwords through the same loop when the
 * task ends. The sign-in form and the password change share the `password` and `confirmation`
 * entries of the form, so emptying them matters when the page moves from one to the other.
 */
#include "Views/Account/AccountPage.h"

#include "Shell/DetailPair.h"
#include "Shell/LetRun.h"
#include "Shell/ViewText.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceDisclosure.h"
#include "Shell/WorkspaceGroupBox.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceRoundedBox.h"
#include "Shell/WorkspaceScrollArea.h"
#include "Shell/WorkspaceSegmentedControl.h"
#include "Shell/WorkspaceSpinner.h"
#include "Shell/WorkspaceTheme.h"
#include "State/AccountActions.h"
#include "State/NavigationConcern.h"

#include <utility>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vellicor {

namespace {

// These values tie the two segments to `registering`: `render` selects by them and the picker's
// handler compares against `registerModeValue`, so any other value counts as signing in.
const QString signInModeValue = QStringLiteral("signIn");
const QString registerModeValue = QStringLiteral("register");

// A field of the page; secure fields echo dots and keep what is typed out
// of input methods' dictionaries.
QLineEdit* accountField(const QString& placeholder, bool secure, const char* name, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setPlaceholderText(placeholder);
    field->setClearButtonEnabled(false);
    if (secure) {
        field->setEchoMode(QLineEdit::Password);
        field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                   Qt::ImhNoAutoUppercase);
    } else {
        // The one field made with `secure` false is the e-mail field, hence the e-mail keyboard
        // hints here.
        field->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                   Qt::ImhNoPredictiveText);
    }
    return field;
}

WorkspaceButton* accountButton(const QString& text, WorkspaceButtonKind kind, const char* name,
                               QWidget* parent) {
    auto* button = new WorkspaceButton(text, kind, parent);
    button->setObjectName(QString::fromLatin1(name));
    // A page is no dialog: Return in a field presses nothing.
    button->setAutoDefault(false);
    return button;
}

// Starts empty and hidden, so it takes no room until `showLine` gets a text. Wrapping keeps a long
// error inside the column, and the text can be selected for copying.
WorkspaceLabel* accountOutcomeLine(const WorkspaceColor& ink, const char* name, QWidget* parent) {
    auto* label = new WorkspaceLabel(QString(), WorkspaceTextStyle::body, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setInk(ink);
    label->setWordWrap(true);
    label->setSelectable(true);
    label->hide();
    return label;
}

// Writes only a differing text, because `setText` moves the cursor to the end and drops the undo
// history. Someone typing "x" between "ab" and "cd" triggers a render with "abxcd", which the
// field already holds, so the cursor stays after the "x".
void showText(QLineEdit* field, const std::string& text) {
    const auto value = viewText(text);
    if (field->text() != value) {
        field->setText(value);
    }
}

// Visibility follows whether a text is present, not whether it has characters: a present but empty
// text still shows as a blank line.
void showLine(WorkspaceLabel* label, const std::optional<QString>& text) {
    label->setText(text.value_or(QString()));
    label->setVisible(text.has_value());
}

} // namespace

// Only builds and connects; it does not render. The owner has to call `apply` once before the page
// tells signed in from signed out, and again after each `formChanged`.
AccountPage::AccountPage(Actions actions, QuotaCardFactory quotaCard, QWidget* parent)
    : QWidget(parent)
    , m_actions(actions)
    , m_quotaCard(std::move(quotaCard)) {
    setObjectName(QStringLiteral("accountView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The bar sits outside the scroll area, so the way back stays in view however far the content
    // is scrolled.
    outer->addWidget(buildTopBar());

    auto* scroll = new WorkspaceScrollArea(Qt::ScrollBarAsNeeded, this);
    scroll->setObjectName(QStringLiteral("accountScroll"));
    auto* canvas = new QWidget;
    canvas->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(canvas);
    column->setObjectName(QStringLiteral("accountColumn"));
    // The column takes all the width up to this limit and the two stretches share the rest: a
    // canvas 1400 wide leaves 200 on either side.
    column->setMaximumWidth(1000);
    centring->addStretch(0);
    centring->addWidget(column, 1);
    centring->addStretch(0);
    auto* content = new QVBoxLayout(column);
    content->setContentsMargins(32, 32, 32, 32);
    content->setSpacing(24);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    auto* title =
        new WorkspaceLabel(QStringLiteral("Mosswick"),
                           WorkspaceTheme::systemFont(34, QFont::DemiBold, WorkspaceFontDesign::serif),
                           WorkspaceTheme::primary(), column);
    title->setObjectName(QStringLiteral("accountTitle"));
    auto* subtitle = new WorkspaceLabel(QStringLiteral("可选云端服务 · 本地功能无需登录"),
                                        WorkspaceTextStyle::body, column);
    subtitle->setObjectName(QStringLiteral("accountSubtitle"));
    subtitle->setInk(WorkspaceTheme::secondary());
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header->addLayout(titles);
    header->addStretch(1);
    m_spinner = new WorkspaceSpinner(WorkspaceControlSize::small, column);
    m_spinner->setObjectName(QStringLiteral("accountBusySpinner"));
    m_spinner->hide();
    header->addWidget(m_spinner, 0, Qt::AlignVCenter);
    content->addLayout(header);

    // Both blocks are built up front and stacked in the same column; `render` then shows exactly
    // one of them. Their fields therefore exist in either state, which lets `render` write to all
    // six without checking.
    m_signedIn = buildSignedIn();
    m_signedIn->setParent(column);
    content->addWidget(m_signedIn);
    m_signIn = buildSignIn();
    m_signIn->setParent(column);
    content->addWidget(m_signIn, 0, Qt::AlignLeft);

    m_message = accountOutcomeLine(WorkspaceTheme::green(), "accountMessage", column);
    m_error = accountOutcomeLine(WorkspaceTheme::red(), "accountError", column);
    content->addWidget(m_message);
    content->addWidget(m_error);
    // The closing stretch takes the spare height, so a short form stays at the top.
    content->addStretch(1);

    scroll->setWidget(canvas);
    outer->addWidget(scroll, 1);
}

QWidget* AccountPage::buildTopBar() {
    auto* bar = new WorkspaceRoundedBox(this);
    bar->setObjectName(QStringLiteral("accountTopBar"));
    bar->setCornerRadius(0);
    bar->setFill(WorkspaceTheme::surface().withOpacity(0.85));
    bar->setStroke(WorkspaceTheme::border());
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 12, 24, 12);
    auto* back =
        accountButton(QStringLiteral("返回主界面"), WorkspaceButtonKind::plain, "account.backToMain", bar);
    back->setSymbol(QStringLiteral("chevron.left"));
    row->addWidget(back);
    row->addStretch(1);
    // Changes only the navigation state; the page does not hide itself, and what was typed stays
    // in `m_form`.
    connect(back, &QAbstractButton::clicked, this, [this] {
        m_actions.navigation.update(
            [](NavigationState& state) { state.selectedSection = SidebarSection::dashboard; });
    });
    return bar;
}

// Builds the form for both modes. The confirmation field is always created and `render` hides it
// while signing in, so switching modes loses no text.
WorkspaceGroupBox* AccountPage::buildSignIn() {
    auto* box = new WorkspaceGroupBox(std::nullopt, this);
    box->setObjectName(QStringLiteral("accountSignInForm"));
    box->setMaximumWidth(480);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    box->setMinimumWidth(420);
    box->layout()->setContentsMargins(16, 16, 16, 16);
    auto* form = box->contentLayout();
    form->setSpacing(16);

    auto* modeRow = new QHBoxLayout;
    modeRow->setSpacing(12);
    auto* modeLabel = new WorkspaceLabel(QStringLiteral("账户"), WorkspaceTextStyle::body, box);
    m_mode = new WorkspaceSegmentedControl(box);
    m_mode->setObjectName(QStringLiteral("accountModePicker"));
    m_mode->setOptions({WorkspaceChoice{signInModeValue, QStringLiteral("登录")},
                        WorkspaceChoice{registerModeValue, QStringLiteral("注册")}});
    modeRow->addWidget(modeLabel);
    modeRow->addWidget(m_mode);
    modeRow->addStretch(1);
    form->addLayout(modeRow);

    m_email = accountField(QStringLiteral("邮箱"), false, "accountEmailField", box);
    m_password = accountField(QStringLiteral("密码（至少 8 位）"), true, "accountPasswordField", box);
    m_confirmation = accountField(QStringLiteral("确认密码"), true, "accountConfirmationField", box);
    form->addWidget(m_email);
    form->addWidget(m_password);
    form->addWidget(m_confirmation);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_submit =
        accountButton(QStringLiteral("登录"), WorkspaceButtonKind::prominent, "accountSubmitButton", box);
    m_reset =
        accountButton(QStringLiteral("忘记密码"), WorkspaceButtonKind::standard, "forgotPasswordButton", box);
    buttons->addWidget(m_submit);
    buttons->addWidget(m_reset);
    buttons->addStretch(1);
    form->addLayout(buttons);

    auto* note = new WorkspaceLabel(QStringLiteral("找回密码时，我们会向邮箱发送重置链接。"),
                                    WorkspaceTextStyle::caption, box);
    note->setObjectName(QStringLiteral("accountResetNote"));
    note->setInk(WorkspaceTheme::secondary());
    note->setWordWrap(true);
    form->addWidget(note);

    // The handler leaves the widgets alone. The button title and the confirmation field change
    // when the owner answers `formChanged` with a new view.
    connect(m_mode, &WorkspaceChoiceRow::activated, this, [this](const QString& value) {
        m_form.registering = value == registerModeValue;
        emit formChanged();
    });
    // `textEdited` is raised by the user's edits and not by `setText`, so what `render` writes
    // does not come back here as typing.
    connect(m_email, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_form.email = stateText(text);
        emit formChanged();
    });
    connect(m_password, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_form.password = stateText(text);
        emit formChanged();
    });
    connect(m_confirmation, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_form.confirmation = stateText(text);
        emit formChanged();
    });
    connect(m_submit, &QAbstractButton::clicked, this, [this] { submitSignIn(); });
    connect(m_reset, &QAbstractButton::clicked, this, [this] {
        // The form is checked again because the button's enabled state comes from the last applied
        // view, while `m_form` may already be newer.
        if (AccountPresenter::canRequestReset(m_form)) {
            letRun(m_actions.account.forgotAccountPassword(m_form.email));
        }
    });
    return box;
}

// Builds the signed-in block. Its new password and confirmation write to the same form entries as
// the sign-in fields; only the current password has an entry of its own.
QWidget* AccountPage::buildSignedIn() {
    auto* block = new QWidget(this);
    block->setObjectName(QStringLiteral("accountSignedIn"));
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);

    // The cloud quota card goes first; it is made the first time an account is shown.
    m_quotaContainer = new QWidget(block);
    m_quotaContainer->setObjectName(QStringLiteral("cloudQuotaContainer"));
    m_quotaLayout = new QVBoxLayout(m_quotaContainer);
    m_quotaLayout->setContentsMargins(0, 0, 0, 0);
    // Hidden until there is a card, so that a factory giving none leaves no gap of 24 above the
    // account row.
    m_quotaContainer->hide();
    layout->addWidget(m_quotaContainer);

    auto* accountRow = new QHBoxLayout;
    m_accountEmail = new DetailPair(QStringLiteral("已登录账户"), QString(), block);
    m_accountEmail->setObjectName(QStringLiteral("accountEmailPair"));
    m_signOut =
        accountButton(QStringLiteral("退出登录"), WorkspaceButtonKind::standard, "signOutButton", block);
    accountRow->addWidget(m_accountEmail);
    accountRow->addStretch(1);
    accountRow->addWidget(m_signOut, 0, Qt::AlignVCenter);
    layout->addLayout(accountRow);

    m_change = new WorkspaceDisclosure(QStringLiteral("修改密码"), block);
    m_change->setObjectName(QStringLiteral("changePasswordGroup"));
    auto* credentials = new QWidget(m_change);
    credentials->setObjectName(QStringLiteral("accountCredentials"));
    credentials->setMaximumWidth(420);
    auto* fields = new QVBoxLayout(credentials);
    fields->setContentsMargins(0, 8, 0, 0);
    m_currentPassword = accountField(QStringLiteral("当前密码"), true, "currentPasswordField", credentials);
    m_newPassword =
        accountField(QStringLiteral("新密码（至少 8 位）"), true, "newPasswordField", credentials);
    m_newConfirmation =
        accountField(QStringLiteral("确认新密码"), true, "newPasswordConfirmationField", credentials);
    m_changeButton = accountButton(QStringLiteral("修改并重新登录"), WorkspaceButtonKind::standard,
                                   "changePasswordButton", credentials);
    fields->addWidget(m_currentPassword);
    fields->addWidget(m_newPassword);
    fields->addWidget(m_newConfirmation);
    fields->addWidget(m_changeButton, 0, Qt::AlignLeft);
    m_change->contentLayout()->addWidget(credentials, 0, Qt::AlignLeft);
    layout->addWidget(m_change);

    connect(m_currentPassword, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_form.currentPassword = stateText(text);
        emit formChanged();
    });
    // This is the entry the sign-in form uses too. Without `clearPasswords` after signing in, the
    // sign-in password would appear here as the new one.
    connect(m_newPassword, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_form.password = stateText(text);
        emit formChanged();
    });
    connect(m_newConfirmation, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_form.confirmation = stateText(text);
        emit formChanged();
    });
    connect(m_changeButton, &QAbstractButton::clicked, this, [this] { submitChange(); });
    connect(m_signOut, &QAbstractButton::clicked, this,
            [this] { letRun(m_actions.account.signOutAccount()); });
    return block;
}

// The view is kept and not just drawn: `submitSignIn` and `submitChange` read its `busy` to turn
// away a second request.
void AccountPage::apply(const AccountPresentation& view) {
    m_view = view;
    render();
}

// Texts of the fields come from `m_form`, everything else from the view. It may run after every
// keystroke, so it must neither disturb the field being edited nor raise `formChanged`.
void AccountPage::render() {
    const auto& view = m_view;
    // Lasts to the end of the function. If selecting the segment raised `activated`, the handler
    // would emit `formChanged`, the owner would apply again, and `render` would re-enter itself.
    const QSignalBlocker blockMode(m_mode);
    m_mode->setSelection(view.registering ? registerModeValue : signInModeValue);
    // Silences the fields while they are filled. The second loop has to be reached to lift this,
    // so no early return may be put between the two; a field left blocked would stop reporting
    // typing.
    for (auto* field :
         {m_email, m_password, m_confirmation, m_currentPassword, m_newPassword, m_newConfirmation}) {
        field->blockSignals(true);
    }
    showText(m_email, m_form.email);
    showText(m_password, m_form.password);
    showText(m_confirmation, m_form.confirmation);
    showText(m_currentPassword, m_form.currentPassword);
    // The new password pair mirrors the same two entries as the sign-in pair, so both pairs empty
    // together.
    showText(m_newPassword, m_form.password);
    showText(m_newConfirmation, m_form.confirmation);
    for (auto* field :
         {m_email, m_password, m_confirmation, m_currentPassword, m_newPassword, m_newConfirmation}) {
        field->blockSignals(false);
    }

    m_spinner->setVisible(view.busy);
    m_signIn->setVisible(!view.signedIn);
    // Disabling the whole form while busy also covers the reset button, whose own flag looks only
    // at the e-mail.
    m_signIn->setEnabled(view.signInFormEnabled);
    m_password->setPlaceholderText(view.passwordPlaceholder);
    m_confirmation->setVisible(view.showsConfirmation);
    m_submit->setText(view.submitTitle);
    m_submit->setEnabled(view.submitEnabled);
    m_reset->setEnabled(view.resetEnabled);

    m_signedIn->setVisible(view.signedIn);
    // The factory is asked once, at the first signed-in view. The flag is set before the call, so
    // a null answer is final and later views do not ask again. After signing out the card is
    // merely hidden with its block and returns for the next account.
    if (view.signedIn && !m_quotaBuilt) {
        m_quotaBuilt = true;
        // An empty factory is tested first, since calling an empty `std::function` throws.
        if (QWidget* card = m_quotaCard ? m_quotaCard() : nullptr) {
            card->setParent(m_quotaContainer);
            m_quotaLayout->addWidget(card);
            m_quotaContainer->show();
        }
    }
    m_accountEmail->setValue(view.accountEmail);
    m_signOut->setEnabled(view.signOutEnabled);
    m_change->setEnabled(view.changeGroupEnabled);
    m_changeButton->setEnabled(view.changeEnabled);

    showLine(m_message, view.message);
    showLine(m_error, view.error);
}

// Does nothing for an incomplete form or while the last applied view was busy. With a 7-character
// password, or when registering with a differing confirmation, no request is started.
void AccountPage::submitSignIn() {
    if (!AccountPresenter::canSubmitSignIn(m_form) || m_view.busy) {
        return;
    }
    // The task can outlive the page. The continuation therefore holds a `QPointer`, which turns
    // null when the page is destroyed, instead of `this`.
    QPointer<AccountPage> self(this);
    // The passwords empty once the action has ended, whatever its outcome.
    letRun(m_actions.account
               .accountSignIn(m_form.email, m_form.password, m_form.confirmation, m_form.registering)
               .then([self] {
                   if (self) {
                       // The current password belongs to the other form and is left as it is; the
                       // e-mail also stays, so a failed attempt can be repeated by typing the
                       // password alone.
                       self->clearPasswords(false);
                   }
               }));
}

// Works like `submitSignIn`, with the rule for changing a password, and empties the current
// password as well when the task ends.
void AccountPage::submitChange() {
    if (!AccountPresenter::canChangePassword(m_form) || m_view.busy) {
        return;
    }
    QPointer<AccountPage> self(this);
    letRun(
        m_actions.account.changeAccountPassword(m_form.currentPassword, m_form.password, m_form.confirmation)
            .then([self] {
                if (self) {
                    self->clearPasswords(true);
                }
            }));
}

// Empties the form entries, not the widgets. The dots vanish from the fields when the owner
// answers `formChanged` by applying a new view, which also disables the buttons that need a
// password.
void AccountPage::clearPasswords(bool includingCurrent) {
    m_form.password.clear();
    m_form.confirmation.clear();
    if (includingCurrent) {
        m_form.currentPassword.clear();
    }
    emit formChanged();
}

void AccountPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. Skipping them limits the account read to the times the application itself shows
    // the page.
    if (!event->spontaneous()) {
        letRun(m_actions.account.restoreOrRefreshAccount());
    }
}

} // namespace vellicor
