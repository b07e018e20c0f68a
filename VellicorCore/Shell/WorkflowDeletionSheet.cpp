/*
 * Builds a confirmation dialog from one content value. setContent stores the value, and rebuild
 * discards what m_body holds and creates it anew, either as a waiting line or as the full preview
 * with its buttons. The heading and m_body itself are made once and survive. A press of the
 * confirming button goes through act, which locks itself with m_acting and emits confirmed; the
 * owner must answer with setContent, since nothing else releases the lock.
 */
#include "Shell/WorkflowDeletionSheet.h"

#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceSpinner.h"
#include "Shell/WorkspaceTheme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vellicor {

namespace {

// Word wrap makes the label's height depend on its width, so long details break into lines instead
// of widening the sheet.
WorkspaceLabel* deletionSheetLabel(const QString& text, const QFont& font, const WorkspaceColor& ink,
                                   QWidget* parent) {
    auto* label = new WorkspaceLabel(text, font, ink, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

WorkflowDeletionSheet::WorkflowDeletionSheet(QWidget* parent)
    : WorkspaceSheet(QStringLiteral("删除工作流"), parent)
    , m_body(new QWidget(this))
    , m_bodyLayout(new QVBoxLayout(m_body)) {
    // Its height is the content's, measured at this width when it opens and
    // again when the preview arrives: wrapped lines need their second line.
    setMinimumWidth(500);
    setIdealWidth(560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(deletionSheetLabel(QStringLiteral("删除工作流"),
                                         WorkspaceTheme::font(WorkspaceTextStyle::title2, QFont::Bold),
                                         WorkspaceTheme::primary(), this));
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(16);
    layout->addWidget(m_body);
    // m_content still has its defaults here, with hasPreview false, so a new sheet starts with the
    // waiting line and both button pointers null.
    rebuild();
}

void WorkflowDeletionSheet::setContent(const WorkflowDeletionSheetContent& content) {
    // From here the state answers the last press: its flag holds the
    // button while the deletion runs.
    m_acting = false;
    // Equal content keeps the existing widgets, but act may have disabled the button. Example:
    // confirmEnabled is true, a press disables the button and the same content comes back; without
    // restoring it here, the button would stay disabled although m_acting is false.
    if (m_built && content == m_content) {
        if (m_confirm) {
            m_confirm->setEnabled(m_content.confirmEnabled);
        }
        return;
    }
    m_content = content;
    rebuild();
}

void WorkflowDeletionSheet::act() {
    // hasPreview also guarantees that m_confirm exists, because rebuild creates the button in
    // exactly that case.
    if (m_acting || !m_content.hasPreview || !m_content.confirmEnabled) {
        return;
    }
    // Lock and button are set before the signal: a directly connected slot may call setContent,
    // which clears the flag and can replace m_confirm. Setting them after the emit would overwrite
    // that answer.
    m_acting = true;
    m_confirm->setEnabled(false);
    emit confirmed();
}

QStringList WorkflowDeletionSheet::shownTexts() const {
    QStringList texts;
    // The search runs depth first in creation order, so the list matches the screen only while
    // rebuild creates its labels from top to bottom. The heading lies outside m_body and is not
    // listed.
    for (auto* label : m_body->findChildren<WorkspaceLabel*>()) {
        texts << label->text();
    }
    return texts;
}

void WorkflowDeletionSheet::rebuild() {
    m_built = true;
    // Old content goes at once: its buttons must not answer any more.
    for (auto* child : m_body->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->hide();
        // Detached so that shownTexts no longer finds the old labels. Deletion waits for the event
        // loop because rebuild can run inside the clicked signal of one of these buttons, through
        // act and setContent.
        child->setParent(nullptr);
        child->deleteLater();
    }
    while (auto* item = m_bodyLayout->takeAt(0)) {
        delete item;
    }
    m_cancel = nullptr;
    m_confirm = nullptr;

    if (!m_content.hasPreview) {
        auto* waiting = new QWidget(m_body);
        auto* row = new QHBoxLayout(waiting);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(new WorkspaceSpinner(WorkspaceControlSize::regular, waiting));
        row->addWidget(deletionSheetLabel(QStringLiteral("正在准备删除说明..."),
                                          WorkspaceTheme::font(WorkspaceTextStyle::body),
                                          WorkspaceTheme::secondary(), waiting),
                       1);
        m_bodyLayout->addWidget(waiting);
        return;
    }

    m_bodyLayout->addWidget(deletionSheetLabel(m_content.headline,
                                               WorkspaceTheme::font(WorkspaceTextStyle::headline),
                                               WorkspaceTheme::primary(), m_body));
    auto* rows = new QWidget(m_body);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(10);
    for (const auto& row : m_content.rows) {
        auto* block = new QVBoxLayout;
        block->setSpacing(4);
        block->addWidget(deletionSheetLabel(
            row.title, WorkspaceTheme::font(WorkspaceTextStyle::subheadline, QFont::DemiBold),
            WorkspaceTheme::primary(), rows));
        block->addWidget(deletionSheetLabel(row.detail, WorkspaceTheme::font(WorkspaceTextStyle::callout),
                                            WorkspaceTheme::secondary(), rows));
        rowsLayout->addLayout(block);
    }
    m_bodyLayout->addWidget(rows);

    auto* kept = new QWidget(m_body);
    auto* keptLayout = new QVBoxLayout(kept);
    keptLayout->setContentsMargins(0, 0, 0, 0);
    keptLayout->setSpacing(8);
    keptLayout->addWidget(
        deletionSheetLabel(QStringLiteral("不会删除这些内容："),
                           WorkspaceTheme::font(WorkspaceTextStyle::subheadline, QFont::DemiBold),
                           WorkspaceTheme::primary(), kept));
    // With no kept lines the heading above still appears, alone.
    for (const auto& line : m_content.keptLines) {
        keptLayout->addWidget(deletionSheetLabel(line, WorkspaceTheme::font(WorkspaceTextStyle::callout),
                                                 WorkspaceTheme::secondary(), kept));
    }
    m_bodyLayout->addWidget(kept);

    auto* buttons = new QWidget(m_body);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addStretch(1);
    m_cancel = new WorkspaceButton(QStringLiteral("取消"), WorkspaceButtonKind::plain, buttons);
    m_confirm = new WorkspaceButton(m_content.confirmTitle, WorkspaceButtonKind::prominent, buttons);
    m_confirm->setDefault(true);
    m_confirm->setEnabled(m_content.confirmEnabled && !m_acting);
    buttonRow->addWidget(m_cancel);
    buttonRow->addWidget(m_confirm);
    connect(m_cancel, &QPushButton::clicked, this, &WorkflowDeletionSheet::cancelled);
    connect(m_confirm, &QPushButton::clicked, this, &WorkflowDeletionSheet::act);
    m_bodyLayout->addWidget(buttons);
}

} // namespace vellicor
