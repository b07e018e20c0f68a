#pragma once

#include "Domain/WorkflowRecord.h"
#include "Views/Settings/ScheduleEditorPresenter.h"

#include <array>
#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

class QCheckBox;
class QTimeEdit;
class QVBoxLayout;

namespace vellicor {

class WorkspaceButton;
class WorkspaceChip;
class WorkspaceLabel;
class WorkspacePageHeader;
class WorkspaceStepper;

// Starts the save of both schedules of the sheet's workflow and returns at
// once; how it ends reaches the sheet through DashboardScheduleSheet::apply.
using ScheduleSaveAction = std::function<void(FetchSchedule, DailySchedule)>;

// The state's save of the run plan as the sheet follows it.
struct ScheduleSaveStatus {
    bool isSaving = false;
    // The text of the last save's failure; absent after a success.
    std::optional<QString> error;

    bool operator==(const ScheduleSaveStatus&) const = default;
};

// The run plan sheet of one workflow: automatic fetching (interval, time),
// the automatic report (time, weekdays) and the save. It edits its own
// copies and hands them to `save`; while that runs the sheet is disabled and
// cannot be closed, success closes its window, a failure is shown in red
// with every edit kept. The save's progress comes from `apply`. GUI thread
// only.
class DashboardScheduleSheet final : public QWidget {
    Q_OBJECT
public:
    // `timeZoneID` names the zone the computer is set to, read whenever the
    // caption is drawn.
    DashboardScheduleSheet(WorkflowRecord workflow, ScheduleSaveAction save,
                           std::function<QString()> timeZoneID = systemTimeZoneID(),
                           QWidget* parent = nullptr);

    const ScheduleEditorDraft& draft() const { return m_draft; }
    // Starts the save ("保存计划"); nothing while one runs.
    void save();
    // Follows the state's save: disabled while one runs; when the one this
    // sheet started has ended, its failure is shown, or the window closes.
    void apply(const ScheduleSaveStatus& status);

    static std::function<QString()> systemTimeZoneID();
    // "自动运行计划", the sheet's window title.
    static QString title();
    // What the sheet holds while no workflow is selected: nothing, under
    // the same title.
    static QWidget* withoutWorkflow(QWidget* parent = nullptr);

signals:
    void saved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildFetchPanel(QVBoxLayout* layout);
    void buildDigestPanel(QVBoxLayout* layout);
    void buildFooter(QVBoxLayout* layout);
    void edit(const std::function<void(ScheduleEditorDraft&)>& change);
    void refresh();

    WorkflowRecord m_workflow;
    ScheduleSaveAction m_save;
    std::function<QString()> m_timeZoneID;
    ScheduleEditorDraft m_draft;
    // A save this sheet started has not been seen to end yet.
    bool m_awaitingSave = false;
    QObject* m_watchedWindow = nullptr;

    QCheckBox* m_fetchToggle = nullptr;
    QWidget* m_fetchControls = nullptr;
    WorkspaceStepper* m_interval = nullptr;
    QTimeEdit* m_fetchTime = nullptr;
    QCheckBox* m_digestToggle = nullptr;
    QWidget* m_digestControls = nullptr;
    QTimeEdit* m_digestTime = nullptr;
    std::array<WorkspaceChip*, 7> m_chips{};
    WorkspaceLabel* m_caption = nullptr;
    WorkspaceLabel* m_error = nullptr;
    WorkspaceButton* m_cancel = nullptr;
    WorkspaceButton* m_saveButton = nullptr;
};

} // namespace vellicor
