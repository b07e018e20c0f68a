/*
 * Edits one model profile in a dialog that shows either a grid of sources or the settings form.
 * Handlers change `m_state`, directly or through the presenter's rules, and then call `rebuild`,
 * which replaces the content, or `refreshChrome`, which updates the title, notice, footer and
 * enabled state around it. Tests, saves and key removal run asynchronously: each sets `working`
 * and holds a QPointer, so a result that arrives after the sheet is gone is dropped. Saving runs
 * from `save`, through `test` if asked, to `storeDraft`, which hands the stored profile to
 * `m_onSave` and closes the sheet.
 */
#include "Views/Models/ModelProfileSheet.h"

#include "Domain/LLMModelTuning.h"
#include "Domain/ModelTemperatureGuidance.h"
#include "Shell/KitWidgets.h"
#include "Shell/LetRun.h"
#include "Shell/ViewText.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceDisclosure.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceRoundedBox.h"
#include "Shell/WorkspaceSheetBody.h"
#include "Shell/WorkspaceSpinner.h"
#include "Shell/WorkspaceSymbol.h"
#include "Shell/WorkspaceTheme.h"
#include "State/Attempt.h"
#include "State/ChatGPTAccounts.h"
#include "State/DesktopServices.h"
#include "State/ModelConnectionTests.h"
#include "State/ModelProfileDrafts.h"
#include "State/StoredCredentials.h"
#include "Views/Models/ModelAccountBlockPresenter.h"
#include "Views/Models/ModelInlineNotice.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace vellicor {

namespace {

// A hairline that reads in both appearances.
QWidget* modelEditorDivider(QWidget* parent) {
    // A plain HLine is drawn flat in the frame's foreground colour, which the style sheet sets to
    // mid grey at 70 of 255, about 27 % opaque, so it shows on light and dark backgrounds.
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 70);"));
    return line;
}

using ModelEditorRules = ModelProfileEditorPresenter;

// A labelled field: the title (subheadline, medium) above its control.
QVBoxLayout* modelEditorField(const QString& title, QVBoxLayout* into, QWidget* parent) {
    // The column is already part of `into` when it is returned; the caller only adds the control
    // to it. The label is given `parent` explicitly, because the layout may not belong to a widget
    // yet.
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    column->addWidget(new WorkspaceLabel(title,
                                         WorkspaceTheme::font(WorkspaceTextStyle::subheadline, QFont::Medium),
                                         WorkspaceTheme::primary(), parent));
    into->addLayout(column);
    return column;
}

} // namespace

// Sets up in a fixed order: the context is read first because `open` needs it for the custom
// decision, then the frame of the sheet is laid out, then `rebuild` fills it. The account read is
// started last, since its completion may rebuild the content and needs all of this in place.
ModelProfileSheet::ModelProfileSheet(Actions actions, const LLMProfile& profile, bool isNew, OnSave onSave,
                                     NowFunction now, QWidget* parent)
    : WorkspaceSheet(QString(), parent)
    , m_actions(actions)
    , m_onSave(std::move(onSave))
    , m_now(std::move(now))
    , m_context(ModelEditorContext::of(actions.editor, actions.library))
    , m_title(new WorkspaceLabel(QString(), WorkspaceTheme::font(WorkspaceTextStyle::title2, QFont::DemiBold),
                                 WorkspaceTheme::primary(), this))
    , m_subtitle(new WorkspaceLabel(QString(), WorkspaceTheme::font(WorkspaceTextStyle::callout),
                                    WorkspaceTheme::secondary(), this))
    , m_body(new QVBoxLayout)
    , m_notice(new ModelInlineNotice(this))
    , m_spinner(new WorkspaceSpinner(WorkspaceControlSize::small, this))
    , m_cancelSignIn(new WorkspaceButton(QStringLiteral("取消登录"), WorkspaceButtonKind::standard, this))
    , m_cancel(new WorkspaceButton(QStringLiteral("取消"), WorkspaceButtonKind::standard, this))
    , m_save(new WorkspaceButton(QString(), WorkspaceButtonKind::standard, this))
    , m_testAndSave(new WorkspaceButton(QString(), WorkspaceButtonKind::prominent, this)) {
    setObjectName(QStringLiteral("modelProfileEditor"));
    setFixedWidth(570);
    // An earlier check of this profile seeds the status row, so the form opens with the last
    // outcome. Without one both values are empty and the row says untested.
    const auto check = m_actions.connectionTests.currentConnectionCheck(profile);
    m_state = ModelEditorRules::open(profile, isNew, m_context,
                                     check ? std::optional<Date>(check->testedAt) : std::nullopt,
                                     check ? check->error : std::nullopt);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QVBoxLayout;
    header->setContentsMargins(26, 26, 26, 26);
    header->setSpacing(6);
    header->addWidget(m_title);
    header->addWidget(m_subtitle);
    column->addLayout(header);
    auto* topDivider = modelEditorDivider(this);
    column->addWidget(topDivider);

    // The grid or the form, as tall as it is up to 470; the sheet takes the
    // height of whichever is shown.
    auto* inner = new QWidget;
    m_body->setParent(nullptr);
    inner->setLayout(m_body);
    m_body->setContentsMargins(26, 26, 26, 26);
    m_body->setSpacing(22);
    auto* scroll = new WorkspaceSheetBody(inner, this);
    // Only the middle part is capped; header, notice and footer lie outside it and stay in view
    // when a long form scrolls.
    scroll->setMaximumHeight(470);
    column->addWidget(scroll, 1);

    m_notice->setObjectName(QStringLiteral("editorNotice"));
    auto* noticeRow = new QHBoxLayout;
    noticeRow->setContentsMargins(26, 0, 26, 14);
    noticeRow->addWidget(m_notice);
    column->addLayout(noticeRow);
    auto* bottomDivider = modelEditorDivider(this);
    column->addWidget(bottomDivider);

    buildFooter(column);
    rebuild();

    // The accounts of this computer are read afresh each time the sheet opens.
    QPointer<ModelProfileSheet> sheet(this);
    // The read can finish after the sheet has been closed and deleted. The QPointer turns null in
    // that case, and the continuation does nothing.
    letRun(m_actions.chatGPT.restoreChatGPTAccounts().then([sheet] {
        if (sheet) {
            sheet->accountsRestored();
        }
    }));
}

ModelEditorContext ModelProfileSheet::context() const {
    return ModelEditorContext::of(m_actions.editor, m_actions.library);
}

void ModelProfileSheet::buildFooter(QVBoxLayout* column) {
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(26, 18, 26, 18);
    footer->setSpacing(12);
    m_spinner->setObjectName(QStringLiteral("editorSpinner"));
    m_cancelSignIn->setObjectName(QStringLiteral("cancelSignIn"));
    footer->addWidget(m_spinner);
    footer->addWidget(m_cancelSignIn);
    footer->addStretch(1);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_save->setObjectName(QStringLiteral("saveWithoutTest"));
    m_testAndSave->setObjectName(QStringLiteral("testAndSave"));
    // Enter triggers the test-and-save button; `save` still checks `busy` itself before it starts
    // anything.
    m_testAndSave->setDefault(true);
    footer->addWidget(m_cancel);
    footer->addWidget(m_save);
    footer->addWidget(m_testAndSave);
    column->addLayout(footer);
    connect(m_cancelSignIn, &QPushButton::clicked, this, &ModelProfileSheet::cancelSignIn);
    connect(m_cancel, &QPushButton::clicked, this, &ModelProfileSheet::reject);
    connect(m_save, &QPushButton::clicked, this, [this] { save(false); });
    connect(m_testAndSave, &QPushButton::clicked, this, [this] { save(true); });
}

ModelProfileSheet::~ModelProfileSheet() {
    // A sheet that was hidden before has already ended its sign-in in `hideEvent`. Only one
    // destroyed while visible has to do it here, and the check keeps a hidden sheet from
    // cancelling a sign-in begun elsewhere.
    m_state.apiKey.clear();
    // The dialog's own destructor hides it past this class's hideEvent.
    if (isVisible() && signingIn()) {
        cancelSignIn();
    }
}

// Until the opening account read is done, `m_accountsSettled` is false and a new active account is
// taken as the starting point rather than as a switch, which would empty a saved subscription
// model.
void ModelProfileSheet::refreshFromState() {
    takeState(m_accountsSettled);
}

// Compares a fresh context with the last one taken and stops if nothing the sheet reads has
// changed. This spares the form a rebuild, which would cost the user the focus and any text not
// yet in `m_state`.
void ModelProfileSheet::takeState(bool accountsSettled) {
    auto after = context();
    if (!ModelEditorContext::changed(m_context, after)) {
        return;
    }
    // Needs the old and the new context side by side, so `m_context` is overwritten only
    // afterwards.
    ModelEditorRules::stateChanged(m_state, m_context, after, accountsSettled);
    m_context = std::move(after);
    // While a test, save or key removal runs, the content stays in place and only the surroundings
    // are updated. The state itself has already been changed above in both cases.
    if (!m_state.working) {
        rebuild();
    } else {
        refreshChrome();
    }
}

void ModelProfileSheet::accountsRestored() {
    // What the opening read brought is the sheet's starting point: it is
    // taken in before any later change counts as an account switch.
    takeState(false);
    // From here on a different active account counts as a switch and empties a subscription model.
    m_accountsSettled = true;
    // Fetches the account's models only if they are missing and a credential is stored. The call
    // comes after `takeState`, so it judges by the accounts and models the read has just brought.
    if (ModelEditorRules::sourceFor(m_state.draft.provider) == ModelSource::subscription &&
        ModelEditorRules::keyStored(m_state.draft, m_context) &&
        m_context.library.subscriptionModels.empty()) {
        letRun(m_actions.chatGPT.refreshSubscriptionModels(false));
    }
}

void ModelProfileSheet::cancelSignIn() {
    m_actions.chatGPT.cancelChatGPTSignIn();
}

// Covers both the sheet's own work and a running browser sign-in; closing, saving and editing are
// blocked during either.
bool ModelProfileSheet::busy() const {
    return m_state.working || signingIn();
}

void ModelProfileSheet::reject() {
    // Escape and "取消" do nothing while a test or a save runs.
    if (busy()) {
        return;
    }
    // The typed key is dropped before the dialog closes, so it does not stay in a sheet object
    // that outlives its display.
    m_state.apiKey.clear();
    QDialog::reject();
}

// The window's close control arrives here rather than as a click on the cancel button. Ignoring
// the event keeps the sheet open under the same condition as in `reject`.
void ModelProfileSheet::closeEvent(QCloseEvent* event) {
    if (busy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ModelProfileSheet::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // A sheet that goes away ends the browser sign-in it started.
    if (!event->spontaneous()) {
        // A spontaneous hide comes from the window system, for instance when the window is
        // minimised; the typed key and the sign-in survive that. A hide by the program covers both
        // accepting and rejecting, so this one place serves every way of closing.
        m_state.apiKey.clear();
        if (signingIn()) {
            cancelSignIn();
        }
    }
}

// Replaces the grid or the form with a new one built from `m_state`. The old content is hidden and
// detached at once but deleted later, because `rebuild` can be called from a click on one of its
// own buttons, and that button must outlive its signal.
void ModelProfileSheet::rebuild() {
    if (m_content) {
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    // Both pointed into the content just retired. Clearing them keeps `refreshChrome` from writing
    // to a label that is about to be deleted; the source grid leaves them null, the form sets them
    // again.
    m_status = nullptr;
    m_temperatureRefusal = nullptr;
    m_content = m_state.choosingSource ? buildSourceGrid() : buildForm();
    m_body->addWidget(m_content);
    // New content starts enabled and with an empty status label, so this call must follow every
    // build.
    refreshChrome();
}

// Brings what surrounds the content in line with `m_state` without creating widgets, so a text
// field keeps its focus and cursor. It is therefore the right call while the user types, and
// `rebuild` the one for changes that add or remove fields.
void ModelProfileSheet::refreshChrome() {
    m_title->setText(ModelEditorRules::title(m_state));
    setWindowTitle(m_title->text());
    m_subtitle->setText(ModelEditorRules::subtitle(m_state));
    const auto notice = ModelEditorRules::notice(m_state);
    m_notice->setVisible(notice.has_value());
    if (notice) {
        m_notice->apply(*notice);
    }
    m_save->setText(ModelEditorRules::saveTitle(m_state));
    m_testAndSave->setText(ModelEditorRules::testAndSaveTitle(m_state));
    // While the source is being chosen there is no finished draft to store, so only cancelling is
    // offered.
    m_save->setVisible(!m_state.choosingSource);
    m_testAndSave->setVisible(!m_state.choosingSource);
    m_spinner->setVisible(m_state.working);
    // This button sits in the footer, outside the content, and is not disabled below: during a
    // sign-in it remains the way out while the other controls are locked.
    m_cancelSignIn->setVisible(signingIn());
    m_cancel->setEnabled(!busy());
    m_save->setEnabled(!busy());
    m_testAndSave->setEnabled(!busy());
    if (m_content) {
        m_content->setEnabled(!busy());
    }
    // Present only while the form is shown. The time is appended after two spaces when a test has
    // run; an untested row has an empty time and shows its text alone.
    if (m_status) {
        const auto row = ModelEditorRules::statusRow(m_state, QLocale());
        m_status->setText(row.time.isEmpty() ? row.text : row.text + QStringLiteral("  ") + row.time);
        m_status->setInk(modelToneColor(row.tone));
    }
}

// Makes one card per source. Each card is a button that contains a rounded box with symbol, title
// and description, and its click handler applies the source and moves on to the form.
QWidget* ModelProfileSheet::buildSourceGrid() {
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(14);
    int index = 0;
    for (const auto source : ModelEditorRules::sources) {
        auto* card = new WorkspaceButton(QString(), WorkspaceButtonKind::plain, grid);
        card->setObjectName(QStringLiteral("source:") + ModelEditorRules::sourceTitle(source));
        card->setAccessibleName(ModelEditorRules::sourceTitle(source));
        auto* box = new WorkspaceRoundedBox(card);
        // Lets clicks pass through the box and its labels to the button beneath, which would
        // otherwise not receive them.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setCornerRadius(10);
        box->setFill(WorkspaceTheme::controlBackground());
        box->setStroke(WorkspaceTheme::primary().withOpacity(0.10));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(18, 18, 18, 18);
        column->setSpacing(10);
        column->addWidget(
            new WorkspaceSymbol(ModelEditorRules::sourceIcon(source), 20, WorkspaceTheme::accent(), box));
        column->addWidget(
            new WorkspaceLabel(ModelEditorRules::sourceTitle(source), WorkspaceTextStyle::headline, box));
        column->addWidget(makeCaption(ModelEditorRules::sourceDescription(source), box));
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(0, 0, 0, 0);
        cardLayout->addWidget(box);
        // A button draws no layout of its own: the card asks for the box's size.
        card->setMinimumSize(box->sizeHint());
        card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        card->setFixedHeight(box->sizeHint().height());
        connect(card, &QPushButton::clicked, this, [this, source] {
            // Must come first: `choose` puts the new provider into the draft, and `keyStored`
            // below then asks about that provider's credential, not the previous one's.
            ModelEditorRules::choose(m_state, source, m_context);
            if (source == ModelSource::subscription &&
                ModelEditorRules::keyStored(m_state.draft, m_context)) {
                letRun(m_actions.chatGPT.refreshSubscriptionModels(false));
            }
            rebuild();
        });
        // Fills two columns row by row: indexes 0 to 3 land at (0,0), (0,1), (1,0) and (1,1), so
        // the third source starts the second row.
        layout->addWidget(card, index / 2, index % 2);
        ++index;
    }
    return grid;
}

// Builds the fields that suit the draft's source. Cloud gets two lines of text, the others get a
// choice of provider, account, model, key and advanced settings as they apply, and all end with
// the status row. Nothing is updated in place later except the status label and the enabled state,
// so a change of source, model list or key mode needs `rebuild`.
QWidget* ModelProfileSheet::buildForm() {
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    const auto source = ModelEditorRules::sourceFor(m_state.draft.provider);

    // The source as a label: its symbol, then its title.
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* symbol =
        new WorkspaceSymbol(ModelEditorRules::sourceIcon(source), 15, WorkspaceColor::paletteText(), form);
    symbol->setObjectName(QStringLiteral("sourceSymbol"));
    header->addWidget(symbol);
    header->addWidget(
        new WorkspaceLabel(ModelEditorRules::sourceTitle(source), WorkspaceTextStyle::headline, form));
    header->addStretch(1);
    auto* change = new WorkspaceButton(QStringLiteral("更换来源"), WorkspaceButtonKind::plain, form);
    change->setObjectName(QStringLiteral("changeSource"));
    connect(change, &QPushButton::clicked, this, [this] {
        // Only the save error is dropped and the grid opened. The draft stays as it is until a
        // card is clicked, which then resets it to that provider's defaults.
        m_state.error.reset();
        m_state.choosingSource = true;
        rebuild();
    });
    header->addWidget(change);
    column->addLayout(header);

    if (source == ModelSource::cloud) {
        column->addWidget(new WorkspaceLabel(QStringLiteral("无需填写密钥或选择具体模型，由云端自动调配。"),
                                             WorkspaceTextStyle::body, form));
        column->addWidget(makeCaption(
            QStringLiteral("使用 Mosswick 平台额度。摘要或 PDF 采样页面将发送到云端分析。"), form));
    } else {
        if (source == ModelSource::api) {
            buildProviderField(column, form);
        }
        if (source == ModelSource::subscription) {
            column->addWidget(buildAccountBlock());
        }
        // In custom mode the model is typed in the advanced section instead; showing the picker as
        // well would give one value two editors.
        if (!m_state.custom) {
            buildModelField(column, form);
        }
        // The same condition under which `keyField` returns something other than hidden, so
        // `buildKeyField` need not handle that case.
        if (source == ModelSource::api && m_state.draft.provider.requiresCredential()) {
            auto* field = modelEditorField(QStringLiteral("API Key"), column, form);
            field->addWidget(buildKeyField());
        }
        if (source == ModelSource::local) {
            column->addWidget(makeCaption(QStringLiteral("通过本机 Ollama 服务运行，无需 API Key。"), form));
        }
        if (m_state.draft.provider != LLMProvider::mosswickCloud() &&
            m_state.draft.provider != LLMProvider::chatGPTSubscription()) {
            auto* advanced = new WorkspaceDisclosure(QStringLiteral("高级设置"), form);
            advanced->setObjectName(QStringLiteral("advancedSettings"));
            advanced->contentLayout()->addWidget(buildAdvanced());
            // Opened in custom mode, because the only field for the model is then inside;
            // otherwise each rebuild starts it closed.
            advanced->setExpanded(m_state.custom);
            column->addWidget(advanced);
        }
    }

    // Offered only for an existing profile that is switched off. Once ticked, the draft is enabled
    // and the rebuilt form leaves the box out; the change reaches the stored profile when the
    // draft is saved.
    if (!m_state.isNew && !m_state.draft.enabled) {
        auto* enable = new QCheckBox(QStringLiteral("启用此模型"), form);
        enable->setObjectName(QStringLiteral("enableProfile"));
        connect(enable, &QCheckBox::toggled, this, [this](bool on) {
            m_state.draft.enabled = on;
            ModelEditorRules::clearTestStatus(m_state);
            // Queued rather than called, so the rebuild runs from the event loop after the
            // checkbox has finished its signal and its own click handling. The other handlers that
            // replace the control they were called from do the same.
            QMetaObject::invokeMethod(this, &ModelProfileSheet::rebuild, Qt::QueuedConnection);
        });
        column->addWidget(enable);
    }
    buildStatusRow(column, form);
    return form;
}

void ModelProfileSheet::buildProviderField(QVBoxLayout* column, QWidget* form) {
    auto* field = modelEditorField(QStringLiteral("供应商"), column, form);
    auto* picker = new QComboBox(form);
    picker->setObjectName(QStringLiteral("providerPicker"));
    picker->setAccessibleName(QStringLiteral("供应商"));
    for (const auto& provider : ModelEditorRules::providers(m_state.draft)) {
        picker->addItem(viewText(provider.displayName()), viewText(provider.id()));
    }
    picker->setCurrentIndex(picker->findData(viewText(m_state.draft.provider.id())));
    // `activated` is sent for a choice by the user and not for `setCurrentIndex`, so selecting the
    // draft's provider above does not reach this handler.
    connect(picker, &QComboBox::activated, this, [this, picker](int index) {
        const auto id = stateText(picker->itemData(index).toString());
        // The signal also comes when the current entry is chosen again. Without this check
        // `setProvider` would then reset the model, address, temperature and typed key of an
        // unchanged provider.
        if (id != m_state.draft.provider.id()) {
            ModelEditorRules::setProvider(m_state, LLMProvider{id}, m_context);
            QMetaObject::invokeMethod(this, &ModelProfileSheet::rebuild, Qt::QueuedConnection);
        }
    });
    field->addWidget(picker);
}

void ModelProfileSheet::buildModelField(QVBoxLayout* column, QWidget* form) {
    auto* field = modelEditorField(QStringLiteral("模型"), column, form);
    const auto options = ModelEditorRules::models(m_state.draft, m_context);
    // Empty only if the source offers no models and the draft names none, since `models` appends a
    // saved id. A text then takes the place of a picker with no entries.
    if (options.empty()) {
        auto* empty = new WorkspaceLabel(ModelEditorRules::emptyModelsText(m_state.draft),
                                         WorkspaceTheme::font(WorkspaceTextStyle::body),
                                         WorkspaceTheme::secondary(), form);
        empty->setObjectName(QStringLiteral("noModels"));
        field->addWidget(empty);
    } else {
        auto* picker = new QComboBox(form);
        picker->setObjectName(QStringLiteral("modelPicker"));
        picker->setAccessibleName(QStringLiteral("模型"));
        // Without this entry the picker would have nothing that stands for "no model yet" and
        // could not show that a choice is still due.
        if (m_state.draft.model.empty()) {
            picker->addItem(QStringLiteral("请选择模型"), QString());
        }
        for (const auto& option : options) {
            picker->addItem(viewText(option.displayName), viewText(option.id));
        }
        picker->setCurrentIndex(picker->findData(viewText(m_state.draft.model)));
        connect(picker, &QComboBox::activated, this, [this, picker](int index) {
            // A repeated choice of the same model needs no check here, because `pickModel` returns
            // early for it.
            ModelEditorRules::pickModel(m_state, stateText(picker->itemData(index).toString()));
            QMetaObject::invokeMethod(this, &ModelProfileSheet::rebuild, Qt::QueuedConnection);
        });
        field->addWidget(picker);
    }
}

// The label is created empty and kept in `m_status`; `refreshChrome`, which `rebuild` calls last,
// writes the text and colour and does so again after each edit or test.
void ModelProfileSheet::buildStatusRow(QVBoxLayout* column, QWidget* form) {
    auto* divider = modelEditorDivider(form);
    column->addWidget(divider);
    auto* statusRow = new QHBoxLayout;
    m_status = new WorkspaceLabel(QString(), WorkspaceTextStyle::callout, form);
    m_status->setObjectName(QStringLiteral("connectionStatus"));
    statusRow->addWidget(m_status);
    statusRow->addStretch(1);
    // A new profile is tested with the footer's button, which also stores it. Here an empty
    // callback is passed, so the test only updates the status and saves nothing.
    if (!m_state.isNew) {
        auto* testButton =
            new WorkspaceButton(QStringLiteral("测试连接"), WorkspaceButtonKind::standard, form);
        testButton->setObjectName(QStringLiteral("testConnection"));
        connect(testButton, &QPushButton::clicked, this, [this] { test({}); });
        statusRow->addWidget(testButton);
    }
    column->addLayout(statusRow);
    column->addWidget(makeCaption(ModelEditorRules::footnote(m_state), form));
}

// Shows one of two rows. A stored key appears as a label with buttons to replace or clear it, and
// its value is not displayed. Otherwise there is a password field, and when a stored key is being
// replaced, also a button that goes back to keeping it.
QWidget* ModelProfileSheet::buildKeyField() {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const auto field = ModelEditorRules::keyField(m_state, m_context);
    if (field == ModelKeyField::stored) {
        auto* row = new QHBoxLayout;
        auto* stored = new WorkspaceLabel(QStringLiteral("已保存至钥匙串"),
                                          WorkspaceTheme::font(WorkspaceTextStyle::body),
                                          WorkspaceTheme::secondary(), box);
        stored->setObjectName(QStringLiteral("keyStored"));
        row->addWidget(stored);
        row->addStretch(1);
        auto* replace = new WorkspaceButton(QStringLiteral("更换密钥"), WorkspaceButtonKind::plain, box);
        replace->setObjectName(QStringLiteral("replaceKey"));
        connect(replace, &QPushButton::clicked, this, [this] {
            // Only swaps the label for the input field. The stored key is not touched here, which
            // is why the replacing row can still offer to keep it.
            m_state.replacingCredential = true;
            QMetaObject::invokeMethod(this, &ModelProfileSheet::rebuild, Qt::QueuedConnection);
        });
        auto* clear = new WorkspaceButton(QStringLiteral("清除已保存密钥"), WorkspaceButtonKind::plain, box);
        clear->setObjectName(QStringLiteral("clearKey"));
        connect(clear, &QPushButton::clicked, this, &ModelProfileSheet::confirmClearCredential);
        row->addWidget(replace);
        row->addWidget(clear);
        column->addLayout(row);
    } else {
        auto* row = new QHBoxLayout;
        auto* key = new QLineEdit(box);
        key->setObjectName(QStringLiteral("apiKey"));
        // A key is typed blind and a stored one is never read back.
        key->setEchoMode(QLineEdit::Password);
        key->setPlaceholderText(QStringLiteral("输入 API Key"));
        // Puts back what was typed before a rebuild. `textEdited` is sent for typing and not for
        // `setText`, so this does not count as an edit and leaves the last test outcome alone.
        key->setText(viewText(m_state.apiKey));
        connect(key, &QLineEdit::textEdited, this, [this](const QString& text) {
            m_state.apiKey = stateText(text);
            edited();
        });
        row->addWidget(key, 1);
        if (field == ModelKeyField::replacing) {
            auto* keep = new WorkspaceButton(QStringLiteral("保留原密钥"), WorkspaceButtonKind::plain, box);
            keep->setObjectName(QStringLiteral("keepKey"));
            connect(keep, &QPushButton::clicked, this, [this] {
                // The typed text has to go together with the flag; left behind, it would still be
                // passed to the next test or save.
                m_state.apiKey.clear();
                m_state.replacingCredential = false;
                QMetaObject::invokeMethod(this, &ModelProfileSheet::rebuild, Qt::QueuedConnection);
            });
            row->addWidget(keep);
        }
        column->addLayout(row);
    }
    column->addWidget(
        makeCaption(QStringLiteral("该供应商的密钥由所有工作流共用，更换后会影响其他使用它的模型。"), box));
    return box;
}

// Builds the subscription section from one view computed from the library fields and whether a
// credential is stored: sign-in state, account controls, then an optional message and an optional
// error in red.
QWidget* ModelProfileSheet::buildAccountBlock() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("accountBlock"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const auto view = ModelAccountBlockPresenter::editorBlock(
        m_context.library, ModelEditorRules::keyStored(m_state.draft, m_context));

    buildAccountStatus(column, box, view);

    buildAccountControls(column, box, view);

    if (view.message) {
        auto* message = makeCaption(*view.message, box);
        message->setObjectName(QStringLiteral("accountMessage"));
        column->addWidget(message);
    }
    if (view.error) {
        auto* error = new WorkspaceLabel(*view.error, WorkspaceTheme::font(WorkspaceTextStyle::caption),
                                         WorkspaceTheme::red(), box);
        error->setObjectName(QStringLiteral("accountError"));
        error->setWordWrap(true);
        column->addWidget(error);
    }
    return box;
}

void ModelProfileSheet::buildAccountStatus(QVBoxLayout* column, QWidget* box,
                                           const ModelEditorAccountBlockView& view) {
    if (view.status == ModelAccountStatus::signedIn) {
        auto* row = new QHBoxLayout;
        auto* name = new WorkspaceLabel(view.activeName, WorkspaceTextStyle::body, box);
        name->setObjectName(QStringLiteral("activeAccount"));
        name->setTextInteractionFlags(Qt::NoTextInteraction);
        name->setMinimumWidth(0);
        // Shortened in the middle to 300 pixels, so a long account name keeps its beginning and
        // end and does not stretch the sheet, whose width is fixed.
        name->setText(name->fontMetrics().elidedText(view.activeName, Qt::ElideMiddle, 300));
        row->addWidget(name, 1);
        row->addWidget(
            new WorkspaceSymbol(QStringLiteral("checkmark.circle"), 14, WorkspaceTheme::green(), box));
        row->addWidget(new WorkspaceLabel(QStringLiteral("已授权"),
                                          WorkspaceTheme::font(WorkspaceTextStyle::body),
                                          WorkspaceTheme::green(), box));
        column->addLayout(row);
    } else if (view.status == ModelAccountStatus::manualToken) {
        auto* hint = makeCaption(QStringLiteral("已保存手动订阅凭证，建议改用账户登录以自动续期。"), box);
        hint->setObjectName(QStringLiteral("manualTokenHint"));
        column->addWidget(hint);
    } else {
        auto* signIn =
            new WorkspaceButton(QStringLiteral("使用 ChatGPT 登录"), WorkspaceButtonKind::prominent, box);
        signIn->setObjectName(QStringLiteral("signIn"));
        connect(signIn, &QPushButton::clicked, this,
                [this] { letRun(m_actions.chatGPT.signInToChatGPT(std::nullopt, false)); });
        column->addWidget(signIn, 0, Qt::AlignLeft);
    }
}

void ModelProfileSheet::buildAccountControls(QVBoxLayout* column, QWidget* box,
                                             const ModelEditorAccountBlockView& view) {
    auto* manage = new WorkspaceDisclosure(QStringLiteral("账户管理"), box);
    manage->setObjectName(QStringLiteral("accountControls"));
    // The open state is kept in `m_state` because a rebuild destroys this widget, and account
    // actions often cause one. It is restored before the signal is connected, so only later
    // changes are written back.
    manage->setExpanded(m_state.accountControlsExpanded);
    connect(manage, &WorkspaceDisclosure::expandedChanged, this,
            [this](bool expanded) { m_state.accountControlsExpanded = expanded; });
    auto* inner = new QWidget(manage);
    auto* controls = new QVBoxLayout(inner);
    controls->setContentsMargins(0, 12, 0, 0);
    controls->setSpacing(12);
    controls->addWidget(makeCaption(
        QStringLiteral(
            "登录、切换与退出立即生效，并影响所有使用 ChatGPT 的工作流。取消模型编辑不会撤销账户操作。"),
        inner));
    for (const auto& account : view.rows) {
        auto* row = new QHBoxLayout;
        row->addWidget(new WorkspaceLabel(account.label, WorkspaceTextStyle::caption, inner), 1);
        auto* button = new WorkspaceButton(account.buttonTitle, WorkspaceButtonKind::standard, inner);
        button->setObjectName(QStringLiteral("account:") + viewText(account.accountID));
        // Copied for the handlers below: the view belongs to `buildAccountBlock` and is gone by
        // the time a button is clicked.
        const auto id = account.accountID;
        if (account.action == ModelAccountRowAction::signInAgain) {
            connect(button, &QPushButton::clicked, this,
                    [this, id] { letRun(m_actions.chatGPT.signInToChatGPT(id, false)); });
        } else {
            connect(button, &QPushButton::clicked, this,
                    [this, id] { letRun(m_actions.chatGPT.selectListedChatGPTAccount(id, false)); });
        }
        row->addWidget(button);
        controls->addLayout(row);
    }
    auto* actions = new QHBoxLayout;
    auto* add = new WorkspaceButton(QStringLiteral("添加账户"), WorkspaceButtonKind::standard, inner);
    add->setObjectName(QStringLiteral("addAccount"));
    connect(add, &QPushButton::clicked, this,
            [this] { letRun(m_actions.chatGPT.signInToChatGPT(std::nullopt, false)); });
    actions->addWidget(add);
    if (view.showsSignOut) {
        auto* signOut = new WorkspaceButton(QStringLiteral("退出账户"), WorkspaceButtonKind::standard, inner);
        signOut->setObjectName(QStringLiteral("signOut"));
        // The palette is resolved here into a fixed colour name, since a style sheet takes text;
        // the button keeps that red until the form is built again.
        signOut->setStyleSheet(
            QStringLiteral("color: %1;").arg(WorkspaceTheme::red().resolved(palette()).name()));
        connect(signOut, &QPushButton::clicked, this,
                [this] { letRun(m_actions.chatGPT.signOutOfChatGPT()); });
        actions->addWidget(signOut);
    }
    auto* usage = new WorkspaceButton(QStringLiteral("管理用量"), WorkspaceButtonKind::link, inner);
    usage->setObjectName(QStringLiteral("manageUsage"));
    connect(usage, &QPushButton::clicked, this,
            [this] { m_actions.desktop.openURL(ModelAccountBlockPresenter::usageSettingsURL()); });
    actions->addWidget(usage);
    actions->addStretch(1);
    controls->addLayout(actions);
    auto* refresh = new WorkspaceButton(view.refreshTitle, WorkspaceButtonKind::standard, inner);
    refresh->setObjectName(QStringLiteral("refreshSubscriptionModels"));
    // The presenter decides both the title and whether a refresh may be started, so the two fit
    // each other.
    refresh->setEnabled(view.refreshEnabled);
    connect(refresh, &QPushButton::clicked, this,
            [this] { letRun(m_actions.chatGPT.refreshSubscriptionModels(false)); });
    controls->addWidget(refresh, 0, Qt::AlignLeft);
    manage->contentLayout()->addWidget(inner);
    column->addWidget(manage);
}

// Holds the custom switch, the free fields for model and address that it reveals, and the
// temperature. The switch rebuilds the form because it adds or removes fields both here and in the
// section above.
QWidget* ModelProfileSheet::buildAdvanced() {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(16);
    auto* custom = new QCheckBox(QStringLiteral("自定义模型与 API 地址"), box);
    custom->setObjectName(QStringLiteral("customSwitch"));
    // Set before the signal is connected. In the other order `toggled` would fire for a custom
    // profile on each build and queue a rebuild, whose new checkbox would do the same, and the
    // form would be rebuilt without end.
    custom->setChecked(m_state.custom);
    connect(custom, &QCheckBox::toggled, this, [this](bool on) {
        ModelEditorRules::setCustom(m_state, on, m_context);
        QMetaObject::invokeMethod(this, &ModelProfileSheet::rebuild, Qt::QueuedConnection);
    });
    column->addWidget(custom);
    if (m_state.custom) {
        auto* modelField = modelEditorField(QStringLiteral("模型 ID"), column, box);
        auto* modelID = new QLineEdit(viewText(m_state.draft.model), box);
        modelID->setObjectName(QStringLiteral("modelID"));
        modelID->setPlaceholderText(QStringLiteral("模型 ID"));
        connect(modelID, &QLineEdit::textEdited, this, [this](const QString& text) {
            // Each keystroke goes straight into the draft. Unlike a pick from the list it leaves
            // the temperature alone; the summary below is renewed at the next rebuild.
            m_state.draft.model = stateText(text);
            edited();
        });
        modelField->addWidget(modelID);
        auto* addressField = modelEditorField(QStringLiteral("API 地址"), column, box);
        auto* address = new QLineEdit(viewText(m_state.draft.baseURL.value_or("")), box);
        address->setObjectName(QStringLiteral("baseURL"));
        address->setPlaceholderText(QStringLiteral("https://…"));
        connect(address, &QLineEdit::textEdited, this, [this](const QString& text) {
            m_state.draft.baseURL = stateText(text);
            edited();
        });
        addressField->addWidget(address);
    }
    const bool locked = ModelEditorRules::temperatureLocked(m_state.draft);
    auto* row = new QHBoxLayout;
    row->addWidget(new WorkspaceLabel(QStringLiteral("温度"), WorkspaceTextStyle::body, box));
    row->addStretch(1);
    auto* temperature =
        new QLineEdit(ModelEditorRules::formatTemperature(m_state.draft.temperature, QLocale()), box);
    temperature->setObjectName(QStringLiteral("temperature"));
    temperature->setAccessibleName(QStringLiteral("温度"));
    temperature->setFixedWidth(80);
    // A model with a fixed temperature leaves nothing to choose, so the field and the restore
    // button are both disabled.
    temperature->setEnabled(!locked);
    auto* refusal =
        new WorkspaceLabel(QStringLiteral("请输入有效的温度数值。"),
                           WorkspaceTheme::font(WorkspaceTextStyle::caption), WorkspaceTheme::red(), box);
    refusal->setObjectName(QStringLiteral("temperatureRefusal"));
    refusal->hide();
    m_temperatureRefusal = refusal;
    connect(temperature, &QLineEdit::textEdited, this, [this, refusal](const QString& text) {
        // What cannot be read is refused in place, never rounded or clamped.
        const auto value = ModelEditorRules::parseTemperature(text, QLocale());
        refusal->setVisible(!value.has_value());
        if (value) {
            m_state.draft.temperature = *value;
            edited();
        }
    });
    auto* restore = new WorkspaceButton(QStringLiteral("恢复推荐值"), WorkspaceButtonKind::standard, box);
    restore->setObjectName(QStringLiteral("restoreTemperature"));
    restore->setEnabled(!locked);
    connect(restore, &QPushButton::clicked, this, [this] {
        ModelEditorRules::restoreRecommendedTemperature(m_state);
        // A rebuild is needed because the field takes its text from the draft only when it is
        // created. It also removes a refusal that was on show.
        QMetaObject::invokeMethod(this, &ModelProfileSheet::rebuild, Qt::QueuedConnection);
    });
    row->addWidget(temperature);
    row->addWidget(restore);
    column->addLayout(row);
    column->addWidget(refusal);
    column->addWidget(makeCaption(
        viewText(LLMModelTuning::guidance(m_state.draft.provider, m_state.draft.model).summary), box));
    return box;
}

// Shared end of the handlers for typed text: the last test no longer describes the draft, so its
// outcome is cleared, and only the surroundings are redrawn to leave the field being typed in
// untouched.
void ModelProfileSheet::edited() {
    ModelEditorRules::clearTestStatus(m_state);
    refreshChrome();
}

// Tests the draft together with the typed key and writes the outcome to `m_state`. `working` is
// set before the call starts, which locks the form so that the user cannot change the draft
// meanwhile. `then` runs after the outcome is in place, whether the test passed or not, so it has
// to look at `testError` itself.
void ModelProfileSheet::test(std::function<void()> then) {
    m_state.working = true;
    m_state.error.reset();
    refreshChrome();
    // Taken before the test and compared after it. If the two differ, the result belongs to an
    // earlier account or key, so even a success is turned into a request to test again.
    const auto before = m_actions.connectionTests.modelConnectionSignature(m_state.draft);
    QPointer<ModelProfileSheet> sheet(this);
    auto tested = attempted(m_actions.connectionTests.testModelDraft(m_state.draft, m_state.apiKey));
    letRun(std::move(tested).then([sheet, before, then = std::move(then)](Attempt<void> outcome) {
        if (!sheet) {
            return;
        }
        auto& state = sheet->m_state;
        if (!outcome) {
            // A failed test is reported as such without comparing signatures; the comparison only
            // matters for a success that could be out of date.
            state.testError = outcome.failure;
        } else if (sheet->m_actions.connectionTests.modelConnectionSignature(state.draft) != before) {
            state.testError = "账户或凭证已变化，请重新测试。";
        } else {
            state.testError.reset();
        }
        // Stamped on each outcome, a failure included, because `statusRow` treats a missing time
        // as not tested. It is read when the test ends, not when it starts.
        state.testedAt = sheet->m_now();
        state.working = false;
        sheet->refreshChrome();
        // Last on purpose: a following save copies `testedAt` and `testError`, sets `working`
        // again and relies on both being settled.
        if (then) {
            then();
        }
    }));
}

// Both save buttons end here. Without a test the draft is stored at once; with one, storing
// depends on its outcome.
void ModelProfileSheet::save(bool testFirst) {
    if (busy()) {
        return;
    }
    if (!testFirst) {
        storeDraft();
        return;
    }
    QPointer<ModelProfileSheet> sheet(this);
    test([sheet] {
        // A failed test leaves the sheet open with the notice showing the reason, and nothing is
        // stored. The sheet is checked again because it may be gone by the time this callback
        // runs.
        if (sheet && !sheet->m_state.testError) {
            sheet->storeDraft();
        }
    });
}

// Saves the draft with the typed key. On failure the error is shown and the sheet stays open with
// its contents, ready for another try; on success the last check is recorded, the key dropped, the
// callback told and the sheet closed.
void ModelProfileSheet::storeDraft() {
    // Copied before saving, because storing a new key can change the credential fields, and
    // `takeState` would then clear the outcome in `m_state` while the save is still running.
    const auto testedAt = m_state.testedAt;
    const auto testError = m_state.testError;
    m_state.working = true;
    refreshChrome();
    QPointer<ModelProfileSheet> sheet(this);
    auto saving = attempted(m_actions.drafts.saveModelDraft(m_state.draft, m_state.apiKey));
    letRun(std::move(saving).then([sheet, testedAt, testError](Attempt<LLMProfile> outcome) {
        if (!sheet) {
            return;
        }
        if (!outcome) {
            sheet->m_state.error = outcome.failure;
            sheet->m_state.working = false;
            sheet->refreshChrome();
            return;
        }
        const auto& saved = *outcome.value;
        // Records a failed check as well as a passed one, but nothing for an untested draft. The
        // signature is computed from the stored profile, so the check describes what was saved,
        // and the next sheet for it can find it when it opens.
        if (testedAt) {
            auto& tests = sheet->m_actions.connectionTests;
            tests.recordModelConnectionCheck(
                saved.id, ModelConnectionCheck{tests.modelConnectionSignature(saved), *testedAt, testError});
        }
        sheet->m_state.apiKey.clear();
        sheet->m_state.working = false;
        if (sheet->m_onSave) {
            sheet->m_onSave(saved);
        }
        // Asked a second time because `m_onSave` runs outside code that may have deleted the
        // sheet.
        if (sheet) {
            sheet->accept();
        }
    }));
}

// Asks before the key is removed, because that takes effect at once and is not undone by
// cancelling the sheet. The alert is opened without blocking, and its result arrives through
// `finished`.
void ModelProfileSheet::confirmClearCredential() {
    m_state.clearingCredential = true;
    auto* alert = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("清除已保存的 API Key？"),
        QStringLiteral(
            "此操作立即生效，所有使用该供应商密钥的工作流都需要重新配置。取消模型编辑不会恢复密钥。"),
        QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("clearKeyAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    auto* confirm = alert->addButton(QStringLiteral("清除密钥"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirmClearKey"));
    // The alert closes before its buttons' own signals arrive, so the
    // outcome is read from the button that closed it.
    connect(alert, &QDialog::finished, this, [this, alert, confirm] {
        m_state.clearingCredential = false;
        // Compares with the one confirming button, so any other way of closing the alert, Escape
        // included, leaves the key as it is.
        if (alert->clickedButton() == confirm) {
            clearCredential();
        }
    });
    alert->open();
}

// Removes the stored key of the draft's provider at once, apart from any save of the draft. The
// form is locked through `working` until the result is in, then rebuilt, since the key field
// changes from the stored label to an input.
void ModelProfileSheet::clearCredential() {
    m_state.working = true;
    refreshChrome();
    QPointer<ModelProfileSheet> sheet(this);
    letRun(attempted(m_actions.credentials.clearModelCredential(m_state.draft.provider))
               .then([sheet](Attempt<void> outcome) {
                   if (!sheet) {
                       return;
                   }
                   if (!outcome) {
                       // The error goes into `error`, not `testError`, so it is shown in the
                       // notice but does not turn the status row into a failed connection.
                       sheet->m_state.error = outcome.failure;
                   } else {
                       sheet->m_state.apiKey.clear();
                   }
                   // Reset before the rebuild, which enables the new content according to `busy`.
                   sheet->m_state.working = false;
                   // The key field is chosen from `m_context`, so the context is read again first;
                   // with the old one the form would still say that a key is stored.
                   sheet->m_context = sheet->context();
                   sheet->rebuild();
               }));
}

} // namespace vellicor
