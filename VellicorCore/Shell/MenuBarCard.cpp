/*
 * Lays out a fixed-width column of labels and buttons once, then keeps it current by rewriting
 * texts and enabled states in place. Data flows one way: a change of the model runs apply(), which
 * reads the workflow and pipeline stores afresh. Clicks go the other way, the two runs through the
 * ShellOperations and the window and quit through the AppShellController. The card keeps no copy
 * of the state, so apply() can run at any time and as often as needed.
 */
#include "Shell/MenuBarCard.h"

#include "Shell/AppShellController.h"
#include "Shell/RunAvailability.h"
#include "Shell/ShellOperations.h"
#include "Shell/ViewText.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceTheme.h"
#include "State/AppModel.h"

#include <QFrame>
#include <QVBoxLayout>

namespace vellicor {
namespace {

QFrame* menuPanelDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // The same faint rule the sidebar draws, in either appearance.
    line->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 60);"));
    return line;
}

// The name of the selected workflow, found by its ID. With nothing selected, or with an ID that is
// not in the list, the product name stands in, so the title always has a source.
QString menuPanelTitle(const WorkflowStoreState& workflows) {
    if (workflows.selectedWorkflowID) {
        for (const auto& workflow : workflows.workflows) {
            if (workflow.id == *workflows.selectedWorkflowID) {
                return viewText(workflow.name);
            }
        }
    }
    return QString::fromLatin1(AppShellController::productName);
}

} // namespace

MenuBarCard::MenuBarCard(AppModel& model, ShellOperations& operations, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_operations(operations) {
    setFixedWidth(panelWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);

    m_title = new WorkspaceLabel(QString(), WorkspaceTextStyle::headline, this);
    m_title->setObjectName(QStringLiteral("menuPanelTitle"));
    m_queued = new WorkspaceLabel(QString(), WorkspaceTextStyle::body, this);
    m_queued->setObjectName(QStringLiteral("menuPanelQueued"));
    m_queued->setInk(WorkspaceTheme::secondary());
    auto* open = new WorkspaceButton(QStringLiteral("打开主窗口"), WorkspaceButtonKind::standard, this);
    open->setObjectName(QStringLiteral("menuPanelOpen"));
    m_fetch = new WorkspaceButton(QStringLiteral("立即抓取"), WorkspaceButtonKind::standard, this);
    m_fetch->setObjectName(QStringLiteral("menuPanelFetch"));
    m_digest = new WorkspaceButton(QStringLiteral("立即生成日报"), WorkspaceButtonKind::standard, this);
    m_digest->setObjectName(QStringLiteral("menuPanelDigest"));
    m_nextFetch = new WorkspaceLabel(QString(), WorkspaceTextStyle::caption, this);
    m_nextFetch->setObjectName(QStringLiteral("menuPanelNextFetch"));
    m_nextDigest = new WorkspaceLabel(QString(), WorkspaceTextStyle::caption, this);
    m_nextDigest->setObjectName(QStringLiteral("menuPanelNextDigest"));
    auto* quit =
        new WorkspaceButton(QStringLiteral("退出 ") + QString::fromLatin1(AppShellController::productName),
                            WorkspaceButtonKind::standard, this);
    quit->setObjectName(QStringLiteral("menuPanelQuit"));

    layout->addWidget(m_title);
    layout->addWidget(m_queued);
    layout->addWidget(menuPanelDivider(this));
    layout->addWidget(open, 0, Qt::AlignLeft);
    layout->addWidget(menuPanelDivider(this));
    layout->addWidget(m_fetch, 0, Qt::AlignLeft);
    layout->addWidget(m_digest, 0, Qt::AlignLeft);
    layout->addWidget(menuPanelDivider(this));
    layout->addWidget(m_nextFetch);
    layout->addWidget(m_nextDigest);
    layout->addWidget(menuPanelDivider(this));
    layout->addWidget(quit, 0, Qt::AlignLeft);

    // The controller is looked up at each click, not captured, so the card holds no pointer to it
    // that could go stale.
    connect(open, &QPushButton::clicked, this, [] {
        if (auto* shell = AppShellController::current()) {
            shell->openMainWindow();
        }
    });
    // The operations are held by reference and the model by a guarded pointer, so the test here
    // covers the model alone; once it is gone a click starts nothing.
    connect(m_fetch, &QPushButton::clicked, this, [this] {
        if (m_model) {
            m_operations.runFetchNow();
        }
    });
    connect(m_digest, &QPushButton::clicked, this, [this] {
        if (m_model) {
            m_operations.runDigestNow();
        }
    });
    connect(quit, &QPushButton::clicked, this, [] {
        if (auto* shell = AppShellController::current()) {
            shell->quitApplication();
        }
    });
    connect(&model, &StateObject::changed, this, &MenuBarCard::apply);
    // The labels above were made empty and the signal reports later changes, so the first texts
    // come from this call.
    apply();
}

void MenuBarCard::apply() {
    if (!m_model) {
        return;
    }
    const auto& pipeline = m_model->pipelineStore().state();
    m_title->setText(menuPanelTitle(m_model->workflowStore().state()));
    // The cast gives arg() one definite integer overload whatever type the count has; 12 queued
    // papers read "待处理 12 篇".
    m_queued->setText(QStringLiteral("待处理 %1 篇").arg(static_cast<qlonglong>(pipeline.queuedCount)));
    // Asked once per pass, so both run buttons are enabled or disabled together.
    const bool canRun = canStartRuns(*m_model);
    m_fetch->setEnabled(canRun);
    m_digest->setEnabled(canRun);
    m_nextFetch->setText(QStringLiteral("下次抓取：") + viewText(pipeline.nextFetchDescription));
    m_nextDigest->setText(QStringLiteral("下次日报：") + viewText(pipeline.nextDigestDescription));
}

} // namespace vellicor
