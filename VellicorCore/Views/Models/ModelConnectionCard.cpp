/*
 * Draws the connection picker and turns what the user does into signals. The constructor builds
 * the type row, the provider row and the ChatGPT section once, and `apply` then shows either the
 * provider row or the section, depending on the selected provider. `apply` compares the new view
 * with `m_view` and does nothing when they are equal; otherwise it refills the pickers, account
 * rows, buttons and texts. Account rows go through `rebuildAccounts`, whose buttons send the
 * account id along with their signal.
 */
#include "Views/Models/ModelConnectionCard.h"

#include "Shell/KitWidgets.h"
#include "Shell/RowList.h"
#include "Shell/ViewText.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceSymbol.h"
#include "Shell/WorkspaceTheme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vellicor {

namespace {

// Word wrap lets long captions and error texts grow downwards instead of widening the card.
WorkspaceLabel* pickerCaption(const QString& text, const WorkspaceColor& ink, QWidget* parent) {
    auto* label = new WorkspaceLabel(text, WorkspaceTheme::font(WorkspaceTextStyle::caption), ink, parent);
    label->setWordWrap(true);
    return label;
}

// A labelled picker row: the label, then the picker taking the rest.
QComboBox* pickerRow(const QString& title, const QString& name, QWidget* row) {
    // Giving `row` to the layout's constructor installs the layout on it, so each call needs a
    // fresh widget without a layout.
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* label = new WorkspaceLabel(title, WorkspaceTextStyle::body, row);
    // One label column, so the pickers of the rows start at one edge.
    label->setFixedWidth(ModelConnectionCard::labelColumnWidth());
    layout->addWidget(label);
    auto* picker = new QComboBox(row);
    picker->setObjectName(name);
    picker->setAccessibleName(title);
    layout->addWidget(picker, 1);
    return picker;
}

} // namespace

int ModelConnectionCard::labelColumnWidth() {
    // Measured over both titles, so the wider one sets the column. The `vellicor::` qualifier is
    // needed because this member's name hides the free function of the same name.
    return vellicor::labelColumnWidth({QStringLiteral("接入方式"), QStringLiteral("供应商")});
}

// The connection type is not stored separately; it follows from the selected provider. `apply`
// uses this to choose between the provider row and the ChatGPT section.
bool ModelConnectionCard::subscriptionSelected(const ModelConnectionPickerView& view) {
    return view.selectedProvider == LLMProvider::chatGPTSubscription();
}

// Defined here, where RowList is a complete type. The header only declares it, and the
// `unique_ptr` member could not be destroyed from there.
ModelConnectionCard::~ModelConnectionCard() = default;

ModelConnectionCard::ModelConnectionCard(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("modelConnectionPicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* typeRow = new QWidget(this);
    m_type = pickerRow(QStringLiteral("接入方式"), QStringLiteral("connectionType"), typeRow);
    // The item data is the `subscription` flag that the handler below sends. The order matters
    // too: `apply` selects index 0 for the provider API and 1 for the ChatGPT account.
    m_type->addItem(QStringLiteral("供应商 API / 官方云端"), false);
    m_type->addItem(QStringLiteral("ChatGPT 账户登录"), true);
    column->addWidget(typeRow);
    // `activated` fires for a choice made by the user and not for `setCurrentIndex`, so drawing a
    // view does not look like a request.
    connect(m_type, &QComboBox::activated, this,
            [this](int index) { emit connectionTypeChosen(m_type->itemData(index).toBool()); });

    // The label and picker share one wrapper widget, so `apply` can hide the whole row at once.
    m_providerRow = new QWidget(this);
    m_provider = pickerRow(QStringLiteral("供应商"), QStringLiteral("connectionProvider"), m_providerRow);
    column->addWidget(m_providerRow);
    connect(m_provider, &QComboBox::activated, this,
            [this](int index) { emit providerChosen(m_provider->itemData(index).toString()); });

    // Has to come before the first `apply`, which uses the section's widgets and the row list
    // created there.
    buildChatGPTSection(column);
    // Draws a default view. `m_view` already equals it, so it is `m_applied`, still false, that
    // lets this first call through.
    apply({});
}

void ModelConnectionCard::buildChatGPTSection(QVBoxLayout* column) {
    m_chatGPT = new QWidget(this);
    m_chatGPT->setObjectName(QStringLiteral("chatGPTSection"));
    auto* section = new QVBoxLayout(m_chatGPT);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(8);
    section->addWidget(pickerCaption(
        QStringLiteral("登录 ChatGPT "
                       "并授权后，可使用符合条件账户的订阅额度。登录凭证保存在本机钥匙串，使用时自动续期。"),
        WorkspaceTheme::secondary(), m_chatGPT));
    // The account rows get a layout of their own, which keeps them between the introduction and
    // the sign-in buttons however many there are.
    auto* accountRows = new QVBoxLayout;
    accountRows->setSpacing(8);
    section->addLayout(accountRows);
    m_accountRows = std::make_unique<RowList>(accountRows);

    auto* signInRow = new QHBoxLayout;
    // Created without text: `apply` sets the title, which changes while a browser sign-in is
    // awaited. `m_models` works the same way.
    m_signIn = new WorkspaceButton(QString(), WorkspaceButtonKind::standard, m_chatGPT);
    m_signIn->setObjectName(QStringLiteral("chatGPTSignIn"));
    m_cancel = new WorkspaceButton(QStringLiteral("取消登录"), WorkspaceButtonKind::standard, m_chatGPT);
    m_cancel->setObjectName(QStringLiteral("chatGPTCancelSignIn"));
    m_signOut = new WorkspaceButton(QStringLiteral("退出账户"), WorkspaceButtonKind::standard, m_chatGPT);
    m_signOut->setObjectName(QStringLiteral("chatGPTSignOut"));
    m_signOut->setStyleSheet(
        QStringLiteral("color: %1;").arg(WorkspaceTheme::red().resolved(palette()).name()));
    auto* usage = new WorkspaceButton(QStringLiteral("管理用量"), WorkspaceButtonKind::link, m_chatGPT);
    usage->setObjectName(QStringLiteral("chatGPTUsage"));
    signInRow->addWidget(m_signIn);
    signInRow->addWidget(m_cancel);
    signInRow->addWidget(m_signOut);
    signInRow->addWidget(usage);
    signInRow->addStretch(1);
    section->addLayout(signInRow);

    auto* modelsRow = new QHBoxLayout;
    m_models = new WorkspaceButton(QString(), WorkspaceButtonKind::standard, m_chatGPT);
    m_models->setObjectName(QStringLiteral("chatGPTModels"));
    auto* guide =
        new WorkspaceButton(QStringLiteral("OpenAI 官方接入说明"), WorkspaceButtonKind::link, m_chatGPT);
    guide->setObjectName(QStringLiteral("chatGPTTokenSharing"));
    modelsRow->addWidget(m_models);
    modelsRow->addWidget(guide);
    modelsRow->addStretch(1);
    section->addLayout(modelsRow);

    m_error = pickerCaption(QString(), WorkspaceTheme::red(), m_chatGPT);
    m_error->setObjectName(QStringLiteral("chatGPTError"));
    m_message = pickerCaption(QString(), WorkspaceTheme::secondary(), m_chatGPT);
    m_message->setObjectName(QStringLiteral("chatGPTMessage"));
    section->addWidget(m_error);
    section->addWidget(m_message);
    column->addWidget(m_chatGPT);

    // The buttons change nothing in the card; titles and enabled flags move only with the next
    // differing view given to `apply`.
    connect(m_signIn, &QPushButton::clicked, this, &ModelConnectionCard::signInRequested);
    connect(m_cancel, &QPushButton::clicked, this, &ModelConnectionCard::cancelSignInRequested);
    connect(m_signOut, &QPushButton::clicked, this, &ModelConnectionCard::signOutRequested);
    connect(m_models, &QPushButton::clicked, this, &ModelConnectionCard::subscriptionModelsRequested);
    // `usage` and `guide` need no members, because `apply` never changes them.
    connect(usage, &QPushButton::clicked, this,
            [this] { emit linkActivated(ModelAccountBlockPresenter::usageSettingsURL()); });
    connect(guide, &QPushButton::clicked, this,
            [this] { emit linkActivated(ModelAccountBlockPresenter::tokenSharingURL()); });
}

void ModelConnectionCard::apply(const ModelConnectionPickerView& view) {
    // Skipping an equal view saves emptying the provider picker and going through the account rows
    // again. Anything new that the card draws must therefore be part of the view's comparison, or
    // its change would be missed here.
    if (m_applied && view == m_view) {
        return;
    }
    m_applied = true;
    m_view = view;
    const bool subscription = subscriptionSelected(view);
    {
        // Keeps the picker's change signals quiet while the code, not the user, moves the
        // selection. The inner scope ends the block straight afterwards.
        const QSignalBlocker blocker(m_type);
        m_type->setCurrentIndex(subscription ? 1 : 0);
    }
    // The connection type is locked while a sign-in or sign-out runs, so the user cannot switch
    // the ChatGPT section away in the middle of it.
    m_type->setEnabled(!view.isSigningIn);
    m_providerRow->setVisible(!subscription);
    m_chatGPT->setVisible(subscription);
    {
        const QSignalBlocker blocker(m_provider);
        // The list is rebuilt from scratch, which loses the selection; it is found again by
        // provider id below.
        m_provider->clear();
        for (const auto& provider : view.selectableProviders) {
            m_provider->addItem(viewText(provider.displayName()), viewText(provider.id()));
        }
        // `findData` gives -1 when the selected provider is not among those offered, and the
        // picker then shows no selection rather than a wrong one.
        m_provider->setCurrentIndex(m_provider->findData(viewText(view.selectedProvider.id())));
    }
    const auto& accounts = view.accounts;
    rebuildAccounts(accounts);
    m_signIn->setText(accounts.signInTitle);
    m_signIn->setEnabled(accounts.signInEnabled);
    // `secondButton` holds one value, so cancel and sign-out are never shown together; with `none`
    // both are hidden.
    m_cancel->setVisible(accounts.secondButton == ModelSignInSecondButton::cancelSignIn);
    m_signOut->setVisible(accounts.secondButton == ModelSignInSecondButton::signOut);
    m_models->setText(accounts.modelsTitle);
    m_models->setEnabled(accounts.modelsEnabled);
    m_error->setText(accounts.error.value_or(QString()));
    // Hidden when absent, so that an empty label takes no room in the section. The message below
    // is treated alike.
    m_error->setVisible(accounts.error.has_value());
    m_message->setText(accounts.message.value_or(QString()));
    m_message->setVisible(accounts.message.has_value());
}

// Passes the row list the rows, a function giving the account id as a row's key, and a function
// that builds a row's widget. The enabled state is set separately afterwards.
void ModelConnectionCard::rebuildAccounts(const ModelPickerAccountSectionView& view) {
    m_accountRows->update(
        view.rows, [](const ModelAccountRowView& row) { return viewText(row.accountID); },
        [this](const ModelAccountRowView& row, std::size_t) {
            auto* line = new QWidget(m_chatGPT);
            line->setObjectName(QStringLiteral("chatGPTAccount:") + viewText(row.accountID));
            auto* layout = new QHBoxLayout(line);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(8);
            layout->addWidget(pickerCaption(row.label, WorkspaceTheme::primary(), line), 1);
            if (row.active) {
                layout->addWidget(new WorkspaceSymbol(QStringLiteral("checkmark.circle.fill"), 12,
                                                      WorkspaceTheme::green(), line));
                layout->addWidget(pickerCaption(QStringLiteral("已连接"), WorkspaceTheme::green(), line));
            }
            auto* button = new WorkspaceButton(row.buttonTitle, WorkspaceButtonKind::standard, line);
            button->setObjectName(QStringLiteral("accountButton"));
            // The handlers capture their own copy of the id, since `row` is a reference that need
            // not exist any more when the button is clicked.
            const auto id = viewText(row.accountID);
            // The signal is fixed when the row is built. The active account asks to sign in again,
            // any other asks to be used, whatever the button's title says.
            if (row.action == ModelAccountRowAction::signInAgain) {
                connect(button, &QPushButton::clicked, this, [this, id] { emit signInAgainRequested(id); });
            } else {
                connect(button, &QPushButton::clicked, this, [this, id] { emit accountChosen(id); });
            }
            layout->addWidget(button);
            return line;
        });
    // `rowsEnabled` belongs to the section and not to a row's data, so it is set on all rows after
    // each update. Disabling a row's widget disables its button too, which blocks account changes
    // during a sign-in.
    for (int index = 0; index < m_accountRows->count(); ++index) {
        m_accountRows->widget(index)->setEnabled(view.rowsEnabled);
    }
}

} // namespace vellicor
