#pragma once

#include "Domain/WorkflowRecord.h"
#include "Views/Settings/ScheduleEditorPresenter.h"

#include <array>
#include <functional>

#include <QWidget>
#include <qcoro/qcorotask.h>

class QCheckBox;
class QTimeEdit;
class QVBoxLayout;

namespace vellicor {

class WorkspaceButton;
class WorkspaceChip;
class WorkspaceLabel;
class WorkspacePageHeader;
class WorkspaceStepper;

// Stores both schedules of the sheet's workflow; throws an error whose text
// is meant for the user.
using ScheduleSaveAction = std::function<QCoro::Task<>(FetchSchedule, DailySchedule)>;

// The run plan sheet of one workflow: automatic fetching (interval, time),
// the automatic report (time, weekdays) and the save. It edits its own
// copies and hands them to `save`; while that runs the sheet is disabled and
// cannot be closed, success closes its window, a failure is shown in red
// with every edit kept. GUI thread only.
class DashboardScheduleEditor final : public QWidget {
    Q_OBJECT
public:
    // `timeZoneID` names the zone the computer is set to, read whenever the
    // caption is drawn.
    DashboardScheduleEditor(WorkflowRecord workflow, ScheduleSaveAction save,
                            std::function<QString()> timeZoneID = systemTimeZoneID(),
                            QWidget* parent = nullptr);

    const ScheduleEditorDraft& draft() const { return m_draft; }
    // Starts the save ("保存计划"); nothing while one runs.
    QCoro::Task<> save();

    static std::function<QString()> systemTimeZoneID();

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
