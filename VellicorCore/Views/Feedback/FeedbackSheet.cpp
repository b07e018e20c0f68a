/*
 * Builds the feedback form once, in the constructor, and then keeps it in step with the
 * presentations handed to `apply`. User input travels outwards: a widget's signal becomes an edit
 * of the state's draft or a call on the feedback or folder actions. State travels back through
 * `apply`, which blocks signals where writing a widget would otherwise count as input. The
 * presentation applied last is kept, both to skip equal ones and to decide whether a press of the
 * submit button goes through.
 */
#include "Views/Feedback/FeedbackSheet.h"

#include "Shell/FieldText.h"
#include "Shell/LetRun.h"
#include "Shell/RowList.h"
#include "Shell/ViewText.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceRoundedBox.h"
#include "Shell/WorkspaceSegmentedControl.h"
#include "Shell/WorkspaceSheetBody.h"
#include "Shell/WorkspaceTheme.h"
#include "State/FeedbackConcern.h"
#include "State/FolderActions.h"
#include "State/NavigationConcern.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vellicor {

namespace {

// The least width of the scrolled form, and below it the width the whole sheet asks for in
// `sizeHint`.
constexpr int feedbackMinimumWidth = 680;
constexpr int feedbackIdealWidth = 760;

WorkspaceLabel* feedbackCaption(const QString& text, QWidget* parent) {
    return new WorkspaceLabel(text, WorkspaceTheme::font(WorkspaceTextStyle::footnote, QFont::DemiBold),
                              WorkspaceTheme::primary(), parent);
}

// A caption over its control, 8 px apart.
QVBoxLayout* feedbackFieldGroup(const QString& caption, QWidget* control, QWidget* parent) {
    // Created without a parent: the caller's addLayout takes ownership. The caption needs `parent`
    // because a layout cannot own a widget.
    auto* group = new QVBoxLayout;
    group->setSpacing(8);
    group->addWidget(feedbackCaption(caption, parent));
    group->addWidget(control);
    return group;
}

QLineEdit* feedbackLineField(const QString& placeholder, const char* name, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setPlaceholderText(placeholder);
    return field;
}

WorkspaceButton* feedbackButton(const QString& text, WorkspaceButtonKind kind, const char* name,
                                QWidget* parent) {
    auto* button = new WorkspaceButton(text, kind, parent);
    button->setObjectName(QString::fromLatin1(name));
    // In a dialog, a focused auto-default button takes Return for itself. With this off, Return is
    // left to the one button made the default in `buildFooter`.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The actions are references, so the copy kept here still reaches the caller's own objects. The
// widgets stay without content until the first `apply`.
FeedbackSheet::FeedbackSheet(Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(actions) {
    setObjectName(QStringLiteral("feedbackSheet"));
    // Set before the heading is built, because the heading takes its text from windowTitle().
    setWindowTitle(QStringLiteral("发送反馈"));
    // Everything down to the folder buttons scrolls on a short screen; the
    // validation line and the buttons stay below it, in view.
    auto* form = new QWidget;
    // The layout's margins lie inside this width: at 680 px the controls get 680 - 24 - 24 = 632
    // px.
    form->setMinimumWidth(feedbackMinimumWidth);
    auto* layout = new QVBoxLayout(form);
    // No bottom margin: the footer brings 18 px of its own on top, the same as the spacing between
    // the blocks of the form.
    layout->setContentsMargins(24, 24, 24, 0);
    layout->setSpacing(18);

    auto* title =
        new WorkspaceLabel(windowTitle(), WorkspaceTheme::font(WorkspaceTextStyle::title2, QFont::Bold),
                           WorkspaceTheme::primary(), form);
    title->setObjectName(QStringLiteral("feedbackTitle"));
    layout->addWidget(title);
    auto* intro = new WorkspaceLabel(
        QStringLiteral("欢迎直接反馈问题、建议或使用体验。默认不会提交任何密钥、账户授权凭证、Keychain "
                       "明文或数据库正文。"),
        WorkspaceTextStyle::body, form);
    intro->setObjectName(QStringLiteral("feedbackIntro"));
    intro->setInk(WorkspaceTheme::secondary());
    intro->setWordWrap(true);
    layout->addWidget(intro);

    // Each call appends to the same layout, so the order of the calls is the order on the screen.
    buildFields(layout, form);
    buildPreview(layout, form);
    buildFolders(layout, form);

    auto* sheet = new QVBoxLayout(this);
    sheet->setContentsMargins(0, 0, 0, 0);
    sheet->setSpacing(0);
    // The stretch of 1 hands spare height to the scrolling body; the footer has none and keeps its
    // own height.
    sheet->addWidget(new WorkspaceSheetBody(form, this), 1);
    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(24, 18, 24, 24);
    footer->setSpacing(18);
    sheet->addLayout(footer);

    buildFooter(footer);
}

// Defined here because the header only forward-declares RowList, and the unique_ptr needs the
// complete type to delete it.
FeedbackSheet::~FeedbackSheet() = default;

// Creates the inputs in screen order and then connects them. Nothing is filled in here: the
// categories, the texts and the state of the switch come with `apply`.
void FeedbackSheet::buildFields(QVBoxLayout* layout, QWidget* form) {
    auto* categoryRow = new QHBoxLayout;
    categoryRow->setSpacing(12);
    categoryRow->addWidget(new WorkspaceLabel(QStringLiteral("反馈类型"), WorkspaceTextStyle::body, form));
    m_category = new WorkspaceSegmentedControl(form);
    m_category->setObjectName(QStringLiteral("feedbackCategoryPicker"));
    categoryRow->addWidget(m_category);
    categoryRow->addStretch(1);
    layout->addLayout(categoryRow);

    m_title =
        feedbackLineField(QStringLiteral("例如：检查更新按钮点击后没有反应"), "feedbackTitleField", form);
    layout->addLayout(feedbackFieldGroup(QStringLiteral("标题"), m_title, form));
    m_message = feedbackTextEditor(
        QStringLiteral("请尽量描述你看到的现象、期望行为，以及它对当前使用造成了什么影响。"), 130,
        "feedbackMessageEditor");
    layout->addLayout(feedbackFieldGroup(QStringLiteral("问题描述"), m_message.box, form));
    m_steps = feedbackTextEditor(QStringLiteral("例如：打开主窗口 -> 切到定时页 -> 点击“检查更新”…"), 100,
                                 "feedbackStepsEditor");
    layout->addLayout(feedbackFieldGroup(QStringLiteral("复现步骤"), m_steps.box, form));
    m_contact = feedbackLineField(QStringLiteral("邮箱、微信或其他你希望开发者回联系的方式"),
                                  "feedbackContactField", form);
    layout->addLayout(feedbackFieldGroup(QStringLiteral("联系方式（可选）"), m_contact, form));

    m_includeDiagnostics = new QCheckBox(QStringLiteral("附带基础诊断信息"), form);
    m_includeDiagnostics->setObjectName(QStringLiteral("includeDiagnosticsToggle"));
    layout->addWidget(m_includeDiagnostics);
    connect(m_category, &WorkspaceChoiceRow::activated, this, [this](const QString& value) {
        // A value that matches no known category gives nullopt, and the draft keeps the category
        // it had.
        if (const auto category = FeedbackSheetPresenter::categoryFromValue(value)) {
            editDraft([category](FeedbackDraft& draft) { draft.category = *category; });
        }
    });
    // textEdited reports the user's edits but not a setText from code, so the line fields need no
    // signal blocker in `apply`.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString& text) {
        editDraft([value = stateText(text)](FeedbackDraft& draft) { draft.title = value; });
    });
    connect(m_contact, &QLineEdit::textEdited, this, [this](const QString& text) {
        editDraft([value = stateText(text)](FeedbackDraft& draft) { draft.contact = value; });
    });
    // The plain text editor's textChanged also fires when code replaces the text, which is why
    // `apply` blocks the editor's signals around setPlainText.
    connect(m_message.editor, &QPlainTextEdit::textChanged, this, [this] {
        const auto value = stateText(m_message.editor->toPlainText());
        // The prompt follows the typing at once instead of waiting for the next `apply`. Text made
        // only of spaces or line breaks still counts as empty.
        m_message.prompt->setVisible(m_message.editor->toPlainText().trimmed().isEmpty());
        editDraft([&value](FeedbackDraft& draft) { draft.message = value; });
    });
    connect(m_steps.editor, &QPlainTextEdit::textChanged, this, [this] {
        const auto value = stateText(m_steps.editor->toPlainText());
        m_steps.prompt->setVisible(m_steps.editor->toPlainText().trimmed().isEmpty());
        editDraft([&value](FeedbackDraft& draft) { draft.reproductionSteps = value; });
    });
    connect(m_includeDiagnostics, &QCheckBox::toggled, this,
            [this](bool on) { editDraft([on](FeedbackDraft& draft) { draft.includeDiagnostics = on; }); });
}

// The one way by which the inputs reach the draft. The lambda borrows `edit`, and the edits of the
// two multi-line fields borrow a local of their slot, so the update has to run them before it
// returns.
void FeedbackSheet::editDraft(const std::function<void(FeedbackDraft&)>& edit) {
    m_actions.feedback.update([&edit](FeedbackState& state) { edit(state.feedbackDraft); });
}

void FeedbackSheet::buildPreview(QVBoxLayout* layout, QWidget* form) {
    m_preview = new WorkspaceRoundedBox(form);
    m_preview->setObjectName(QStringLiteral("diagnosticsPreview"));
    m_preview->setCornerRadius(14);
    m_preview->setFill(WorkspaceTheme::controlBackground());
    m_preview->setStroke(WorkspaceTheme::primary().withOpacity(0.08));
    auto* previewLayout = new QVBoxLayout(m_preview);
    previewLayout->setContentsMargins(14, 14, 14, 14);
    previewLayout->setSpacing(8);
    previewLayout->addWidget(feedbackCaption(QStringLiteral("将附带以下诊断信息："), m_preview));
    // The rows get a layout of their own inside the box, so the list manages only them and the
    // caption above stays out of its reach.
    m_previewRows = new QVBoxLayout;
    m_previewRows->setSpacing(8);
    previewLayout->addLayout(m_previewRows);
    m_previewList = std::make_unique<RowList>(m_previewRows);
    // Hidden until `showDiagnostics` is given rows.
    m_preview->hide();
    layout->addWidget(m_preview);
}

void FeedbackSheet::buildFolders(QVBoxLayout* layout, QWidget* form) {
    auto* folders = new QVBoxLayout;
    folders->setSpacing(10);
    auto* foldersCaption =
        new WorkspaceLabel(QStringLiteral("描述遇到的问题，帮助我们改进。"), WorkspaceTextStyle::body, form);
    foldersCaption->setInk(WorkspaceTheme::secondary());
    folders->addWidget(foldersCaption);
    auto* folderRow = new QHBoxLayout;
    auto* dataFolder = feedbackButton(QStringLiteral("打开应用数据目录"), WorkspaceButtonKind::standard,
                                      "dataFolderButton", form);
    auto* reportsFolder = feedbackButton(QStringLiteral("打开报告目录"), WorkspaceButtonKind::standard,
                                         "reportsFolderButton", form);
    folderRow->addWidget(dataFolder);
    folderRow->addWidget(reportsFolder);
    folderRow->addStretch(1);
    folders->addLayout(folderRow);
    layout->addLayout(folders);
    connect(dataFolder, &QAbstractButton::clicked, this,
            [this] { m_actions.folders.revealApplicationDataDirectory(); });
    // The PDF folder as entered, else the default report folder.
    connect(reportsFolder, &QAbstractButton::clicked, this,
            [this] { m_actions.folders.revealReportsDirectory(OutputDirectoryTarget::pdf); });
}

// The widgets made here belong to the sheet and not to the scrolled form, so they do not move with
// it.
void FeedbackSheet::buildFooter(QVBoxLayout* footer) {
    m_validation = new WorkspaceLabel(QString(), WorkspaceTextStyle::callout, this);
    m_validation->setObjectName(QStringLiteral("feedbackValidationMessage"));
    m_validation->setInk(WorkspaceTheme::red());
    m_validation->setWordWrap(true);
    // A hidden widget takes no room in the layout: without a refusal the footer shrinks to the row
    // of buttons.
    m_validation->hide();
    footer->addWidget(m_validation);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel =
        feedbackButton(QStringLiteral("取消"), WorkspaceButtonKind::standard, "cancelFeedbackButton", this);
    m_submit = feedbackButton(QStringLiteral("提交反馈"), WorkspaceButtonKind::prominent,
                              "submitFeedbackButton", this);
    // Return anywhere but in the multi-line editors presses it.
    m_submit->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_submit);
    footer->addLayout(buttons);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape acts while the focus is on the sheet or a widget inside it. The default context would
    // also catch it with the focus elsewhere in the window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(cancel, &QAbstractButton::clicked, this, [this] { m_actions.feedback.dismissFeedbackSheet(); });
    connect(escape, &QShortcut::activated, this, [this] { m_actions.feedback.dismissFeedbackSheet(); });
    connect(m_submit, &QAbstractButton::clicked, this, [this] {
        // The state checks the form and ignores a second submission.
        if (m_view.submitEnabled) {
            // The section is read at the moment of the press, not when the sheet was built.
            letRun(m_actions.feedback.submitFeedback(m_actions.navigation.state().selectedSection));
        }
    });
}

// Builds one multi-line field from three parts: the rounded box as its frame, the editor, and a
// prompt label laid over the editor in the same grid cell. `minimumHeight` becomes the exact
// height of the box. The returned pointers own nothing: the widgets belong to Qt's parent tree,
// where the box starts under the sheet and moves to the form once the form's layout takes it in.
FeedbackSheet::TextEditor FeedbackSheet::feedbackTextEditor(const QString& prompt, int minimumHeight,
                                                            const char* name) {
    TextEditor parts;
    auto* box = new WorkspaceRoundedBox(this);
    box->setCornerRadius(12);
    box->setFill(WorkspaceTheme::textBackground());
    box->setStroke(WorkspaceTheme::border());
    // The sheet's height follows its content: the editors keep the height
    // they are given and scroll inside.
    box->setFixedHeight(minimumHeight);
    auto* stack = new QGridLayout(box);
    // The editor sits 10 px in; its document's own margin brings the text to
    // where the prompt stands, 14 px in.
    stack->setContentsMargins(10, 10, 10, 10);
    // In a box 130 px high, the two margins of 10 px leave the editor 110 px.
    auto* editor = new QPlainTextEdit(box);
    editor->setObjectName(QString::fromLatin1(name));
    editor->setFrameShape(QFrame::NoFrame);
    editor->setFont(WorkspaceTheme::systemFont(15));
    // Tab moves on to the next control instead of entering a tab character, so the keyboard can
    // leave the editor.
    editor->setTabChangesFocus(true);
    // Its own background hidden: the rounded box is the field.
    editor->viewport()->setAutoFillBackground(false);
    editor->setAutoFillBackground(false);
    auto* promptLabel = new WorkspaceLabel(prompt, WorkspaceTextStyle::body, box);
    promptLabel->setObjectName(QString::fromLatin1(name) + QStringLiteral("Prompt"));
    promptLabel->setInk(WorkspaceTheme::secondary());
    promptLabel->setWordWrap(true);
    // These 4 px and the cell's 10 px make up the 14 px at which the editor's text begins.
    promptLabel->setContentsMargins(4, 4, 4, 4);
    // Clicks pass through the prompt to the editor beneath; otherwise a click on the prompt would
    // not put the cursor there.
    promptLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(editor, 0, 0);
    // Sharing cell 0, 0 is what overlays the two. Aligned to the top, the label keeps its own
    // height and its text starts level with the editor's first line.
    stack->addWidget(promptLabel, 0, 0, Qt::AlignTop);
    promptLabel->raise();
    parts.box = box;
    parts.editor = editor;
    parts.prompt = promptLabel;
    return parts;
}

// Brings the widgets in line with `view`. The order matters: compare with the old presentation
// first, store the new one, then write the widgets.
void FeedbackSheet::apply(const FeedbackSheetPresentation& view) {
    // The flag lets the first call through even if `view` equals the default-constructed `m_view`,
    // since the widgets have not been filled by then.
    if (m_applied && view == m_view) {
        return;
    }
    // Worked out before `m_view` is overwritten below, as it needs the old rows.
    const bool rowsChanged = !m_applied || view.diagnostics != m_view.diagnostics;
    m_applied = true;
    m_view = view;
    {
        // Filling the picker must not pass for a choice by the user, which would edit the draft
        // again.
        const QSignalBlocker block(m_category);
        if (m_category->options() != view.categories) {
            m_category->setOptions(view.categories);
        }
        // Comes after the options, so the selection is looked up among those now in place.
        m_category->setSelection(view.category);
    }
    showFieldText(m_title, view.title);
    showFieldText(m_contact, view.contact);
    for (auto* parts : {&m_message, &m_steps}) {
        const auto& text = parts == &m_message ? view.message : view.reproductionSteps;
        // setPlainText moves the cursor to the start and drops the undo history. When text just
        // typed comes back unchanged, the editor is left alone and typing goes on where it was.
        if (parts->editor->toPlainText() != text) {
            const QSignalBlocker block(parts->editor);
            parts->editor->setPlainText(text);
        }
    }
    // Set here as well, because the blocked signals keep the slot that normally updates the
    // prompts from running.
    m_message.prompt->setVisible(view.messagePromptVisible);
    m_steps.prompt->setVisible(view.reproductionStepsPromptVisible);
    {
        // toggled also fires on setChecked from code, so it is blocked to keep this write from
        // editing the draft.
        const QSignalBlocker block(m_includeDiagnostics);
        m_includeDiagnostics->setChecked(view.includeDiagnostics);
    }
    // Unchanged rows are left untouched, and with them any text the user has selected there.
    if (rowsChanged) {
        showDiagnostics(view.diagnostics);
    }
    m_validation->setText(view.validationMessage.value_or(QString()));
    m_validation->setVisible(view.validationMessage.has_value());
    m_submit->setText(view.submitTitle);
    m_submit->setEnabled(view.submitEnabled);
}

// No value hides the box, while an empty list would still show it with its caption alone. Each row
// is handed over with its title to identify it; the presenter gives the rows of one list different
// titles.
void FeedbackSheet::showDiagnostics(const std::optional<std::vector<FeedbackDiagnosticRow>>& rows) {
    m_preview->setVisible(rows.has_value());
    // The values are selectable text, so each row stays a pair of labels.
    m_previewList->update(
        rows.value_or(std::vector<FeedbackDiagnosticRow>{}),
        [](const FeedbackDiagnosticRow& row) { return row.title; },
        [this](const FeedbackDiagnosticRow& row, std::size_t) {
            auto* pair = new QWidget(m_preview);
            // The title makes the name distinct within the list, as in "diagnosticRow:版本".
            pair->setObjectName(QStringLiteral("diagnosticRow:") + row.title);
            auto* column = new QVBoxLayout(pair);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(2);
            auto* title = new WorkspaceLabel(
                row.title, WorkspaceTheme::font(WorkspaceTextStyle::caption, QFont::DemiBold),
                WorkspaceTheme::secondary(), pair);
            auto* value = new WorkspaceLabel(row.value, WorkspaceTextStyle::callout, pair);
            value->setObjectName(QStringLiteral("diagnosticValue"));
            value->setWordWrap(true);
            value->setSelectable(true);
            column->addWidget(title);
            column->addWidget(value);
            return pair;
        });
}

// Asks for 760 px whatever width the layout would prefer, and leaves the height to the layout.
QSize FeedbackSheet::sizeHint() const {
    return {feedbackIdealWidth, QWidget::sizeHint().height()};
}

} // namespace vellicor
