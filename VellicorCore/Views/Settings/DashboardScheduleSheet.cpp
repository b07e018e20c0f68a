/*
 * Edits one workflow's automatic run plan through a form whose inputs mirror a single draft. Input
 * changes the draft through edit, which calls refresh to present the draft again and write the
 * result into the widgets. save turns the draft into a fetch and a digest schedule, locks the form
 * and passes both to the save callback; the outcome returns through apply, which unlocks the form
 * with the error or closes the window. While the draft is marked as saving, an event filter on the
 * enclosing window turns away attempts to close it. m_awaitingSave tells a save started here from
 * one started elsewhere.
 */
#include "Views/Settings/DashboardScheduleSheet.h"

#include "Shell/ViewText.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceChip.h"
#include "Shell/WorkspaceChipStyle.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspacePageHeader.h"
#include "Shell/WorkspacePanel.h"
#include "Shell/WorkspaceStepper.h"
#include "Shell/WorkspaceTheme.h"

#include <optional>
#include <string>

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QRandomGenerator>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QTimeZone>
#include <QUuid>
#include <QVBoxLayout>

namespace vellicor {

namespace {

// The names passed in are plain ASCII, so Latin-1 decoding leaves them unchanged. They become
// object names, by which the widgets can be found from outside.
QCheckBox* scheduleEditorToggle(const QString& text, const char* name, QWidget* parent) {
    auto* toggle = new QCheckBox(text, parent);
    toggle->setObjectName(QString::fromLatin1(name));
    toggle->setFont(WorkspaceTheme::font(WorkspaceTextStyle::headline));
    return toggle;
}

// The format has no seconds and no AM/PM mark, so the field is edited as two zero-padded numbers
// between 00:00 and 23:59.
QTimeEdit* scheduleEditorTimePicker(const char* name, QWidget* parent) {
    auto* picker = new QTimeEdit(parent);
    picker->setObjectName(QString::fromLatin1(name));
    picker->setDisplayFormat(QStringLiteral("HH:mm"));
    return picker;
}

// The returned layout has no parent yet: the caller must add it to another layout, which then owns
// it. The trailing stretch takes the spare width and keeps the control right beside its label.
QHBoxLayout* scheduleEditorLabelledRow(const QString& label, QWidget* control, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new WorkspaceLabel(label, WorkspaceTextStyle::body, parent));
    row->addWidget(control);
    row->addStretch(1);
    return row;
}

// Both strokes are clear, so in this style a picked day differs from an unpicked one by its fill
// alone: the accent colour at 0.16 opacity against the secondary colour at 0.07.
WorkspaceChipStyle weekdayChipStyle() {
    WorkspaceChipStyle style;
    style.fill = WorkspaceTheme::secondary().withOpacity(0.07);
    style.checkedFill = WorkspaceTheme::accent().withOpacity(0.16);
    style.stroke = WorkspaceColor::clear();
    style.checkedStroke = WorkspaceColor::clear();
    style.cornerRadius = 5;
    style.horizontalPadding = 8;
    style.verticalPadding = 7;
    style.font = WorkspaceTheme::font(WorkspaceTextStyle::body);
    return style;
}

} // namespace

// Members are initialised in the order the class declares them, so m_workflow already holds the
// moved-in record when m_draft is computed from it. The draft must read the member and not the
// parameter, which has been moved from by then.
DashboardScheduleSheet::DashboardScheduleSheet(WorkflowRecord workflow, ScheduleSaveAction save,
                                               std::function<QString()> timeZoneID, QWidget* parent)
    : QWidget(parent)
    , m_workflow(std::move(workflow))
    , m_save(std::move(save))
    , m_timeZoneID(std::move(timeZoneID))
    , m_draft(ScheduleEditorPresenter::initialDraft(m_workflow, QTime::currentTime())) {
    setObjectName(QStringLiteral("scheduleEditor"));
    setWindowTitle(title());
    setFixedWidth(550);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(22);

    layout->addWidget(new WorkspacePageHeader(windowTitle(), viewText(m_workflow.name), std::nullopt, this));

    buildFetchPanel(layout);
    buildDigestPanel(layout);
    buildFooter(layout);
    // Has to follow all three build steps, because refresh writes to widgets from each of them
    // without checking for null.
    refresh();
}

QString DashboardScheduleSheet::title() {
    return QStringLiteral("自动运行计划");
}

QWidget* DashboardScheduleSheet::withoutWorkflow(QWidget* parent) {
    auto* empty = new QWidget(parent);
    empty->setObjectName(QStringLiteral("scheduleEditorWithoutWorkflow"));
    empty->setWindowTitle(title());
    empty->setMinimumSize(420, 120);
    return empty;
}

void DashboardScheduleSheet::buildFetchPanel(QVBoxLayout* layout) {
    auto* fetchPanel = new WorkspacePanel(std::nullopt, this);
    m_fetchToggle = scheduleEditorToggle(QStringLiteral("自动抓取新文献"), "fetchToggle", fetchPanel);
    fetchPanel->contentLayout()->addWidget(m_fetchToggle);
    // The interval, the time and the random button share this container, so refresh can grey them
    // out with one call. The toggle stays outside it; otherwise switching fetching off would also
    // disable the way to switch it on again.
    m_fetchControls = new QWidget(fetchPanel);
    auto* fetchColumn = new QVBoxLayout(m_fetchControls);
    fetchColumn->setContentsMargins(0, 0, 0, 0);
    fetchColumn->setSpacing(12);
    m_interval = new WorkspaceStepper(m_fetchControls);
    m_interval->setObjectName(QStringLiteral("intervalStepper"));
    m_interval->setRange(ScheduleEditorPresenter::minimumInterval, ScheduleEditorPresenter::maximumInterval);
    m_interval->setStep(1);
    m_interval->setLabelFormatter([](int value) { return ScheduleEditorPresenter::intervalLabel(value); });
    fetchColumn->addWidget(m_interval, 0, Qt::AlignLeft);
    m_fetchTime = scheduleEditorTimePicker("fetchTime", m_fetchControls);
    fetchColumn->addLayout(
        scheduleEditorLabelledRow(QStringLiteral("抓取时间"), m_fetchTime, m_fetchControls));
    auto* randomFetch =
        new WorkspaceButton(QStringLiteral("随机分配时间"), WorkspaceButtonKind::link, m_fetchControls);
    randomFetch->setObjectName(QStringLiteral("randomFetchTimeButton"));
    fetchColumn->addWidget(randomFetch, 0, Qt::AlignLeft);
    fetchPanel->contentLayout()->addWidget(m_fetchControls);
    layout->addWidget(fetchPanel);
    // toggled and timeChanged fire on programmatic changes too, not just on the user's. That is
    // why refresh blocks these widgets' signals before it writes to them; without that, a write
    // would come back here as a new edit.
    connect(m_fetchToggle, &QCheckBox::toggled, this,
            [this](bool on) { edit([on](ScheduleEditorDraft& draft) { draft.fetchEnabled = on; }); });
    connect(m_interval, &WorkspaceStepper::valueEdited, this,
            [this](int value) { edit([value](ScheduleEditorDraft& draft) { draft.interval = value; }); });
    connect(m_fetchTime, &QTimeEdit::timeChanged, this,
            [this](QTime time) { edit([time](ScheduleEditorDraft& draft) { draft.fetchTime = time; }); });
    connect(randomFetch, &QAbstractButton::clicked, this, [this] {
        // The presenter derives the suggested time from an identifier string, so each click hands
        // it a freshly created UUID, written in upper case and without braces.
        const auto identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
        const auto time = ScheduleEditorPresenter::suggestedFetchTime(identifier);
        edit([time](ScheduleEditorDraft& draft) { draft.fetchTime = time; });
    });
}

void DashboardScheduleSheet::buildDigestPanel(QVBoxLayout* layout) {
    auto* digestPanel = new WorkspacePanel(std::nullopt, this);
    m_digestToggle = scheduleEditorToggle(QStringLiteral("自动生成并推送报告"), "digestToggle", digestPanel);
    digestPanel->contentLayout()->addWidget(m_digestToggle);
    m_digestControls = new QWidget(digestPanel);
    auto* digestColumn = new QVBoxLayout(m_digestControls);
    digestColumn->setContentsMargins(0, 0, 0, 0);
    digestColumn->setSpacing(12);
    m_digestTime = scheduleEditorTimePicker("digestTime", m_digestControls);
    digestColumn->addLayout(
        scheduleEditorLabelledRow(QStringLiteral("报告时间"), m_digestTime, m_digestControls));
    auto* chipRow = new QHBoxLayout;
    chipRow->setSpacing(6);
    const auto& days = scheduleWeekdayAllCases();
    // A chip's index is also its place in view.weekdaySelected, so both must follow the same day
    // order. refresh later visits all seven entries of m_chips and dereferences them, so the
    // weekday list has to fill the whole array.
    for (std::size_t index = 0; index < m_chips.size() && index < days.size(); ++index) {
        const auto day = days[index];
        auto* chip = new WorkspaceChip(viewText(shortLabel(day)), weekdayChipStyle(), m_digestControls);
        chip->setObjectName(QStringLiteral("weekday%1").arg(index));
        chip->setCheckable(true);
        // clicked is used instead of toggled because setChecked does not emit it. The button has
        // already flipped its own check mark by now, but the draft decides: the presenter works
        // out the new set of days and refresh writes the mark back from it.
        connect(chip, &QAbstractButton::clicked, this, [this, day] {
            edit([day](ScheduleEditorDraft& draft) {
                draft.weekdays = ScheduleEditorPresenter::toggledWeekday(draft.weekdays, day);
            });
        });
        m_chips[index] = chip;
        chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);
    digestColumn->addLayout(chipRow);
    auto* randomDigest =
        new WorkspaceButton(QStringLiteral("随机分配时间"), WorkspaceButtonKind::link, m_digestControls);
    randomDigest->setObjectName(QStringLiteral("randomDigestTimeButton"));
    digestColumn->addWidget(randomDigest, 0, Qt::AlignLeft);
    digestPanel->contentLayout()->addWidget(m_digestControls);
    layout->addWidget(digestPanel);
    connect(m_digestToggle, &QCheckBox::toggled, this,
            [this](bool on) { edit([on](ScheduleEditorDraft& draft) { draft.digestEnabled = on; }); });
    connect(m_digestTime, &QTimeEdit::timeChanged, this,
            [this](QTime time) { edit([time](ScheduleEditorDraft& draft) { draft.digestTime = time; }); });
    connect(randomDigest, &QAbstractButton::clicked, this, [this] {
        auto* random = QRandomGenerator::system();
        // bounded excludes its upper limit, so the hour falls in 0 to 23 and the minute in 0 to
        // 59. The result is a valid time between 00:00 and 23:59.
        const QTime time(static_cast<int>(random->bounded(24)), static_cast<int>(random->bounded(60)));
        edit([time](ScheduleEditorDraft& draft) { draft.digestTime = time; });
    });
}

void DashboardScheduleSheet::buildFooter(QVBoxLayout* layout) {
    m_caption = new WorkspaceLabel(QString(), WorkspaceTextStyle::caption, this);
    m_caption->setObjectName(QStringLiteral("timeZoneCaption"));
    m_caption->setInk(WorkspaceTheme::secondary());
    m_caption->setWordWrap(true);
    layout->addWidget(m_caption);

    m_error = new WorkspaceLabel(QString(), WorkspaceTextStyle::callout, this);
    m_error->setObjectName(QStringLiteral("scheduleError"));
    m_error->setInk(WorkspaceTheme::red());
    m_error->setWordWrap(true);
    // Lets the user select the failure text and copy it.
    m_error->setSelectable(true);
    layout->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new WorkspaceButton(QStringLiteral("取消"), WorkspaceButtonKind::standard, this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(m_cancel);
    m_saveButton = new WorkspaceButton(QString(), WorkspaceButtonKind::prominent, this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    buttons->addWidget(m_saveButton);
    layout->addLayout(buttons);

    // The keys belong to the sheet: they go dead with it while a save runs.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WindowShortcut);
    // The shortcuts click the buttons instead of calling the handlers, so keyboard and mouse take
    // the same path, and click does nothing on a disabled button.
    connect(escape, &QShortcut::activated, m_cancel, &QAbstractButton::click);
    // Qt reports the main Return key and the keypad's Enter as different keys, so each gets its
    // own shortcut.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* confirm = new QShortcut(QKeySequence(key), this, nullptr, nullptr, Qt::WindowShortcut);
        connect(confirm, &QShortcut::activated, m_saveButton, &QAbstractButton::click);
    }
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (!m_draft.saving) {
            window()->close();
        }
    });
    connect(m_saveButton, &QAbstractButton::clicked, this, [this] { save(); });
}

// Returns a function and not the name itself, so the zone is looked up again on each refresh. The
// lambda captures nothing and can outlive its caller.
std::function<QString()> DashboardScheduleSheet::systemTimeZoneID() {
    return [] { return QString::fromUtf8(QTimeZone::systemTimeZoneId()); };
}

// The draft's saving flag guards against a second start. Both schedules are taken from the draft
// before the form is locked, so what is handed over is exactly what was on screen when the save
// began.
void DashboardScheduleSheet::save() {
    if (m_draft.saving) {
        return;
    }
    const auto [fetch, digest] = ScheduleEditorPresenter::schedules(m_draft);
    // Set before the save starts: the state may report its end at once.
    m_awaitingSave = true;
    edit([](ScheduleEditorDraft& draft) { draft.saving = true; });
    if (m_save) {
        m_save(fetch, digest);
    }
}

// Reads a status in one of three ways. With no save of its own pending, the sheet copies just the
// lock and ignores the error. With one pending, a status that still says saving changes nothing.
// The first status that no longer says saving ends the wait: an error goes into the draft and
// unlocks the form, and no error means success.
void DashboardScheduleSheet::apply(const ScheduleSaveStatus& status) {
    if (!m_awaitingSave) {
        // Another sheet's failure is not this one's; a save under way still locks it.
        edit([&status](ScheduleEditorDraft& draft) { draft.saving = status.isSaving; });
        return;
    }
    if (status.isSaving) {
        return;
    }
    m_awaitingSave = false;
    if (status.error) {
        edit([&status](ScheduleEditorDraft& draft) {
            draft.error = status.error;
            draft.saving = false;
        });
        return;
    }
    // Not saving any more, so the window lets itself be closed.
    edit([](ScheduleEditorDraft& draft) { draft.saving = false; });
    // Listeners hear of the success before the window is asked to close.
    emit saved();
    window()->close();
}

// Acts on the enclosing window alone, and just while the draft is saving; other events go on to
// QWidget. Returning true keeps the event from reaching the window, so a Close request ends here.
bool DashboardScheduleSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedWindow && m_draft.saving) {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        // Qt first offers a key as ShortcutOverride; accepting that keeps it from triggering a
        // shortcut, and it then arrives as a KeyPress. Both are consumed, so that Escape neither
        // fires a shortcut nor reaches a dialog's own handling, which would dismiss it.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const auto key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape) {
                event->accept();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DashboardScheduleSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The enclosing window is settled once the sheet has been placed in it, so the filter is
    // installed on showing and not in the constructor. Comparing with m_watchedWindow skips the
    // work when the sheet is shown again in the same window.
    if (window() != this && m_watchedWindow != window()) {
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    // The zone may have changed since the sheet was built.
    refresh();
}

// The route by which input and save results change the draft after construction. Writing to
// m_draft directly would leave the widgets showing the old state until the next refresh.
void DashboardScheduleSheet::edit(const std::function<void(ScheduleEditorDraft&)>& change) {
    change(m_draft);
    refresh();
}

void DashboardScheduleSheet::refresh() {
    const auto view = ScheduleEditorPresenter::present(m_draft, viewText(m_workflow.name),
                                                       m_timeZoneID ? m_timeZoneID() : QString());
    // The blockers last until the function returns, so they cover the setChecked and setTime calls
    // below. A change written by refresh therefore does not call edit, which would call refresh
    // again.
    const QSignalBlocker blockFetch(m_fetchToggle);
    const QSignalBlocker blockDigest(m_digestToggle);
    const QSignalBlocker blockFetchTime(m_fetchTime);
    const QSignalBlocker blockDigestTime(m_digestTime);
    m_fetchToggle->setChecked(view.fetchEnabled);
    m_digestToggle->setChecked(view.digestEnabled);
    m_fetchControls->setEnabled(view.fetchEnabled);
    m_digestControls->setEnabled(view.digestEnabled);
    // Shown as stored, even beyond the stepper's range, until a click moves it.
    m_interval->setValue(static_cast<int>(m_draft.interval));
    // The time is written back just when it differs. After the user types 08:30 the draft already
    // holds 08:30, so the field is left alone and keeps its cursor while typing goes on.
    if (m_fetchTime->time() != m_draft.fetchTime) {
        m_fetchTime->setTime(m_draft.fetchTime);
    }
    if (m_digestTime->time() != m_draft.digestTime) {
        m_digestTime->setTime(m_draft.digestTime);
    }
    for (std::size_t index = 0; index < m_chips.size(); ++index) {
        const QSignalBlocker blockChip(m_chips[index]);
        m_chips[index]->setChecked(view.weekdaySelected[index]);
        m_chips[index]->setAccessibleDescription(view.weekdaySelected[index] ? QStringLiteral("已选中")
                                                                             : QString());
    }
    m_caption->setText(view.caption);
    m_error->setVisible(view.error.has_value());
    m_error->setText(view.error.value_or(QString()));
    m_saveButton->setText(view.saveLabel);
    // Locks the whole form in one step. Qt remembers a child that was disabled explicitly, so when
    // the form is unlocked, the controls of a switched-off panel stay grey.
    setEnabled(view.sheetEnabled);
}

} // namespace vellicor
