/*
 * Runs the topic editor as a loop around one state object, m_state. User edits, the loaded
 * configuration, the store's context and the end of a save each change m_state and call refresh,
 * which presents it and writes the result into the widgets. The constructor fills the state,
 * builds and connects the widgets, refreshes once and then starts the load. Loading and saving are
 * asynchronous; their answers come back through configurationLoaded and saveEnded, provided the
 * sheet still exists.
 */
#include "Views/Sources/TrackingTopicSheet.h"

#include "Shell/LetRun.h"
#include "Shell/ViewText.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspacePageHeader.h"
#include "Shell/WorkspacePanel.h"
#include "Shell/WorkspaceSegmentedControl.h"
#include "Shell/WorkspaceSheetBody.h"
#include "Shell/WorkspaceSpinner.h"
#include "Shell/WorkspaceTheme.h"
#include "State/TopicTrackingActions.h"

#include <algorithm>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vellicor {

namespace {

// A multi-line field grows with its text from 2 to 4 lines.
void fitLines(QPlainTextEdit* editor) {
    // The clamp bounds the height, not the text: with a line spacing of 18, one line gets 2 * 18 =
    // 36 pixels and seven lines get 4 * 18 = 72, each plus the document margin and frame at top
    // and bottom. Past four lines the editor scrolls.
    const int lineHeight = QFontMetrics(editor->font()).lineSpacing();
    const int lines = std::clamp(editor->document()->lineCount(), 2, 4);
    const int frame = 2 * static_cast<int>(editor->document()->documentMargin()) + 2 * editor->frameWidth();
    editor->setFixedHeight(lines * lineHeight + frame);
}

} // namespace

// Members are initialised in the order the header declares them. m_form has to stay ahead of
// m_name and m_interval there, because both are created with it as their parent.
TrackingTopicSheet::TrackingTopicSheet(Actions actions, std::optional<TrackingTopic> topic,
                                       TrackingTopicEditorContext context, QWidget* parent)
    : WorkspaceSheet(QString(), parent)
    , m_actions(actions)
    , m_topic(std::move(topic))
    , m_header(new WorkspacePageHeader(QString(), std::nullopt, std::nullopt, this))
    , m_form(new WorkspacePanel(std::nullopt, this))
    , m_name(new QLineEdit(m_form))
    , m_question(multilineEditor(QStringLiteral("trackingQuestion")))
    , m_include(multilineEditor(QStringLiteral("trackingInclude")))
    , m_exclude(multilineEditor(QStringLiteral("trackingExclude")))
    , m_interval(new WorkspaceSegmentedControl(m_form))
    , m_error(new WorkspaceLabel(QString(), WorkspaceTheme::font(WorkspaceTextStyle::callout),
                                 WorkspaceTheme::orange(), this))
    , m_loading(new QWidget(this))
    , m_hint(new WorkspaceLabel(QString(), WorkspaceTheme::font(WorkspaceTextStyle::caption),
                                WorkspaceTheme::secondary(), this))
    , m_cancel(new WorkspaceButton(QStringLiteral("取消"), WorkspaceButtonKind::standard, this))
    , m_save(new WorkspaceButton(QString(), WorkspaceButtonKind::prominent, this)) {
    setObjectName(QStringLiteral("trackingTopicEditor"));
    setFixedWidth(650);
    setAutoFillBackground(true);
    auto colors = palette();
    colors.setColor(QPalette::Window, WorkspaceTheme::background().resolved(colors));
    setPalette(colors);

    m_state.editing = m_topic.has_value();
    // An existing topic starts as loading, so the first refresh already shows a locked form. The
    // record supplies name, question and interval for the meantime; include and exclude stay blank
    // until the stored configuration arrives.
    m_state.loading = m_topic.has_value();
    if (m_topic) {
        m_state.name = viewText(m_topic->name);
        m_state.question = viewText(m_topic->question);
        m_state.interval = m_topic->intervalHours;
    }
    // Written straight into the state instead of through setContext, whose refresh would run
    // before the controls are laid out and connected.
    m_state.isPerformingAction = context.isPerformingAction;
    m_state.storeError = context.storeError;
    m_state.workflowName = context.workflowName;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(26, 26, 26, 26);
    column->setSpacing(22);
    m_header->setObjectName(QStringLiteral("trackingEditorHeader"));
    column->addWidget(m_header);

    buildForm(column);
    buildFooter(column);
    connectControls();
    // The first refresh gives the controls their texts, options and flags. The load is started
    // last, so that its answer meets a finished form.
    refresh();
    loadTopic();
}

void TrackingTopicSheet::buildForm(QVBoxLayout* column) {
    m_form->setObjectName(QStringLiteral("trackingForm"));
    auto* form = m_form->contentLayout();
    form->setSpacing(16);
    m_name->setObjectName(QStringLiteral("trackingName"));
    form->addWidget(field(QStringLiteral("追踪名称"), QStringLiteral("例如：预测心智与实在论"), m_name));
    form->addWidget(
        field(QStringLiteral("具体研究问题"), QStringLiteral("你想解释什么现象、关系或争论？"), m_question));
    form->addWidget(
        field(QStringLiteral("特别关注"), QStringLiteral("希望纳入的概念、理论或论证（选填）"), m_include));
    form->addWidget(
        field(QStringLiteral("排除范围"), QStringLiteral("容易混淆、希望排除的相邻问题（选填）"), m_exclude));
    m_interval->setObjectName(QStringLiteral("trackingInterval"));
    auto* intervalBox = new QWidget(m_form);
    auto* intervalColumn = new QVBoxLayout(intervalBox);
    intervalColumn->setContentsMargins(0, 0, 0, 0);
    intervalColumn->setSpacing(7);
    intervalColumn->addWidget(new WorkspaceLabel(
        QStringLiteral("检查间隔"), WorkspaceTheme::font(WorkspaceTextStyle::callout, QFont::Medium),
        WorkspaceTheme::primary(), intervalBox));
    // The picker takes the form's width: its segments share the width
    // evenly, and at its natural width the longest text would be cut.
    intervalColumn->addWidget(m_interval);
    // The body holding the form takes the stretch factor of 1, so spare height goes to it and not
    // to the rows that buildFooter adds below.
    form->addWidget(intervalBox);
    // The form scrolls on a short screen; the buttons stay in view.
    column->addWidget(new WorkspaceSheetBody(m_form, this), 1);
}

void TrackingTopicSheet::buildFooter(QVBoxLayout* column) {
    m_error->setObjectName(QStringLiteral("trackingEditorError"));
    m_error->setWordWrap(true);
    column->addWidget(m_error);

    m_loading->setObjectName(QStringLiteral("trackingEditorLoading"));
    auto* loadingRow = new QHBoxLayout(m_loading);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    loadingRow->setSpacing(8);
    loadingRow->addWidget(new WorkspaceSpinner(WorkspaceControlSize::small, m_loading));
    loadingRow->addWidget(new WorkspaceLabel(QStringLiteral("正在加载研究问题…"),
                                             WorkspaceTheme::font(WorkspaceTextStyle::callout),
                                             WorkspaceTheme::secondary(), m_loading));
    loadingRow->addStretch(1);
    column->addWidget(m_loading);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_hint->setObjectName(QStringLiteral("trackingEditorHint"));
    buttons->addWidget(m_hint, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_save->setObjectName(QStringLiteral("saveTrackingTopic"));
    // Return in the name field presses the save button. With autoDefault on, the cancel button
    // would become the default while it has the focus, hence it is turned off there.
    m_save->setDefault(true);
    m_save->setAutoDefault(true);
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
}

void TrackingTopicSheet::connectControls() {
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &TrackingTopicSheet::save);
    // textEdited fires for the user's typing but not for setText, so a name written by refresh
    // does not come back here as an edit.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_state.name = text;
        refresh();
    });
    // Ties one editor to one state field through a pointer to member, so the three multi-line
    // fields share the same handler. textChanged carries no text and can also fire when the text
    // is the same, so the comparison spares a needless refresh.
    const auto bind = [this](QPlainTextEdit* editor, QString TrackingTopicEditorState::*field) {
        connect(editor, &QPlainTextEdit::textChanged, this, [this, editor, field] {
            fitLines(editor);
            if (m_state.*field != editor->toPlainText()) {
                m_state.*field = editor->toPlainText();
                refresh();
            }
        });
    };
    bind(m_question, &TrackingTopicEditorState::question);
    bind(m_include, &TrackingTopicEditorState::include);
    bind(m_exclude, &TrackingTopicEditorState::exclude);
    connect(m_interval, &WorkspaceChoiceRow::activated, this, [this](const QString& value) {
        // The option values are the hours as decimal text, made by the presenter: "720" becomes
        // 720 and "0" becomes 0, the manual choice.
        m_state.interval = value.toLongLong();
        refresh();
    });
}

void TrackingTopicSheet::loadTopic() {
    if (!m_topic) {
        return;
    }
    // The sheet can be destroyed while the load is running. The QPointer then reads as null and
    // the answer is dropped.
    QPointer<TrackingTopicSheet> self(this);
    letRun(m_actions.topics.loadTopicConfiguration(m_topic->id)
               .then([self](TrackingTopicConfigurationLoad loaded) {
                   if (self) {
                       self->configurationLoaded(loaded);
                   }
               }));
}

void TrackingTopicSheet::configurationLoaded(const TrackingTopicConfigurationLoad& loaded) {
    // Success replaces every editable field, including what the record had filled in at the start.
    // Failure leaves the fields as they are and sets editorError, which keeps saveEnabled false;
    // it is set even when the load brings no error text.
    if (loaded.configuration) {
        m_state.name = viewText(loaded.configuration->name);
        m_state.question = viewText(loaded.configuration->question);
        m_state.include = viewText(loaded.configuration->include);
        m_state.exclude = viewText(loaded.configuration->exclude);
        m_state.interval = loaded.configuration->intervalHours;
        m_state.editorError.reset();
    } else {
        m_state.editorError = viewText(loaded.error.value_or(std::string()));
    }
    // Loading ends on either outcome, which hides the spinner row and lifts the lock that loading
    // put on the form.
    m_state.loading = false;
    refresh();
}

// Called from the constructor's initialiser list, so it must not use members declared after the
// editors. The sheet is the parent for now; field moves the editor into its box later. Tab goes to
// the next field instead of entering a tab character.
QPlainTextEdit* TrackingTopicSheet::multilineEditor(const QString& name) {
    auto* editor = new QPlainTextEdit(this);
    editor->setObjectName(name);
    editor->setTabChangesFocus(true);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    fitLines(editor);
    return editor;
}

QWidget* TrackingTopicSheet::field(const QString& title, const QString& placeholder, QWidget* editor) {
    auto* box = new QWidget(m_form);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    column->addWidget(new WorkspaceLabel(title,
                                         WorkspaceTheme::font(WorkspaceTextStyle::callout, QFont::Medium),
                                         WorkspaceTheme::primary(), box));
    // The two editor classes have no common base with a placeholder setter, so the type is looked
    // up here. A widget of another type would simply get no placeholder.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setPlaceholderText(placeholder);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(editor)) {
        text->setPlaceholderText(placeholder);
    }
    // From here the box owns the editor, and the box belongs to the form, so disabling the form
    // disables the editor too.
    editor->setParent(box);
    column->addWidget(editor);
    return box;
}

// Replaces just the three fields that come from the application state. What the user has typed
// stays in m_state, so this may be called at any point during editing.
void TrackingTopicSheet::setContext(const TrackingTopicEditorContext& context) {
    m_state.isPerformingAction = context.isPerformingAction;
    m_state.storeError = context.storeError;
    m_state.workflowName = context.workflowName;
    refresh();
}

// Writes the state to the widgets and never reads back from them into it. Signals are blocked
// around the editable controls, since their handlers would otherwise call refresh again from
// inside it.
void TrackingTopicSheet::refresh() {
    const auto view = TrackingTopicEditorPresenter::present(m_state);
    m_header->setTitle(view.title);
    setWindowTitle(view.title);
    m_header->setSubtitle(view.subtitle);
    m_form->setEnabled(view.formEnabled);
    {
        const QSignalBlocker blockName(m_name);
        if (m_name->text() != m_state.name) {
            m_name->setText(m_state.name);
        }
    }
    for (const auto& [editor, text] :
         {std::pair{m_question, &m_state.question}, std::pair{m_include, &m_state.include},
          std::pair{m_exclude, &m_state.exclude}}) {
        // setPlainText resets the cursor and the undo history, so an editor that already shows the
        // state's text is left alone. This matters while typing, as each keystroke ends up here.
        // The blocked textChanged would have fitted the height, so that is done by hand.
        if (editor->toPlainText() != *text) {
            const QSignalBlocker block(editor);
            editor->setPlainText(*text);
            fitLines(editor);
        }
    }
    {
        const QSignalBlocker blockInterval(m_interval);
        // The options depend on the interval: 168 gives three and 720 gives two. They are put in
        // place before the selection, so the selected value is among them.
        if (m_interval->options() != view.intervalOptions) {
            m_interval->setOptions(view.intervalOptions);
        }
        m_interval->setSelection(view.intervalSelection);
    }
    m_error->setVisible(view.errorText.has_value());
    m_error->setText(view.errorText.value_or(QString()));
    m_loading->setVisible(view.showsLoading);
    m_hint->setText(view.hint);
    m_save->setText(view.saveTitle);
    m_save->setEnabled(view.saveEnabled);
}

// Checks the state again instead of relying on the button being disabled. The busy flag is not set
// here; it arrives from the tracking store through setContext.
void TrackingTopicSheet::save() {
    if (!TrackingTopicEditorPresenter::saveEnabled(m_state)) {
        return;
    }
    TrackingTopicConfiguration draft;
    draft.name = stateText(m_state.name);
    draft.question = stateText(m_state.question);
    draft.include = stateText(m_state.include);
    draft.exclude = stateText(m_state.exclude);
    draft.intervalHours = m_state.interval;
    QPointer<TrackingTopicSheet> self(this);
    // For a new question m_topic is empty. A savedTopicID kept from an earlier attempt goes along,
    // telling the call that the topic already exists.
    letRun(m_actions.topics.saveTopic(m_topic, m_state.savedTopicID, draft)
               .then([self](TrackingTopicSaveOutcome outcome) {
                   if (self) {
                       self->saveEnded(outcome);
                   }
               }));
}

void TrackingTopicSheet::saveEnded(const TrackingTopicSaveOutcome& outcome) {
    if (outcome.saved) {
        accept();
        return;
    }
    // The save as a whole failed, but the topic itself was stored. Keeping its ID makes the
    // refresh lock the form and, for a new question, offer the restart of the check. An outcome
    // without an ID leaves an earlier one in place.
    if (outcome.savedTopicID) {
        m_state.savedTopicID = outcome.savedTopicID;
    }
    refresh();
}

} // namespace vellicor
