/*
 * Builds the model step of the first-run guide and keeps it in line with the application state.
 * The constructor creates the fixed controls once, mostly blank; `apply` then takes each new view,
 * compares it with the last one, stores it and renders the chains, the Unpaywall block and the
 * model card from the stored copy. User edits travel the other way, from widget signals into the
 * referenced state objects. Rendering must not echo back as an edit, so the handlers listen to
 * user-only signals or the render code blocks signals around its writes.
 */
#include "Views/Onboarding/OnboardingModelCard.h"

#include "Shell/FieldText.h"
#include "Shell/KitWidgets.h"
#include "Shell/LetRun.h"
#include "Shell/RowList.h"
#include "Shell/ViewText.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceRoundedBox.h"
#include "Shell/WorkspaceTheme.h"
#include "State/ApplicationSettingsConcern.h"
#include "State/ChatGPTAccounts.h"
#include "State/CloudModelPool.h"
#include "State/DesktopServices.h"
#include "State/ModelConnectionTests.h"
#include "State/ModelEditorConcern.h"
#include "State/ModelProfileChain.h"
#include "State/StoredCredentials.h"
#include "State/WorkflowPersist.h"
#include "Views/Models/ModelConnectionCard.h"
#include "Views/Models/ModelLibraryCard.h"
#include "Views/Models/ModelProfileEditorPresenter.h"
#include "Views/Onboarding/OnboardingCard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <utility>

namespace vellicor {

namespace {

// The line's colour is its stylesheet `color`; an alpha of 70 out of 255, about 27 percent, keeps
// it faint on light and dark backgrounds alike.
QWidget* stepDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 70);"));
    return line;
}

// The title line of an entry row: the title, space, the bold status.
WorkspaceLabel* stepTitleLine(const QString& title, QVBoxLayout* into, QWidget* parent) {
    // The layout starts without a parent and gets one from `addLayout` below. The stretch pushes
    // the status to the right edge; its text stays empty until the caller fills the returned
    // label.
    auto* line = new QHBoxLayout;
    line->addWidget(makeCaption(title, parent));
    line->addStretch(1);
    auto* status =
        new WorkspaceLabel(QString(), WorkspaceTheme::font(WorkspaceTextStyle::caption, QFont::Bold),
                           WorkspaceTheme::secondary(), parent);
    line->addWidget(status);
    into->addLayout(line);
    return status;
}

// Fades a widget without touching its enabled state, so callers set both. The effect is created on
// the first call and reused afterwards, which leaves later calls with only the opacity to change.
void setDimmed(QWidget* widget, bool dimmed) {
    // The cast gives null both for a widget with no effect and for one with an effect of another
    // kind; in the second case `setGraphicsEffect` deletes the old effect and takes ownership of
    // the new one.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(dimmed ? 0.48 : 1.0);
}

} // namespace

// One line of a chain card.
struct OnboardingChainLine {
    // The kind decides which member counts: `row` for a profile line, `card` for the buttons line,
    // neither for the empty note. Unused members stay default-constructed so that they never make
    // two lines differ.
    enum class Kind { empty, profile, buttons };
    Kind kind = Kind::empty;
    OnboardingChainRowView row;
    OnboardingChainCardView card;

    // Compares the kind, the row and the card together. Since the buttons line carries the whole
    // chain card, a change in any compared part of the card makes that line unequal, while an
    // unchanged profile line still compares equal.
    bool operator==(const OnboardingChainLine&) const = default;
};

// Every control that `apply` dereferences is created here, so the chain cards and the model card
// must all be built before the first view arrives. The connection picker starts without a parent,
// because the card that will hold it does not exist yet.
OnboardingModelCard::OnboardingModelCard(Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(actions)
    , m_library(new ModelLibraryCard(this))
    , m_picker(new ModelConnectionCard) {
    setObjectName(QStringLiteral("onboardingModelStep"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // Like every step, this one opens with its own title; the model
    // library it draws from follows.
    auto* intro = new QVBoxLayout;
    intro->setSpacing(6);
    auto* title = new WorkspaceLabel(QStringLiteral("大模型设置"),
                                     WorkspaceTheme::font(WorkspaceTextStyle::title2, QFont::Bold),
                                     WorkspaceTheme::primary(), this);
    title->setObjectName(QStringLiteral("introTitle"));
    intro->addWidget(title);
    auto* subtitle = new WorkspaceLabel(
        QStringLiteral("这里与主界面的“模型”页保持一致，包括摘要/全文模型链、API Key 和 Unpaywall 邮箱。"),
        WorkspaceTheme::font(WorkspaceTextStyle::body), WorkspaceTheme::secondary(), this);
    subtitle->setObjectName(QStringLiteral("introSubtitle"));
    subtitle->setWordWrap(true);
    intro->addWidget(subtitle);
    column->addLayout(intro);
    column->addWidget(m_library);
    connect(m_library, &ModelLibraryCard::refreshRequested, this,
            [this] { letRun(m_actions.cloud.refreshModelLibrary()); });

    auto* chains = new QHBoxLayout;
    chains->setSpacing(16);
    // Equal stretch factors give the two chains the same share of the width, and the top alignment
    // lets the shorter card keep its own height beside the full-text one, which also holds the
    // Unpaywall block.
    chains->addWidget(buildChainCard(LLMProfilePurpose::abstractAnalysis), 1, Qt::AlignTop);
    chains->addWidget(buildChainCard(LLMProfilePurpose::fullTextAnalysis), 1, Qt::AlignTop);
    column->addLayout(chains);
    column->addWidget(buildModelCard());
    // Given more height than it needs, the step stays packed at the top.
    column->addStretch(1);
}

// Defaulted here and not in the header, where `RowList` is only forward-declared: destroying the
// `unique_ptr` members needs the complete type. They go before the QWidget base deletes the child
// widgets, so the row lists never outlive the layouts they were given.
OnboardingModelCard::~OnboardingModelCard() = default;

// Builds the frame of one chain and leaves its rows to `renderChain`. Any purpose other than
// `abstractAnalysis` takes the full-text branch, and `renderChain` makes the same choice, so both
// must agree on which members belong to which chain.
QWidget* OnboardingModelCard::buildChainCard(LLMProfilePurpose purpose) {
    const bool abstract = purpose == LLMProfilePurpose::abstractAnalysis;
    QVBoxLayout* content = nullptr;
    auto* card = onboardingCard(this, &content, 14);
    card->setObjectName(abstract ? QStringLiteral("chain:abstract") : QStringLiteral("chain:fullText"));
    content->addWidget(new WorkspaceLabel(
        abstract ? QStringLiteral("摘要分析模型链") : QStringLiteral("全文 PDF 分析模型链"),
        WorkspaceTheme::font(WorkspaceTextStyle::title3, QFont::DemiBold), WorkspaceTheme::primary(), card));
    if (!abstract) {
        content->addWidget(buildUnpaywall());
        content->addWidget(stepDivider(card));
    }
    // The rows get a layout of their own inside the card, so the row list manages only these lines
    // and not the title or the Unpaywall block above them. Nesting it in `content` is also what
    // lets `renderChain` find the card as the rows' parent widget.
    auto* rows = new QVBoxLayout;
    rows->setSpacing(6);
    content->addLayout(rows);
    (abstract ? m_abstractRows : m_fullTextRows) = rows;
    (abstract ? m_abstractList : m_fullTextList) = std::make_unique<RowList>(rows);
    return card;
}

// Creates the e-mail field, its status and the delete button. Only the full-text card calls this,
// but `apply` uses the three members unconditionally, so that card must always be built. The box
// starts as a child of the step and moves to the card when it is added to the card's layout.
QWidget* OnboardingModelCard::buildUnpaywall() {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("unpaywallControls"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(
        makeCaption(QStringLiteral("填写邮箱后，系统会通过 Unpaywall 尝试下载可用 PDF。"), box));
    auto* row = new QVBoxLayout;
    row->setSpacing(6);
    m_unpaywallStatus = stepTitleLine(QStringLiteral("Unpaywall 联系邮箱"), row, box);
    m_unpaywallStatus->setObjectName(QStringLiteral("unpaywallStatus"));
    m_unpaywallField = new QLineEdit(box);
    m_unpaywallField->setObjectName(QStringLiteral("unpaywallEmail"));
    m_unpaywallField->setPlaceholderText(QStringLiteral("Unpaywall 联系邮箱"));
    m_unpaywallField->setAccessibleName(QStringLiteral("Unpaywall 联系邮箱"));
    row->addWidget(m_unpaywallField);
    column->addLayout(row);
    m_unpaywallDelete = new WorkspaceButton(QStringLiteral("删除邮箱"), WorkspaceButtonKind::standard, box);
    m_unpaywallDelete->setObjectName(QStringLiteral("deleteUnpaywallEmail"));
    // A stylesheet takes text, so the theme's red is resolved against this widget's palette and
    // written in as a colour name.
    m_unpaywallDelete->setStyleSheet(
        QStringLiteral("color: %1;").arg(WorkspaceTheme::red().resolved(palette()).name()));
    column->addWidget(m_unpaywallDelete, 0, Qt::AlignLeft);
    // `textEdited` fires for the user's typing but not for `setText`, so showing a stored address
    // does not write it back. The inner lambda borrows `text`, which is valid only during this
    // slot; `update` therefore has to run it before returning.
    connect(m_unpaywallField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_actions.settings.update(
            [&text](ApplicationSettingsState& fields) { fields.unpaywallEmail = stateText(text); });
    });
    connect(m_unpaywallDelete, &QPushButton::clicked, this,
            [this] { letRun(m_actions.persist.deleteUnpaywallEmail()); });
    return box;
}

// Each builder appends to the same column, so the order of the calls is the order on screen. All
// of them must run before `renderModelCard`, which uses the members they set without checking for
// null.
QWidget* OnboardingModelCard::buildModelCard() {
    QVBoxLayout* content = nullptr;
    auto* card = onboardingCard(this, &content, 14);
    card->setObjectName(QStringLiteral("modelCard"));
    m_hint = makeCaption(QString(), card);
    m_hint->setObjectName(QStringLiteral("modelEditingHint"));
    content->addWidget(m_hint);

    buildConnectionPicker(content, card);
    buildModelRow(content, card);
    buildCredentialRow(content, card);
    buildCustomFields(content, card);
    buildTemperatureBlock(content, card);
    buildCredentialActions(content, card);
    return card;
}

void OnboardingModelCard::buildConnectionPicker(QVBoxLayout* content, QWidget* card) {
    // From here on the card owns the picker, which the constructor created without a parent.
    m_picker->setParent(card);
    content->addWidget(m_picker);
    // The picker only reports what the user chose and the handlers below pass it on. Nothing is
    // changed in the picker itself here; it shows a new state when `apply` hands it the next
    // connection view.
    connect(m_picker, &ModelConnectionCard::connectionTypeChosen, this,
            [this](bool subscription) { m_actions.chatGPT.selectConnectionType(subscription); });
    connect(m_picker, &ModelConnectionCard::providerChosen, this,
            [this](const QString& id) { m_actions.editor.selectProvider(LLMProvider{stateText(id)}); });
    // A first sign-in names no account. Signing in again, below, makes the same call with the id
    // of the listed account, and that argument is the only difference between the two.
    connect(m_picker, &ModelConnectionCard::signInRequested, this,
            [this] { letRun(m_actions.chatGPT.signInToChatGPT(std::nullopt, true)); });
    connect(m_picker, &ModelConnectionCard::signInAgainRequested, this,
            [this](const QString& id) { letRun(m_actions.chatGPT.signInToChatGPT(stateText(id), true)); });
    connect(m_picker, &ModelConnectionCard::accountChosen, this, [this](const QString& id) {
        letRun(m_actions.chatGPT.selectListedChatGPTAccount(stateText(id), true));
    });
    connect(m_picker, &ModelConnectionCard::cancelSignInRequested, this,
            [this] { m_actions.chatGPT.cancelChatGPTSignIn(); });
    connect(m_picker, &ModelConnectionCard::signOutRequested, this,
            [this] { letRun(m_actions.chatGPT.signOutOfChatGPT()); });
    connect(m_picker, &ModelConnectionCard::subscriptionModelsRequested, this,
            [this] { letRun(m_actions.chatGPT.refreshSubscriptionModels(true)); });
    connect(m_picker, &ModelConnectionCard::linkActivated, this,
            [this](const QUrl& url) { m_actions.desktop.openURL(url); });
}

void OnboardingModelCard::buildModelRow(QVBoxLayout* content, QWidget* card) {
    // The note and the model row stand in the same place and exclude each other: `renderModelCard`
    // shows exactly one of them, depending on `showsCloudNote`.
    m_cloudNote = makeCaption(QStringLiteral("由云端自动调配适合的模型，无需选择具体模型。"), card);
    m_cloudNote->setObjectName(QStringLiteral("cloudModelNote"));
    content->addWidget(m_cloudNote);
    // A widget of its own, not a bare layout, so that one `setVisible` hides the label and the
    // picker together.
    m_modelRow = new QWidget(card);
    auto* modelLayout = new QHBoxLayout(m_modelRow);
    modelLayout->setContentsMargins(0, 0, 0, 0);
    modelLayout->setSpacing(10);
    // The model picker lines up with the connection picker's two above it.
    auto* modelLabel = new WorkspaceLabel(QStringLiteral("模型"), WorkspaceTextStyle::body, m_modelRow);
    modelLabel->setFixedWidth(ModelConnectionCard::labelColumnWidth());
    modelLayout->addWidget(modelLabel);
    m_modelPicker = new QComboBox(m_modelRow);
    m_modelPicker->setObjectName(QStringLiteral("onboardingModelPicker"));
    m_modelPicker->setAccessibleName(QStringLiteral("模型"));
    modelLayout->addWidget(m_modelPicker, 1);
    content->addWidget(m_modelRow);
    // `activated` reports only choices made by the user, so refilling the list does not select a
    // model. The entry's data holds the model id; its text is just the display name.
    connect(m_modelPicker, &QComboBox::activated, this, [this](int index) {
        const auto id = stateText(m_modelPicker->itemData(index).toString());
        // Recorded before the action so that `followValues` does not mistake the user's own choice
        // for one made elsewhere. If the view holds model A and the user picks B, the next view
        // with B equals the recorded id and the model is not selected a second time.
        m_view.card.selectedModelID = id;
        m_actions.editor.selectCatalogModel(id);
    });
}

// Builds two alternatives: the row with title, status and input field, and a plain status text for
// when no credential is entered here. `renderModelCard` shows one and hides the other.
void OnboardingModelCard::buildCredentialRow(QVBoxLayout* content, QWidget* card) {
    m_credentialRow = new QWidget(card);
    auto* credential = new QVBoxLayout(m_credentialRow);
    credential->setContentsMargins(0, 0, 0, 0);
    credential->setSpacing(6);
    auto* titleLine = new QHBoxLayout;
    m_credentialTitle = makeCaption(QString(), m_credentialRow);
    titleLine->addWidget(m_credentialTitle);
    titleLine->addStretch(1);
    m_credentialStatus =
        new WorkspaceLabel(QString(), WorkspaceTheme::font(WorkspaceTextStyle::caption, QFont::Bold),
                           WorkspaceTheme::secondary(), m_credentialRow);
    m_credentialStatus->setObjectName(QStringLiteral("credentialStatus"));
    titleLine->addWidget(m_credentialStatus);
    credential->addLayout(titleLine);
    m_credentialField = new QLineEdit(m_credentialRow);
    m_credentialField->setObjectName(QStringLiteral("credentialField"));
    // A credential is typed blind and a stored one is never read back.
    m_credentialField->setEchoMode(QLineEdit::Password);
    credential->addWidget(m_credentialField);
    content->addWidget(m_credentialRow);
    // Each keystroke updates only the draft in the editor state. The credential itself is stored
    // or cleared by the buttons made in `buildCredentialActions`.
    connect(m_credentialField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_actions.editor.update([&text](ModelEditorState& fields) { fields.apiKeyDraft = stateText(text); });
    });
    // A child of the card and not of the credential row, since it has to stay visible when that
    // row is hidden.
    m_credentialText = makeCaption(QString(), card);
    m_credentialText->setObjectName(QStringLiteral("credentialStatusText"));
    content->addWidget(m_credentialText);
}

void OnboardingModelCard::buildCustomFields(QVBoxLayout* content, QWidget* card) {
    m_customToggle = new QCheckBox(QStringLiteral("使用自定义设置"), card);
    m_customToggle->setObjectName(QStringLiteral("customSettingsToggle"));
    content->addWidget(m_customToggle);
    // `toggled` also fires when code changes the box, unlike `textEdited` on the fields.
    // `renderModelCard` therefore blocks the box's signals while it sets the state.
    connect(m_customToggle, &QCheckBox::toggled, this,
            [this](bool on) { m_actions.editor.setUseCustomModelSettings(on); });
    m_customFields = new QWidget(card);
    auto* custom = new QVBoxLayout(m_customFields);
    custom->setContentsMargins(0, 0, 0, 0);
    custom->setSpacing(10);
    m_customModel = new QLineEdit(m_customFields);
    m_customModel->setObjectName(QStringLiteral("customModelName"));
    m_customModel->setPlaceholderText(QStringLiteral("自定义模型 ID"));
    m_customModel->setAccessibleName(QStringLiteral("自定义模型 ID"));
    m_baseURL = new QLineEdit(m_customFields);
    m_baseURL->setObjectName(QStringLiteral("customBaseURL"));
    m_baseURL->setPlaceholderText(QStringLiteral("自定义 API 地址"));
    m_baseURL->setAccessibleName(QStringLiteral("自定义 API 地址"));
    custom->addWidget(m_customModel);
    custom->addWidget(m_baseURL);
    content->addWidget(m_customFields);
    connect(m_customModel, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Recorded first for the same reason as the chosen model: otherwise the next view would
        // look like a change from elsewhere and `followValues` would send the name again. The base
        // URL below needs no such record, as `followValues` does not compare it.
        m_view.card.customModelName = stateText(text);
        m_actions.editor.setCustomModelName(stateText(text));
    });
    connect(m_baseURL, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_actions.editor.update([&text](ModelEditorState& fields) { fields.baseURL = stateText(text); });
    });
}

// Holds the editable value with its restore button, the fixed-value text and the guidance line.
// The restore button and the fixed text share the end of the row, and `renderModelCard` shows only
// one of them.
void OnboardingModelCard::buildTemperatureBlock(QVBoxLayout* content, QWidget* card) {
    m_temperatureBlock = new QWidget(card);
    auto* temperatureColumn = new QVBoxLayout(m_temperatureBlock);
    temperatureColumn->setContentsMargins(0, 0, 0, 0);
    temperatureColumn->setSpacing(6);
    auto* temperatureRow = new QHBoxLayout;
    temperatureRow->addWidget(makeCaption(QStringLiteral("温度"), m_temperatureBlock));
    temperatureRow->addStretch(1);
    m_temperature = new QLineEdit(m_temperatureBlock);
    m_temperature->setObjectName(QStringLiteral("onboardingTemperature"));
    m_temperature->setAccessibleName(QStringLiteral("温度"));
    m_temperature->setFixedWidth(84);
    m_temperature->setAlignment(Qt::AlignRight);
    temperatureRow->addWidget(m_temperature);
    m_restoreTemperature =
        new WorkspaceButton(QStringLiteral("恢复推荐值"), WorkspaceButtonKind::standard, m_temperatureBlock);
    m_restoreTemperature->setObjectName(QStringLiteral("onboardingRestoreTemperature"));
    temperatureRow->addWidget(m_restoreTemperature);
    m_fixedTemperature = makeCaption(QString(), m_temperatureBlock);
    m_fixedTemperature->setObjectName(QStringLiteral("fixedTemperature"));
    m_fixedTemperature->setWordWrap(false);
    temperatureRow->addWidget(m_fixedTemperature);
    temperatureColumn->addLayout(temperatureRow);
    m_guidance = makeCaption(QString(), m_temperatureBlock);
    m_guidance->setObjectName(QStringLiteral("temperatureGuidance"));
    temperatureColumn->addWidget(m_guidance);
    content->addWidget(m_temperatureBlock);
    // Parsing uses the default `QLocale`, the same one `renderModelCard` formats with. The two
    // have to stay alike, or a value shown by the card might not be read back as the same number.
    connect(m_temperature, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Free numeric entry: what cannot be read is left in the field, unsent.
        if (const auto value = ModelProfileEditorPresenter::parseTemperature(text, QLocale())) {
            m_actions.editor.update([&value](ModelEditorState& fields) { fields.modelTemperature = *value; });
        }
    });
    connect(m_restoreTemperature, &QPushButton::clicked, this,
            [this] { m_actions.editor.restoreRecommendedTemperature(); });
}

// The buttons start without titles because the wording comes with each view. The trailing stretch
// keeps them together on the left, also when the first two are hidden.
void OnboardingModelCard::buildCredentialActions(QVBoxLayout* content, QWidget* card) {
    auto* actions = new QHBoxLayout;
    m_store = new WorkspaceButton(QString(), WorkspaceButtonKind::standard, card);
    m_store->setObjectName(QStringLiteral("storeCredential"));
    m_clear = new WorkspaceButton(QString(), WorkspaceButtonKind::standard, card);
    m_clear->setObjectName(QStringLiteral("clearCredential"));
    m_clear->setStyleSheet(
        QStringLiteral("color: %1;").arg(WorkspaceTheme::red().resolved(palette()).name()));
    m_test = new WorkspaceButton(QString(), WorkspaceButtonKind::standard, card);
    m_test->setObjectName(QStringLiteral("testConnection"));
    actions->addWidget(m_store);
    actions->addWidget(m_clear);
    actions->addWidget(m_test);
    actions->addStretch(1);
    content->addLayout(actions);
    connect(m_store, &QPushButton::clicked, this,
            [this] { letRun(m_actions.credentials.updateProviderCredential()); });
    connect(m_clear, &QPushButton::clicked, this,
            [this] { letRun(m_actions.credentials.clearProviderCredential()); });
    connect(m_test, &QPushButton::clicked, this,
            [this] { letRun(m_actions.connectionTests.testConnection()); });
}

// The single entry point for new values. `followValues` must run before `m_view` is replaced,
// since it compares the incoming view with the stored one; everything after that reads the stored
// copy.
void OnboardingModelCard::apply(const OnboardingModelStepView& view) {
    followValues(view);
    m_applied = true;
    m_view = view;
    m_library->apply(m_view.library);
    m_picker->apply(m_view.connection);
    renderChain(m_view.abstractChain);
    renderChain(m_view.fullTextChain);

    const auto& unpaywall = m_view.unpaywall;
    showFieldText(m_unpaywallField, unpaywall.email);
    m_unpaywallField->setEnabled(unpaywall.fieldEnabled);
    // The fade comes on top of disabling the field and has to follow the same flag, or a field
    // could look locked while it still takes input.
    setDimmed(m_unpaywallField, !unpaywall.fieldEnabled);
    m_unpaywallStatus->setText(unpaywall.status);
    m_unpaywallStatus->setInk(unpaywall.isSaved ? WorkspaceTheme::green() : WorkspaceTheme::secondary());
    m_unpaywallDelete->setEnabled(unpaywall.deleteEnabled);
    renderModelCard();
}

// The model card follows the values, not only its controls: a model chosen
// elsewhere (another profile selected, another provider) takes its fixed or
// recommended temperature, and a custom model id takes a fixed one.
void OnboardingModelCard::followValues(const OnboardingModelStepView& view) {
    // Before the first `apply` the stored view is only default-constructed. Comparing against it
    // would make the initial model look like a change and reselect it as soon as the step opens.
    if (!m_applied) {
        return;
    }
    // At most one action is sent per view, and the catalogue model comes first. If a newly
    // selected profile changes both the model id and the custom name, only `selectCatalogModel` is
    // called; the name is passed on only when the model id stayed the same.
    if (view.card.selectedModelID != m_view.card.selectedModelID) {
        m_actions.editor.selectCatalogModel(view.card.selectedModelID);
    } else if (view.card.customModelName != m_view.card.customModelName) {
        m_actions.editor.setCustomModelName(view.card.customModelName);
    }
}

// Turns a chain card into a flat list of lines and hands it to that chain's `RowList`. An
// unchanged card returns early, so edits elsewhere in the step leave the chain's widgets alone.
void OnboardingModelCard::renderChain(const OnboardingChainCardView& card) {
    const bool abstract = card.purpose == LLMProfilePurpose::abstractAnalysis;
    auto& shown = abstract ? m_shownAbstract : m_shownFullText;
    // The cached card is empty until the first render, so the first call always goes through, even
    // for a chain without models, which still needs its note and buttons.
    if (shown && *shown == card) {
        return;
    }
    shown = card;
    // The chain's lines: the empty note, one row per model, the buttons.
    std::vector<OnboardingChainLine> lines;
    // The note depends on the card's flag and the rows on its list, while the buttons always come
    // last. A chain flagged empty with no rows gives two lines, note and buttons; one with two
    // models and no flag gives three.
    if (card.isEmpty) {
        lines.push_back({OnboardingChainLine::Kind::empty, {}, {}});
    }
    for (const auto& row : card.rows) {
        lines.push_back({OnboardingChainLine::Kind::profile, row, {}});
    }
    lines.push_back({OnboardingChainLine::Kind::buttons, {}, card});
    auto& list = abstract ? *m_abstractList : *m_fullTextList;
    // A nested layout's `parentWidget` is the widget its outermost layout is installed on, here
    // the chain card. New lines are created as children of that widget.
    auto* owner = (abstract ? m_abstractRows : m_fullTextRows)->parentWidget();
    list.update(
        lines,
        [](const OnboardingChainLine& line) {
            // The prefix keeps profile ids apart from the two fixed keys: a profile whose id is
            // "buttons" gets the key "profile:buttons" and cannot collide with the button bar.
            return line.kind == OnboardingChainLine::Kind::profile
                       ? QStringLiteral("profile:") + viewText(line.row.profileID)
                   : line.kind == OnboardingChainLine::Kind::empty ? QStringLiteral("empty")
                                                                   : QStringLiteral("buttons");
        },
        [this, owner](const OnboardingChainLine& line, std::size_t) -> QWidget* {
            // The values are written into the widgets as they are made and no pointers to them are
            // kept, so nothing in this class updates a line afterwards. A line with new content
            // needs a newly made widget.
            if (line.kind == OnboardingChainLine::Kind::empty) {
                auto* empty = makeCaption(QStringLiteral("当前还没有配置模型。"), owner);
                empty->setObjectName(QStringLiteral("emptyChain"));
                return empty;
            }
            if (line.kind == OnboardingChainLine::Kind::profile) {
                return makeProfileRow(line.row, owner);
            }
            return makeChainBar(line.card, owner);
        });
}

// Builds a row as a flat button with a rounded box laid over it. The button supplies the click and
// keyboard behaviour, the box the background and the labels.
QPushButton* OnboardingModelCard::makeProfileRow(const OnboardingChainRowView& row, QWidget* owner) {
    auto* button = new QPushButton(owner);
    button->setObjectName(QStringLiteral("profile:") + viewText(row.profileID));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; }"));
    auto* box = new WorkspaceRoundedBox(button);
    // Lets mouse events pass through the box and its labels to the button beneath; without it, a
    // click on the text would not select the profile.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setCornerRadius(10);
    // The selected row is marked by the accent colour at 12 percent; the others get a fainter
    // neutral fill at 6 percent.
    box->setFill(row.highlighted ? WorkspaceTheme::accent().withOpacity(0.12)
                                 : WorkspaceTheme::secondary().withOpacity(0.06));
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(8, 6, 8, 6);
    line->setSpacing(12);
    auto* number =
        new WorkspaceLabel(row.number, WorkspaceTheme::font(WorkspaceTextStyle::caption, QFont::Bold),
                           WorkspaceTheme::secondary(), box);
    // A fixed width lines up the names of all rows, whether the number has one digit or two.
    number->setFixedWidth(18);
    number->setAlignment(Qt::AlignCenter);
    line->addWidget(number);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* providerName = new WorkspaceLabel(
        row.providerName, WorkspaceTheme::font(WorkspaceTextStyle::subheadline, QFont::DemiBold),
        WorkspaceTheme::primary(), box);
    providerName->setObjectName(QStringLiteral("profileProvider"));
    names->addWidget(providerName);
    auto* caption = new WorkspaceLabel(row.caption, WorkspaceTheme::font(WorkspaceTextStyle::caption),
                                       WorkspaceTheme::secondary(), box);
    caption->setObjectName(QStringLiteral("profileCaption"));
    names->addWidget(caption);
    line->addLayout(names, 1);
    auto* buttonLayout = new QVBoxLayout(button);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->addWidget(box);
    // A push button sizes itself by its own text and icon, of which it has none, and ignores the
    // layout inside it. The height is therefore taken from the box, and only now, when the labels
    // that determine it are in place.
    button->setMinimumHeight(box->sizeHint().height());
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFixedHeight(box->sizeHint().height());
    // Copied because `row` refers to a line in a vector local to `renderChain`, while the click
    // comes long after that vector is gone.
    const auto id = row.profileID;
    connect(button, &QPushButton::clicked, this, [this, id] { m_actions.chain.selectLLMProfile(id); });
    return button;
}

// Builds the bar under a chain's rows. Which buttons are enabled is settled here from the card and
// not changed later, so a new selection or order needs a new bar.
QWidget* OnboardingModelCard::makeChainBar(const OnboardingChainCardView& card, QWidget* owner) {
    auto* box = new QWidget(owner);
    auto* bar = new QHBoxLayout(box);
    // As the chain's own layout would space it.
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(6);
    // The buttons become children of the bar's own widget, so deleting the bar removes them with
    // it.
    owner = box;
    auto* add = new WorkspaceButton(QStringLiteral("新增模型"), WorkspaceButtonKind::standard, owner);
    add->setObjectName(QStringLiteral("addProfile"));
    auto* up = new WorkspaceButton(QStringLiteral("上移"), WorkspaceButtonKind::standard, owner);
    up->setObjectName(QStringLiteral("moveUp"));
    up->setEnabled(card.canMoveUp);
    auto* down = new WorkspaceButton(QStringLiteral("下移"), WorkspaceButtonKind::standard, owner);
    down->setObjectName(QStringLiteral("moveDown"));
    down->setEnabled(card.canMoveDown);
    auto* remove = new WorkspaceButton(QStringLiteral("删除模型"), WorkspaceButtonKind::standard, owner);
    remove->setObjectName(QStringLiteral("deleteProfile"));
    remove->setEnabled(card.canDelete);
    remove->setStyleSheet(QStringLiteral("color: %1;").arg(WorkspaceTheme::red().resolved(palette()).name()));
    const auto purpose = card.purpose;
    // Only adding needs the purpose, as it has to know which chain grows. Moving and deleting name
    // no chain and act on the selected profile; the offset is -1 for up and 1 for down.
    connect(add, &QPushButton::clicked, this, [this, purpose] { m_actions.chain.addLLMProfile(purpose); });
    connect(up, &QPushButton::clicked, this, [this] { m_actions.chain.moveSelectedLLMProfile(-1); });
    connect(down, &QPushButton::clicked, this, [this] { m_actions.chain.moveSelectedLLMProfile(1); });
    connect(remove, &QPushButton::clicked, this, [this] { m_actions.chain.removeSelectedLLMProfile(); });
    bar->addWidget(add);
    bar->addWidget(up);
    bar->addWidget(down);
    bar->addWidget(remove);
    bar->addStretch(1);
    return box;
}

// Writes the whole model card from `m_view.card` on every `apply`, without comparing old and new
// values. Each write must therefore be harmless when repeated and must not reach the edit
// handlers.
void OnboardingModelCard::renderModelCard() {
    const auto& card = m_view.card;
    m_hint->setText(card.hint);
    m_cloudNote->setVisible(card.showsCloudNote);
    m_modelRow->setVisible(!card.showsCloudNote);
    {
        // Clearing and refilling moves the current index several times; the blocker keeps those
        // intermediate steps from being signalled.
        const QSignalBlocker blocker(m_modelPicker);
        m_modelPicker->clear();
        for (const auto& option : card.models) {
            m_modelPicker->addItem(viewText(option.displayName), viewText(option.id));
        }
        // Filling an empty combo box selects its first entry, so the index has to be set
        // explicitly. An id that is not in the list gives -1 from `findData`, which leaves the
        // picker with no selection instead of showing a model that is not in use.
        m_modelPicker->setCurrentIndex(m_modelPicker->findData(viewText(card.selectedModelID)));
    }
    m_modelPicker->setEnabled(card.modelPickerEnabled);

    m_credentialRow->setVisible(card.showsCredentialRow);
    // The exact opposite of the row above. Both places receive the same status text further down,
    // so it is correct whichever one is visible.
    m_credentialText->setVisible(!card.showsCredentialRow);
    m_credentialTitle->setText(card.credentialTitle);
    m_credentialField->setAccessibleName(card.credentialTitle);
    m_credentialField->setPlaceholderText(card.credentialPlaceholder);
    showFieldText(m_credentialField, card.credentialDraft);
    m_credentialField->setEnabled(card.credentialFieldEnabled);
    setDimmed(m_credentialField, !card.credentialFieldEnabled);
    m_credentialStatus->setText(card.credentialStatus);
    m_credentialStatus->setInk(card.credentialStored ? WorkspaceTheme::green() : WorkspaceTheme::secondary());
    m_credentialText->setText(card.credentialStatus);

    m_customToggle->setVisible(card.showsCustomToggle);
    {
        // Without the blocker, a changed value would fire `toggled` and send the rendered state
        // back to the editor as if the user had clicked.
        const QSignalBlocker blocker(m_customToggle);
        m_customToggle->setChecked(card.usesCustomSettings);
    }
    m_customFields->setVisible(card.showsCustomFields);
    showFieldText(m_customModel, viewText(card.customModelName));
    showFieldText(m_baseURL, card.baseURL);

    m_temperatureBlock->setVisible(card.showsTemperature);
    // A value being typed is left alone while it reads as the value held.
    const auto typed = ModelProfileEditorPresenter::parseTemperature(m_temperature->text(), QLocale());
    // The field is rewritten unless it has the focus and its text parses to the held value. With
    // 0.7 held, a focused "0.70" that reads as 0.7 keeps its extra digit; once the recommended
    // value 1.0 is restored, the two differ and the field shows the new number.
    if (!m_temperature->hasFocus() || !typed || *typed != card.temperature) {
        showFieldText(m_temperature,
                      ModelProfileEditorPresenter::formatTemperature(card.temperature, QLocale()));
    }
    m_temperature->setEnabled(card.temperatureEnabled);
    // A fixed temperature leaves nothing to restore, so the presence of its text swaps the button
    // for the label. The input field is governed separately by `temperatureEnabled`.
    m_restoreTemperature->setVisible(!card.fixedTemperatureText.has_value());
    m_fixedTemperature->setVisible(card.fixedTemperatureText.has_value());
    m_fixedTemperature->setText(card.fixedTemperatureText.value_or(QString()));
    m_guidance->setText(card.guidanceSummary);

    // The store and clear buttons appear and disappear together, whereas the connection test stays
    // visible and is only enabled or disabled.
    m_store->setVisible(card.showsCredentialButtons);
    m_clear->setVisible(card.showsCredentialButtons);
    m_store->setText(card.storeTitle);
    m_clear->setText(card.clearTitle);
    m_store->setEnabled(card.storeEnabled);
    m_clear->setEnabled(card.clearEnabled);
    m_test->setText(card.testTitle);
    m_test->setEnabled(card.testEnabled);
}

} // namespace vellicor
